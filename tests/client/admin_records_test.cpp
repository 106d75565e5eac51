// The records of the administrators' content tabs and their rules: the catalogue search and its
// cap, numbers kept as stored, a typed price override, pool chances, town and pool keys in
// character-code order, an offer's details and delivery, an order's time and status colour, and
// prices in dollars and cents.
#include "client/ui/windows/admin_records.h"

#include "client/ui/style.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace nadrel::admin {
namespace {

using engine::Json;

// Gives n + 1 items, with the ring last. The JSON is local and dies on return, so the records must
// hold their own copies of what they need.
std::vector<CatalogueItem> catalogue(int n) {
  Json items = Json::array();
  for (int i = 0; i < n; ++i) items.push_back(Json{{"name", fmt::format("iron thing {}", i)}, {"tier", "common"}});
  items.push_back(Json{{"name", "Silver Ring"}, {"tier", "uncommon"}});
  return CatalogueItem::list(&items);
}

TEST(AdminCatalogueRules, SearchCapsAtTheLimitAndFoldsCase) {
  const std::vector<CatalogueItem> items = catalogue(399);
  struct Case {
    const char* search;
    std::size_t shown;
    bool more;
    const char* first;
  };
  // catalogue(399) makes 400 items, so an empty search matches them all and is cut to 150. The
  // numbers end at 398, which is why "thing 39" finds ten and not eleven. "RING" finds one item
  // because "iron thing" doesn't contain those letters in a row.
  const Case cases[] = {
      {"", 150, true, "iron thing 0"},
      {"IRON", 150, true, "iron thing 0"},
      {"thing 39", 10, false, "iron thing 39"},  // 39 and 390..398
      {"silver", 1, false, "Silver Ring"},
      {"RING", 1, false, "Silver Ring"},
      {"nothing", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    const CatalogueMatch m = search_catalogue(items, c.search, 150);
    EXPECT_EQ(m.shown.size(), c.shown) << c.search;
    EXPECT_EQ(m.more, c.more) << c.search;
    // shown points at entries of items, so items has to outlive the match. The test for empty
    // keeps a wrong count from turning into a read past the end.
    if (c.first && !m.shown.empty()) EXPECT_EQ(m.shown[0]->name, c.first) << c.search;
  }
  // 149 things and the ring make exactly 150, the edge where a comparison off by one would
  // announce more items.
  const std::vector<CatalogueItem> exact = catalogue(149);
  EXPECT_FALSE(search_catalogue(exact, "", 150).more) << "150 matches are all shown without the line";
  EXPECT_EQ(search_catalogue(exact, "", 150).shown.size(), 150u);
}

TEST(AdminCatalogueRules, NumbersStayAsStoredAndShowWhole) {
  // stored() keeps a number as it came, while whole() drops the fraction towards zero: 2.5 gives 2
  // and -3.9 gives -3, where rounding down would give -4. Text, or a key that isn't there, reads
  // as null from the first and 0 from the second.
  const Json j{{"name", "Worn Coin"}, {"value", 2.5}, {"effect_value", 150000}, {"buy_price", "12"}, {"variance_max", -3.9}};
  const CatalogueItem it = CatalogueItem::from(j);
  EXPECT_EQ(it.stored("value"), Json(2.5));
  EXPECT_EQ(it.stored("effect_value"), Json(150000));
  EXPECT_TRUE(it.stored("buy_price").is_null()) << "a number as text is no number";
  EXPECT_TRUE(it.stored("variance_min").is_null());
  EXPECT_EQ(it.whole("value"), 2);
  EXPECT_EQ(it.whole("effect_value"), 150000);
  EXPECT_EQ(it.whole("buy_price"), 0);
  EXPECT_EQ(it.whole("variance_max"), -3);
  EXPECT_EQ(it.whole("no_such_key"), 0);
  // An array is no item: it gives an empty record instead of failing.
  const CatalogueItem odd = CatalogueItem::from(Json::array());
  EXPECT_TRUE(odd.name.empty());
  // Capitals come before small letters in character-code order, so Zeta precedes beta. The bare 7
  // is no object and is skipped.
  Json names = Json::array({Json{{"name", "beta"}}, Json{{"name", "Zeta"}}, Json{{"name", "Alpha"}}, 7});
  EXPECT_EQ(sorted_names(CatalogueItem::list(&names)), (std::vector<std::string>{"Alpha", "Zeta", "beta"}));
}

TEST(AdminCatalogueRules, PriceOverrideParse) {
  // Blanks around the number are allowed, but the rest must be one whole number, so "12a" and
  // "1.5" give none. "0" is a real price and differs from having no override. A number too large
  // for 64 bits gives none and isn't held at the maximum.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"120", 120}, {" 120 ", 120}, {"0", 0},          {"12a", std::nullopt}, {"", std::nullopt},
      {"  ", std::nullopt}, {"1.5", std::nullopt}, {"-", std::nullopt}, {"-4", -4},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(StockEntry::parse_override(text), want) << '"' << text << '"';
  // An entry without an override writes an explicit null, and reading null gives none again, so
  // the state survives a round trip.
  const StockEntry plain{"Elixir", std::nullopt};
  EXPECT_EQ(plain.to_json(), (Json{{"item_name", "Elixir"}, {"price_override", nullptr}}));
  EXPECT_EQ(StockEntry::from(Json{{"item_name", "Elixir"}, {"price_override", 40}}).price_override, 40);
  EXPECT_EQ(StockEntry::from(Json{{"item_name", "Elixir"}, {"price_override", nullptr}}).price_override, std::nullopt);
}

TEST(AdminCatalogueRules, PoolChances) {
  struct Case {
    std::vector<std::int64_t> weights;
    std::vector<const char*> chances;
  };
  // A chance is the weight's share of the total to one decimal: 1 of 3 gives 33.3%. The last row
  // shows the effect of rounding: 1 of 100001 reads 0.0% though it can still be drawn, and its
  // neighbour reads 100.0%.
  const Case cases[] = {
      {{1, 2}, {"33.3%", "66.7%"}},
      {{7}, {"100.0%"}},
      {{10, 10, 10, 10}, {"25.0%", "25.0%", "25.0%", "25.0%"}},
      {{1, 100000}, {"0.0%", "100.0%"}},
  };
  for (const Case& c : cases) {
    std::vector<PoolEntry> pool;
    for (std::int64_t w : c.weights) pool.push_back({"x", w});
    const std::int64_t total = PoolEntry::total(pool);
    for (std::size_t i = 0; i < pool.size(); ++i) EXPECT_EQ(PoolEntry::chance(pool[i].weight, total), c.chances[i]);
  }
  EXPECT_EQ(PoolEntry::total({}), 1) << "an empty pool divides by one";
}

TEST(AdminCatalogueRules, TablesSortTheirKeysByCharacterCode) {
  // A value that isn't a list keeps its key with no entries, so the town still appears. Inside a
  // list the string is dropped, leaving one entry.
  const Json j{{"fishing", Json::array({Json{{"item_name", "Map/Compass Kit"}, {"weight", 1}}})},
               {"Zeal", Json::array()},
               {"dungeon/Ice Crypt", Json::array({Json{{"item_name", "Frost Aura"}, {"weight", 3}}, "junk"})},
               {"Ashkar Market", "not a list"}};
  EntryTable<PoolEntry> t = EntryTable<PoolEntry>::from(j);
  EXPECT_EQ(t.keys, (std::vector<std::string>{"Ashkar Market", "Zeal", "dungeon/Ice Crypt", "fishing"}));
  ASSERT_NE(t.find("dungeon/Ice Crypt"), nullptr);
  EXPECT_EQ(t.find("dungeon/Ice Crypt")->size(), 1u);
  EXPECT_EQ(t.find("Ashkar Market")->size(), 0u);
  // An unknown key gives a null pointer, while a known key without entries gives an empty list, so
  // callers must tell the two apart.
  EXPECT_EQ(t.find("nowhere"), nullptr);
  EXPECT_TRUE(EntryTable<StockEntry>::from(Json::array()).keys.empty());
}

TEST(AdminShopRules, OfferDetailsAndDelivery) {
  struct Case {
    const char* data;
    const char* details;
    Json delivery;
  };
  // Text that doesn't parse, isn't an object or is empty shows a dash and delivers an empty
  // object. "{}" is a valid object with no pairs, so its details are empty text and not a dash.
  // Strings appear without quotes, but a nested object appears as JSON.
  const Case cases[] = {
      {R"({"item_name":"Epic Gem","quantity":3})", "item_name: Epic Gem, quantity: 3", Json{{"item_name", "Epic Gem"}, {"quantity", 3}}},
      {R"({"amount":50000})", "amount: 50000", Json{{"amount", 50000}}},
      {R"({"title_id":"the Generous","extra":{"a":true}})", R"(title_id: the Generous, extra: {"a":true})",
       Json{{"title_id", "the Generous"}, {"extra", Json{{"a", true}}}}},
      {"{item_name: Epic", "—", Json::object()},
      {"[1,2]", "—", Json::object()},
      {"", "—", Json::object()},
      {"{}", "", Json::object()},
  };
  for (const Case& c : cases) {
    PremiumItem p;
    p.delivery_data = c.data;
    EXPECT_EQ(p.details(), c.details) << c.data;
    EXPECT_EQ(p.delivery(), c.delivery) << c.data;
  }
  // The picture is kept as JSON, so null can stand for no picture; a number in its place reads as
  // null too.
  const PremiumItem read = PremiumItem::from(Json{{"id", 3}, {"price_usd", 4.5}, {"image_data", "data:image/png;base64,AA"},
                                                  {"is_active", true}, {"sort_order", -2}});
  EXPECT_EQ(read.image_data, Json("data:image/png;base64,AA"));
  EXPECT_TRUE(PremiumItem::from(Json{{"image_data", 5}}).image_data.is_null());
  EXPECT_EQ(dollars(read.price_usd), "$4.50");
  EXPECT_EQ(read.sort_order, -2);
}

TEST(AdminShopRules, OrdersAndPrices) {
  // The time is cut to its first 16 characters, which drops the seconds. A shorter text such as
  // "2025" passes through whole.
  const PremiumOrder o = PremiumOrder::from(Json{{"created_at", "2025-06-01 18:30:12"}, {"amount_usd", 9.5}, {"status", "refunded"}});
  EXPECT_EQ(o.when(), "2025-06-01 18:30");
  EXPECT_EQ(PremiumOrder::from(Json{{"created_at", "2025"}}).when(), "2025");
  EXPECT_EQ(dollars(o.amount_usd), "$9.50");
  // A status outside the known four, including an empty one, gets the dim colour.
  const std::pair<const char*, engine::Color> colours[] = {
      {"completed", Style::SUCCESS}, {"pending", rgb(0xccaa44)}, {"failed", Style::DANGER},
      {"refunded", rgb(0xaa88cc)},   {"reversed", Style::DIM},   {"", Style::DIM},
  };
  for (const auto& [status, colour] : colours) EXPECT_EQ(PremiumOrder::status_color(status), colour) << status;
  // The result is still in dollars, rounded to two decimals: 4.567 becomes 456.7 cents, then 457,
  // then 4.57. The comparison allows for the last bits of a double, since most such prices have no
  // exact binary form.
  const std::pair<double, double> cents[] = {{4.567, 4.57}, {2.499999, 2.5}, {0.5, 0.5}, {999.0, 999.0}, {1.0 / 3.0, 0.33}};
  for (const auto& [in, out] : cents) EXPECT_DOUBLE_EQ(to_cents(in), out) << in;
}

}  // namespace
}  // namespace nadrel::admin
