/*
 * Reads server JSON into plain records, writes stock and pool entries back, and formats values for
 * the tables. The list() functions and EntryTable::from() go through records(), which calls the
 * record's own from() on the object elements of an array. Input of the wrong shape yields defaults
 * or empty lists here instead of an error, so callers need no checks of their own before showing a
 * record.
 */
#include "client/ui/windows/admin_records.h"

#include "client/ui/name_fold.h"
#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace nadrel::admin {

using engine::jbool;
using engine::jint;
using engine::jnum;
using engine::Json;
using engine::jstr;

namespace {

// A null pointer or a non-array gives an empty list. Elements that are not objects are dropped, so
// the result can be shorter than the array and its indices need not match; the order stays.
template <class Record>
std::vector<Record> records(const Json* j) {
  std::vector<Record> out;
  if (!j || !j->is_array()) return out;
  for (const Json& e : *j)
    if (e.is_object()) out.push_back(Record::from(e));
  return out;
}

// stored() returns a reference, so its "nothing" value has to outlive the call; one static null
// serves for that.
const Json& null_json() {
  static const Json none;
  return none;
}

}  // namespace

ChangelogEntry ChangelogEntry::from(const Json& j) {
  ChangelogEntry e;
  e.id = jint(j, "id", -1);
  e.title = jstr(j, "title");
  e.body = jstr(j, "body");
  e.posted_by = jstr(j, "posted_by");
  e.posted_at = jstr(j, "posted_at");
  return e;
}

std::vector<ChangelogEntry> ChangelogEntry::list(const Json* j) { return records<ChangelogEntry>(j); }

std::string ChangelogEntry::byline() const { return fmt::format("{} · {}", posted_by, posted_at); }

CatalogueItem CatalogueItem::from(const Json& j) {
  CatalogueItem it;
  it.name = jstr(j, "name");
  it.item_type = jstr(j, "item_type");
  it.tier = jstr(j, "tier");
  it.description = jstr(j, "description");
  // Only real JSON numbers are copied: the text "12" leaves its slot null, which whole() then
  // shows as 0.
  for (std::size_t i = 0; i < NUMBER_KEYS.size(); ++i)
    if (const Json* v = engine::jfind(j, NUMBER_KEYS[i]); v && v->is_number()) it.numbers[i] = *v;
  return it;
}

std::vector<CatalogueItem> CatalogueItem::list(const Json* j) { return records<CatalogueItem>(j); }

// The reference points into this item and lasts only as long as it does; a key outside NUMBER_KEYS
// gives the shared null.
const Json& CatalogueItem::stored(std::string_view key) const {
  for (std::size_t i = 0; i < NUMBER_KEYS.size(); ++i)
    if (NUMBER_KEYS[i] == key) return numbers[i];
  return null_json();
}

std::int64_t CatalogueItem::whole(std::string_view key) const {
  const Json& v = stored(key);
  // Integers skip the path through double, which cannot hold every whole number above 2^53
  // exactly.
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (!v.is_number()) return 0;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return 0;
  // Half the range, because the 64-bit maximum rounds up to 2^63 as a double and converting that
  // back would not fit. Within the limit the fraction is simply cut: 2.7 gives 2 and -2.7 gives
  // -2.
  const double lim = double(std::numeric_limits<std::int64_t>::max() / 2);
  return std::int64_t(std::clamp(std::trunc(d), -lim, lim));
}

// The result points into `items`, which must stay alive and unchanged while it is used.
CatalogueMatch search_catalogue(const std::vector<CatalogueItem>& items, std::string_view search, std::size_t cap) {
  CatalogueMatch m;
  const std::string needle = NameFold::fold(search);
  for (const CatalogueItem& it : items) {
    if (!needle.empty() && NameFold::fold(it.name).find(needle) == std::string::npos) continue;
    // Tested only after an item has matched, so `more` needs a real further match. With a cap of
    // 2, two matches leave it false and a third sets it and ends the search.
    if (m.shown.size() == cap) {
      m.more = true;
      break;
    }
    m.shown.push_back(&it);
  }
  return m;
}

std::vector<std::string> sorted_names(const std::vector<CatalogueItem>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const CatalogueItem& it : items) names.push_back(it.name);
  std::sort(names.begin(), names.end());  // bytewise: UTF-8 keeps code-point order
  return names;
}

StockEntry StockEntry::from(const Json& j) {
  StockEntry e;
  e.item_name = jstr(j, "item_name");
  // The type is checked first because a default from jint() could not be told from a real price.
  if (const Json* p = engine::jfind(j, "price_override"); p && p->is_number()) e.price_override = jint(j, "price_override");
  return e;
}

// A missing override is written as an explicit null, so the key is present either way.
Json StockEntry::to_json() const {
  return Json{{"item_name", item_name}, {"price_override", price_override ? Json(*price_override) : Json(nullptr)}};
}

