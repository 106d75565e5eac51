#pragma once
// The records the administrators' content tabs read (patch notes, the item catalogue, town stock,
// drop pools, paid-shop offers and their orders) and the small rules those tabs apply to them:
// the catalogue search, a typed price override, the chance of a pool entry, the details of an
// offer's delivery, the look of an order's status.
//
// Each record is read from the server's JSON dictionary with defaults, so a missing or mistyped
// key still shows. The catalogue keeps an item's numbers as they came: a stored value outside the
// editor's bounds, or one with a fraction, goes back unchanged unless the administrator edits it.
//
// In a namespace of their own: the players' shop window has a PremiumItem of its own (the raw
// record). Plain values and pure functions; no state. Any thread.
#include "engine/platform/json.h"
#include "engine/render/color.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel::admin {

struct ChangelogEntry {
  std::int64_t id = -1;
  std::string title;
  std::string body;
  std::string posted_by;
  std::string posted_at;

  static ChangelogEntry from(const engine::Json& j);
  static std::vector<ChangelogEntry> list(const engine::Json* j);
  // "<posted_by> · <posted_at>".
  std::string byline() const;
};

struct CatalogueItem {
  // The number keys, in the order the editor shows and sends them.
  static constexpr std::array<std::string_view, 5> NUMBER_KEYS{"effect_value", "value", "buy_price", "variance_min",
                                                               "variance_max"};
  std::string name;
  std::string item_type;
  std::string tier;
  std::string description;
  // The numbers as sent, by NUMBER_KEYS (null when missing or not a number).
  std::array<engine::Json, 5> numbers{};

  static CatalogueItem from(const engine::Json& j);
  static std::vector<CatalogueItem> list(const engine::Json* j);
  // The number under `key` as the editor and the table show it: whole (toward zero), 0 when missing.
  std::int64_t whole(std::string_view key) const;
  const engine::Json& stored(std::string_view key) const;
};

// The catalogue items whose names hold `search` in any case (every item for an empty search), in
// catalogue order, at most `cap`; `more` tells whether further items matched.
struct CatalogueMatch {
  std::vector<const CatalogueItem*> shown;
  bool more = false;
};
CatalogueMatch search_catalogue(const std::vector<CatalogueItem>& items, std::string_view search, std::size_t cap);

// The item names of the catalogue sorted by character code (capitals before small letters).
std::vector<std::string> sorted_names(const std::vector<CatalogueItem>& items);

struct StockEntry {
  std::string item_name;
  std::optional<std::int64_t> price_override;

  static StockEntry from(const engine::Json& j);
  engine::Json to_json() const;
  // The override a typed price field gives: the whole number the text is without surrounding
  // blanks, else none ("12a", "", "1.5" and "-" all give none).
  static std::optional<std::int64_t> parse_override(std::string_view text);
};

struct PoolEntry {
  static constexpr std::int64_t WEIGHT_MIN = 1;
  static constexpr std::int64_t WEIGHT_MAX = 100000;
  static constexpr std::int64_t NEW_WEIGHT = 10;
  std::string item_name;
  std::int64_t weight = NEW_WEIGHT;

  static PoolEntry from(const engine::Json& j);
  engine::Json to_json() const;
  // The sum of the weights, at least 1.
  static std::int64_t total(const std::vector<PoolEntry>& pool);
  // 100 × weight ÷ total with one decimal and a per-cent sign ("33.3%").
  static std::string chance(std::int64_t weight, std::int64_t total);
};

// An object of town or pool key to its list, as loaded; keys sorted by character code.
template <class Entry>
struct EntryTable {
  std::vector<std::string> keys;
  std::vector<std::vector<Entry>> lists;  // by keys

  static EntryTable from(const engine::Json& j);
  // The loaded list under `key`, or null.
  std::vector<Entry>* find(const std::string& key);
};

struct PremiumItem {
  std::int64_t id = -1;
  std::string name;
  std::string description;
  double price_usd = 0;
  std::string delivery_type;
  std::string delivery_data;  // a JSON object as text
  engine::Json image_data;    // the picture's data URL, or null
  bool is_active = false;
  std::int64_t sort_order = 0;

  static PremiumItem from(const engine::Json& j);
  static std::vector<PremiumItem> list(const engine::Json* j);
  // The delivery data read as a JSON object, or an empty object when the text is not one.
  engine::Json delivery() const;
  // "key: value" per key of the delivery data joined with ", ", or "—" when it is not an object.
  std::string details() const;
};

struct PremiumOrder {
  std::string created_at;
  std::string username;
  std::string item_name;
  double amount_usd = 0;
  std::string status;
  std::string delivery_note;

  static PremiumOrder from(const engine::Json& j);
  static std::vector<PremiumOrder> list(const engine::Json* j);
  // The first 16 characters of `created_at` (date, hour and minute).
  std::string when() const;
  // The colour of a status: completed, pending, failed, refunded; the dim colour for another.
  static engine::Color status_color(std::string_view status);
};

// "$4.50": a price in US dollars with two decimals.
std::string dollars(double usd);
// A price rounded to whole cents, as it is sent.
double to_cents(double usd);

}  // namespace nadrel::admin