std::optional<std::int64_t> StockEntry::parse_override(std::string_view text) {
  const std::string t = parts::trimmed(std::string(text));
  if (t.empty()) return std::nullopt;
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    // Checked before multiplying, so that v * 10 + 9 still fits. The bound is slightly strict: the
    // last few values below the 64-bit maximum are refused too.
    if (v > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  // "-42" starts at index 1, builds 4 and then 42, and is negated here; "+5" gives 5.
  return t[0] == '-' ? -v : v;
}

PoolEntry PoolEntry::from(const Json& j) {
  PoolEntry e;
  e.item_name = jstr(j, "item_name");
  e.weight = jint(j, "weight", NEW_WEIGHT);
  return e;
}

Json PoolEntry::to_json() const { return Json{{"item_name", item_name}, {"weight", weight}}; }

// Clamping counts negative weights as 0 and keeps huge ones from overflowing the sum. The minimum
// of 1 lets an empty pool serve as a divisor. Weights 10 and 30 total 40, which chance(10, 40)
// shows as "25.0%".
std::int64_t PoolEntry::total(const std::vector<PoolEntry>& pool) {
  std::int64_t sum = 0;
  for (const PoolEntry& e : pool) sum += std::clamp<std::int64_t>(e.weight, 0, WEIGHT_MAX * 1000);
  return std::max<std::int64_t>(sum, 1);
}

std::string PoolEntry::chance(std::int64_t weight, std::int64_t total) {
  return fmt::format("{:.1f}%", 100.0 * double(weight) / double(std::max<std::int64_t>(total, 1)));
}

// Keys are sorted before any list is built, so lists[i] belongs to keys[i]. A key whose value is
// not an array keeps its place with an empty list.
template <class Entry>
EntryTable<Entry> EntryTable<Entry>::from(const Json& j) {
  EntryTable t;
  if (!j.is_object()) return t;
  for (const auto& [key, value] : j.items()) t.keys.push_back(key);
  std::sort(t.keys.begin(), t.keys.end());
  for (const std::string& key : t.keys) t.lists.push_back(records<Entry>(engine::jfind(j, key)));
  return t;
}

// The pointer leads into `lists` and stops being valid when that vector grows or is replaced.
template <class Entry>
std::vector<Entry>* EntryTable<Entry>::find(const std::string& key) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &lists[i];
  return nullptr;
}

// The template members are defined in this source file, so other sources can link only the entry
// types instantiated here; a new one needs its own line.
template struct EntryTable<StockEntry>;
template struct EntryTable<PoolEntry>;

PremiumItem PremiumItem::from(const Json& j) {
  PremiumItem p;
  p.id = jint(j, "id", -1);
  p.name = jstr(j, "name");
  p.description = jstr(j, "description");
  p.price_usd = jnum(j, "price_usd");
  p.delivery_type = jstr(j, "delivery_type");
  // Kept as text here; delivery() and details() parse it on demand.
  p.delivery_data = jstr(j, "delivery_data");
  if (const Json* img = engine::jfind(j, "image_data"); img && img->is_string()) p.image_data = *img;
  p.is_active = jbool(j, "is_active");
  p.sort_order = jint(j, "sort_order");
  return p;
}

std::vector<PremiumItem> PremiumItem::list(const Json* j) { return records<PremiumItem>(j); }

// Unreadable text becomes an empty object, so the editor's form_for() falls back to its defaults.
Json PremiumItem::delivery() const {
  std::optional<Json> data = engine::json_parse(delivery_data);
  return data && data->is_object() ? *data : Json::object();
}

// Parses the text itself instead of calling delivery(), which would make bad text look like an
// empty object. Here bad text gives the dash and an empty object gives an empty string; {"amount":
// 500} gives "amount: 500".
std::string PremiumItem::details() const {
  std::optional<Json> data = engine::json_parse(delivery_data);
  if (!data || !data->is_object()) return "—";
  std::string out;
  for (const auto& [key, value] : data->items()) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{}: {}", key, value.is_string() ? value.get<std::string>() : engine::json_dump(value));
  }
  return out;
}

PremiumOrder PremiumOrder::from(const Json& j) {
  PremiumOrder o;
  o.created_at = jstr(j, "created_at");
  o.username = jstr(j, "username");
  o.item_name = jstr(j, "item_name");
  o.amount_usd = jnum(j, "amount_usd");
  o.status = jstr(j, "status");
  o.delivery_note = jstr(j, "delivery_note");
  return o;
}

std::vector<PremiumOrder> PremiumOrder::list(const Json* j) { return records<PremiumOrder>(j); }

std::string PremiumOrder::when() const { return parts::first_chars(created_at, 16); }

// The match is exact, so a different case also ends in the dim colour.
engine::Color PremiumOrder::status_color(std::string_view status) {
  if (status == "completed") return Style::SUCCESS;
  if (status == "pending") return rgb(0xccaa44);
  if (status == "failed") return Style::DANGER;
  if (status == "refunded") return rgb(0xaa88cc);
  return Style::DIM;
}

std::string dollars(double usd) { return fmt::format("${:.2f}", std::isfinite(usd) ? usd : 0.0); }

// 19.989 becomes 1998.9, rounds to 1999 and returns 19.99. Infinity and NaN become 0, since JSON
// has no number for them.
double to_cents(double usd) { return std::isfinite(usd) ? std::round(usd * 100.0) / 100.0 : 0.0; }

}  // namespace nadrel::admin
