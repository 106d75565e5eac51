// The homestead layer and the house view on the real world screen (scripted server, hand-stepped
// clock): rights, build mode and the house tools, the hint of every kind of tile, countdowns, the faced tile, placement, the
// collision and fence it writes into the world, decoration, the bar per right, the dig
// confirmation, and the house's edges, regions, signature, painters and roof fade.
#include "client/settings_file.h"
#include "client/world/homestead/house_view.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_markup.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Color;
using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;
using Tile = PlotLayer::Tile;

// A 3 x 3 plot at (4, 4) with one of each thing on it.
Json small_plot() {
  return {
      {"rect", {4, 4, 3, 3}},
      {"soil", {{4, 4}, {5, 4}, {6, 4}, {4, 5}}},
      {"crops",
       {{{"x", 4}, {"y", 4}, {"k", "Healroot"}, {"st", 1}, {"left", 30}},
        {{"x", 5}, {"y", 4}, {"k", "Moonpetal"}, {"st", 0}, {"left", -1}},
        {{"x", 6}, {"y", 4}, {"k", "Sunbloom"}, {"st", 3}, {"left", 0}, {"weeds", 0}},
        {{"x", 4}, {"y", 5}, {"k", "Bitterweed"}, {"st", 3}, {"left", 0}, {"weeds", 2}}}},
      {"trees",
       {{{"x", 5}, {"y", 5}, {"k", "Pine"}, {"st", 1}, {"left", 125}, {"prop", "pine_a"}},
        {{"x", 6}, {"y", 5}, {"k", "Ash"}, {"st", 3}, {"left", 0}, {"prop", "tree_round"}}}},
      {"tools", {"hoe", "can"}},
      {"seeds", {{"Healroot", 2}}},
      {"sel", "Healroot"},
      {"well", true},
      {"water", 3},
  };
}

class Homestead : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // A base grid with one wall tile, at (6, 6).
    std::string grid(16 * 16, '0');
    grid[6 * 16 + 6] = '1';
    docs["farm"]["properties"] = Json::array({{{"name", "collision"}, {"value", grid}}});
  }
  PlotLayer* plot() { return world->plot; }
  void enter_plot(const Json& st, const Json& extra = {{"perm", "owner"}, {"owner", "Aria"}}) {
    Json msg = extra;
    msg["plot"] = st;
    enter("farm", {{"plot", msg}});
    // A prop atlas is decoded off the main thread: the build may take a few more frames.
    for (int i = 0; i < 300 && !plot(); ++i) frames(1);
    ASSERT_TRUE(plot());
  }
  // Stands the hero so that it faces the tile from the south (looking north).
  void face(Tile t, const std::string& f = "north") {
    world->me->x = t.first * 32 + 16;
    world->me->y = (t.second + 1) * 32 + 10;
    world->me->f = f;
    plot()->step(0);
  }
  std::string hint_at(Tile t) {
    face(t);
    return plot()->action_text();
  }
  std::vector<std::string> slots() {
    std::vector<std::string> out;
    for (auto& w : plot()->_bar_slots)
      if (auto* s = w.get(); s && s->name().starts_with("Slot_")) out.push_back(s->name());
    return out;
  }
  HotSlot* slot(const std::string& name) {
    for (auto& w : plot()->_bar_slots)
      if (auto* s = w.get(); s && s->name() == name) return s;
    return nullptr;
  }
};

TEST(HomesteadRights, EachValueAnotherAndNone) {
  struct Row {
    const char* perm;
    bool farm, build;
  };
  for (const Row& r : {Row{"owner", true, true}, Row{"builder", true, true}, Row{"helper", true, false},
                       Row{"visitor", false, false}, Row{"friend", true, false}, Row{"", true, false}}) {
    EXPECT_EQ(PlotLayer::can_farm_of(r.perm), r.farm) << r.perm;
    EXPECT_EQ(PlotLayer::can_build_of(r.perm), r.build) << r.perm;
  }
}

TEST(HomesteadTables, DurationsAndTheFacedTile) {
  EXPECT_EQ(PlotLayer::_dur(3600 + 125), "1h 2m");
  EXPECT_EQ(PlotLayer::_dur(125), "2m");
  EXPECT_EQ(PlotLayer::_dur(59.9), "59s");
  EXPECT_EQ(PlotLayer::_dur(-4), "0s");
  // Feet at (112, 106): 22 px ahead, 4 px up.
  const std::pair<const char*, Tile> rows[] = {
      {"north", {3, 2}}, {"south", {3, 3}}, {"west", {2, 3}}, {"east", {4, 3}}, {"up", {3, 3}}};
  for (const auto& [f, want] : rows) EXPECT_EQ(PlotLayer::tile_ahead_of(112, 106, f), want) << f;
}

TEST(HomesteadTables, PlacementWithAMirroredFoot) {
  PropMeta m;
  m.w = 40;
  m.h = 60;
  m.foot = std::array<float, 4>{20, 40, 30, 20};
  const auto p = PlotLayer::_place_rect(m, 2, 3, false);
  EXPECT_EQ(p.left, 60.0f);  // floor(64 + 16 - 20)
  EXPECT_EQ(p.ground, 128.0f);
  ASSERT_TRUE(p.foot);
  EXPECT_EQ(p.foot->x, 80);
  EXPECT_EQ(p.foot->y, 108);
  EXPECT_EQ(p.foot->w, 30);
  const auto q = PlotLayer::_place_rect(m, 2, 3, true);
  EXPECT_EQ(q.foot->x, 60 + 40 - 20 - 30);
  // The foot covers x 80..109 (columns 2 and 3); mirrored, 50..79 (columns 1 and 2).
  EXPECT_EQ(PlotLayer::_obj_tiles(m, 2, 3, false), (std::vector<Tile>{{2, 3}, {3, 3}}));
  EXPECT_EQ(PlotLayer::_obj_tiles(m, 2, 3, true), (std::vector<Tile>{{1, 3}, {2, 3}}));
  m.w = 33;  // left = floor(64 + 16 - 16.5) = 63
  EXPECT_EQ(PlotLayer::_place_rect(m, 2, 3, false).left, 63.0f);
  m.foot.reset();
  EXPECT_EQ(PlotLayer::_obj_tiles(m, 2, 3, true), (std::vector<Tile>{{2, 3}}));
}

TEST(HomesteadTables, WallStripsFenceGridAndDecoration) {
  // One tile with a door on its south edge and a window on its west edge.
  const Json house = {{"floor", {{2, 3, "planks"}, {9}}}, {"doors", {"2,4,n"}}, {"windows", {"2,3,w"}}};
  const auto rects = PlotLayer::_wall_rects(house);
  ASSERT_EQ(rects.size(), 3u);  // north, west (window), east; the door is open
  EXPECT_EQ(rects[0].x, 64);
  EXPECT_EQ(rects[0].y, 92);
  EXPECT_EQ(rects[0].w, 32);
  EXPECT_EQ(rects[0].h, 8);
  EXPECT_EQ(rects[1].x, 60);  // the window's edge blocks like a wall
  EXPECT_EQ(rects[2].x, 92);
  // Bucket cells of a strip that crosses a 128 px line.
  std::map<WorldCollision::Cell, std::vector<WorldCollision::Rect>> b;
  WorldCollision::add_rect(b, {124, 10, 8, 32});
  EXPECT_EQ(b.size(), 2u);
  EXPECT_TRUE(b.count({0, 0}) && b.count({1, 0}));

  // The fence: outside the plot and the base's walls are walls; tiles past the base are open.
  EXPECT_EQ(PlotLayer::_fence_grid("0000", 2, 2, {0, 0, 0, 0}), "1111");
  EXPECT_EQ(PlotLayer::_fence_grid("0100", 3, 2, {0, 0, 2, 2}), "011001");
  EXPECT_EQ(PlotLayer::_fence_grid("", 2, 1, {0, 0, 2, 1}), "00");
  // Short or fractional rectangles read as zeros.
  EXPECT_EQ(PlotLayer::rect_of({{"rect", {1, 2}}}), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(PlotLayer::rect_of({{"rect", {1.5, 2, 3, 4}}}), (std::array<int, 4>{0, 2, 3, 4}));

  // Decoration: hidden by tilled soil in its bottom row, or house floor up to two rows below.
  auto floor_at = [](Tile t) { return t == Tile{3, 6}; };
  const std::set<std::string> soil = {"1,2"};
  EXPECT_TRUE(PlotLayer::_deco_hidden(32, 40, 32, 32, soil, floor_at));    // bottom row 2, column 1: tilled
  EXPECT_FALSE(PlotLayer::_deco_hidden(64, 40, 32, 32, soil, floor_at));   // column 2, nothing
  EXPECT_TRUE(PlotLayer::_deco_hidden(96, 100, 32, 32, soil, floor_at));   // row 4, floor at row 6
  EXPECT_FALSE(PlotLayer::_deco_hidden(96, 60, 32, 32, soil, floor_at));   // row 2: floor three rows down
}

TEST_F(Homestead, EveryHint) {
  Json st = small_plot();
  st["house"] = {{"floor", {{5, 6, "planks"}}}};
  enter_plot(st);
  plot()->apply({{"gold", 0}});
  EXPECT_EQ(hint_at({4, 4}), "Healroot · Sprout · 30s left");
  EXPECT_EQ(hint_at({5, 4}), "Water the Moonpetal");
  EXPECT_EQ(hint_at({6, 4}), "Harvest Sunbloom");
  EXPECT_EQ(hint_at({4, 5}), "Pull a weed");
  EXPECT_EQ(hint_at({5, 5}), "Pine tree · 2m left to the next stage");
  EXPECT_EQ(hint_at({6, 5}), "Full grown — you need a hatchet (Rur sells one)");
  EXPECT_EQ(hint_at({4, 6}), "Till the soil");
  EXPECT_EQ(hint_at({5, 6}), "");  // house floor
  EXPECT_EQ(hint_at({6, 6}), "");  // a wall of the base grid
  EXPECT_EQ(hint_at({7, 4}), "");  // outside the plot

  // The can empty at the well; without a well it never counts as empty; without a can.
  Json more = small_plot();
  more["water"] = 0;
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({5, 4}), "Watering can empty — refill it at your well");
  more["well"] = false;
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({5, 4}), "Water the Moonpetal");
  more.erase("water");
  more["well"] = true;
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({5, 4}), "Water the Moonpetal");  // an absent charge counts one here
  more["tools"] = {"hoe", "axe"};
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({5, 4}), "Moonpetal needs water (Rur sells a can)");
  EXPECT_EQ(hint_at({6, 5}), "Fell the ash");
  // Tilled soil with seeds, without, and a sapling on grass.
  more["crops"] = Json::array();
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({4, 4}), "Plant Healroot");
  more["seeds"] = {{"Healroot", 0}, {"Pine Sapling", 1}};
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({4, 4}), "No seeds — Rur sells them");
  more["sel"] = "Pine Sapling";
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({4, 6}), "Plant a pine sapling");
  more["tools"] = Json::array();
  more["sel"] = "";
  plot()->apply({{"plot", more}});
  EXPECT_EQ(hint_at({4, 6}), "");
  // No hint while building, and none for a visitor.
  plot()->toggle_build(true);
  EXPECT_EQ(hint_at({4, 4}), "");
  plot()->toggle_build(false);
  plot()->apply({{"perm", "visitor"}});
  EXPECT_EQ(hint_at({4, 4}), "");
}

TEST_F(Homestead, CountdownsRunFromTheMessageAndStopAtZero) {
  enter_plot(small_plot());
  plot()->apply({{"gold", 0}});
  face({4, 4});
  plot()->step(10.4);
  EXPECT_EQ(plot()->action_text(), "Healroot · Sprout · 19s left");
  plot()->step(100);
  EXPECT_EQ(plot()->action_text(), "Healroot · Sprout · 0s left");
  EXPECT_EQ(hint_at({5, 5}), "Pine tree · 14s left to the next stage");
  // A message without a plot keeps the state and starts the countdowns again.
  plot()->apply({{"gold", 5}});
  EXPECT_EQ(hint_at({4, 4}), "Healroot · Sprout · 30s left");
  EXPECT_EQ(plot()->_left(plot()->crop_at["5,4"]), -1);
}

TEST_F(Homestead, CollisionTrunksWallsAndZonesAreWrittenIntoTheWorld) {
  Json st = small_plot();
  st["house"] = {{"floor", {{8, 8, "planks"}}}, {"doors", {"8,9,n"}}};
  enter_plot(st);
  auto rects = [&] {
    std::vector<WorldCollision::Rect> out;
    for (const auto& [cell, list] : world->col->buckets)
      for (const auto& r : list) out.push_back(r);
    return out;
  };
  auto has = [&](double x, double y, double w, double h) {
    for (const auto& r : rects())
      if (r.x == x && r.y == y && r.w == w && r.h == h) return true;
    return false;
  };
  // The ash at stage 3 blocks with its trunk; the pine at stage 1 does not.
  EXPECT_TRUE(has(6 * 32 + 9, 5 * 32 + 16, 14, 14));
  EXPECT_FALSE(has(5 * 32 + 9, 5 * 32 + 16, 14, 14));
  EXPECT_TRUE(world->col->blocked(6 * 32 + 16, 5 * 32 + 22));
  EXPECT_FALSE(world->col->blocked(5 * 32 + 16, 5 * 32 + 22));
  // The house's three walls block, its door does not.
  EXPECT_TRUE(has(256, 252, 32, 8));
  EXPECT_FALSE(has(256, 284, 32, 8));
  // The fence grid: outside the 3 x 3 plot is wall, inside is open but for the base's wall.
  EXPECT_TRUE(world->col->wall(3, 4));
  EXPECT_FALSE(world->col->wall(4, 4));
  EXPECT_TRUE(world->col->wall(6, 6));
  EXPECT_TRUE(world->col->wall(7, 6));
  // A stage-2 tree from the next message blocks too.
  st["trees"][0]["st"] = 2;
  plot()->apply({{"plot", st}});
  EXPECT_TRUE(has(5 * 32 + 9, 5 * 32 + 16, 14, 14));
  // With [0, 0, 0, 0] every tile is a wall.
  st["rect"] = {0, 0, 0, 0};
  plot()->apply({{"plot", st}});
  EXPECT_TRUE(world->col->wall(4, 4));
}

TEST_F(Homestead, TheBarPerRight) {
  Json st = small_plot();
  st["seeds"] = {{"Zinnia", 2}, {"Abelia", 1}, {"Healroot", 2}};
  enter_plot(st);
  EXPECT_EQ(slots(), (std::vector<std::string>{"Slot_seed", "Slot_can", "Slot_dig", "Slot_rake", "Slot_build"}));
  EXPECT_EQ(plot()->_bar_msg->text(), "YOUR HOMESTEAD · 3×3 · 0 g");
  EXPECT_EQ(slot("Slot_can")->sub_text, "3/10");
  EXPECT_EQ(slot("Slot_seed")->sub_text, "×2");
  plot()->apply({{"perm", "builder"}, {"owner", "Brann"}});
  EXPECT_EQ(slots(), (std::vector<std::string>{"Slot_seed", "Slot_can", "Slot_dig", "Slot_rake", "Slot_build"}));
  EXPECT_EQ(plot()->_bar_msg->text(), "BRANN'S HOMESTEAD · you may farm and build");
  plot()->toggle_build(true);
  ASSERT_TRUE(plot()->building);
  // Losing the right to build ends build mode at once.
  plot()->apply({{"perm", "helper"}});
  EXPECT_FALSE(plot()->building);
  EXPECT_EQ(slots(), (std::vector<std::string>{"Slot_seed", "Slot_can", "Slot_dig", "Slot_rake"}));
  EXPECT_EQ(plot()->_bar_msg->text(), "BRANN'S HOMESTEAD · you may farm (the harvest is theirs)");
  plot()->apply({{"perm", "visitor"}});
  EXPECT_TRUE(slots().empty());
  EXPECT_EQ(plot()->_bar_msg->text(), "BRANN'S HOMESTEAD · you may look around");
  plot()->apply({{"perm", "helper"}});
  // The picker lists the seeds in the server's order; choosing one asks the server.
  slot("Slot_seed")->pressed.emit();
  std::vector<std::string> names;
  for (auto& w : plot()->_bar_slots)
    if (auto* s = w.get(); s && s->name().starts_with("Seed_")) names.push_back(s->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Seed_Zinnia", "Seed_Abelia", "Seed_Healroot"}));
  EXPECT_EQ(engine::jobj(plot()->st, "seeds").begin().key(), "Zinnia");
  slot("Seed_Abelia")->pressed.emit();
  frames(1);
  ASSERT_EQ(sent("plot_seed").size(), 1u);
  EXPECT_EQ(sent("plot_seed")[0], (Json{{"name", "Abelia"}}));
  EXPECT_FALSE(plot()->picking);
  // The rake asks at once.
  slot("Slot_rake")->pressed.emit();
  frames(1);
  EXPECT_EQ(sent("plot_untill").size(), 1u);
  // A chosen seed with none left greys the slot, which still opens the picker.
  st["seeds"] = {{"Healroot", 0}, {"Abelia", 1}};
  plot()->apply({{"plot", st}});
  EXPECT_TRUE(slot("Slot_seed")->disabled);
  slot("Slot_seed")->pressed.emit();
  EXPECT_TRUE(plot()->picking);
  // Without seeds the picker does not open.
  st["seeds"] = Json::object();
  plot()->apply({{"plot", st}});
  EXPECT_FALSE(plot()->picking);
  slot("Slot_seed")->pressed.emit();
  EXPECT_FALSE(plot()->picking);
  EXPECT_TRUE(toast_shows("No seeds — Rur sells them."));
}

TEST_F(Homestead, RightsFailClosedUntilAMessageNamesThem) {
  Json msg = {{"plot", small_plot()}, {"owner", "Aria"}};
  enter("farm", {{"plot", msg}});
  ASSERT_TRUE(plot());
  EXPECT_EQ(plot()->perm, "visitor");
  EXPECT_TRUE(slots().empty());
  EXPECT_EQ(hint_at({4, 4}), "");
  EXPECT_FALSE(world->world_action("build") && plot()->building);
  EXPECT_FALSE(plot()->building);
  // A later message without rights keeps the ones given.
  plot()->apply({{"perm", "helper"}});
  plot()->apply({{"gold", 3}});
  EXPECT_EQ(plot()->perm, "helper");
}

TEST_F(Homestead, NamesFromTheServerAreEscapedInTips) {
  Json st = small_plot();
  st["seeds"] = {{"[b]Bold[/b]", 2}};
  st["sel"] = "[b]Bold[/b]";
  enter_plot(st);
  const std::string tip = slot("Slot_seed")->tip;
  EXPECT_EQ(tip.find("[b][b]Bold"), std::string::npos) << tip;
  EXPECT_NE(tip.find(engine::rich_escape("[b]Bold[/b]")), std::string::npos) << tip;
}

TEST_F(Homestead, DiggingChecksTheFacedTileAgainOnConfirmation) {
  enter_plot(small_plot());
  auto dig_up = [&]() -> engine::Button* {
    std::function<engine::Button*(engine::Node*)> find = [&](engine::Node* n) -> engine::Button* {
      if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == "Dig up") return b;
      for (const auto& c : n->children())
        if (auto* b = find(c.get())) return b;
      return nullptr;
    };
    return find(root());
  };
  // No crop ahead: a toast, no question.
  face({4, 6});
  slot("Slot_dig")->pressed.emit();
  frames(2);
  EXPECT_TRUE(toast_shows("Face a crop to dig it up."));
  EXPECT_FALSE(dig_up());
  // Confirmed while still facing it: sent with the tile.
  face({6, 4});
  slot("Slot_dig")->pressed.emit();
  frames(2);
  ASSERT_TRUE(dig_up());
  dig_up()->pressed.emit();
  frames(2);
  ASSERT_EQ(sent("plot_dig").size(), 1u);
  EXPECT_EQ(sent("plot_dig")[0], (Json{{"x", 6}, {"y", 4}}));
  // Turned away before confirming: nothing is sent.
  face({6, 4});
  slot("Slot_dig")->pressed.emit();
  frames(2);
  ASSERT_TRUE(dig_up());
  world->me->f = "west";
  dig_up()->pressed.emit();
  frames(2);
  EXPECT_EQ(sent("plot_dig").size(), 1u);
  // The crop went meanwhile: nothing either.
  face({4, 4});
  slot("Slot_dig")->pressed.emit();
  frames(2);
  Json st = small_plot();
  st["crops"].erase(0);
  plot()->apply({{"plot", st}});
  ASSERT_TRUE(dig_up());
  dig_up()->pressed.emit();
  frames(2);
  EXPECT_EQ(sent("plot_dig").size(), 1u);
}

TEST_F(Homestead, ShortListsAndOddNumbersTakeDefaults) {
  Json st = small_plot();
  st["rect"] = {4, 4};
  st["soil"] = {{1}, {2, 2.5}, "x", {3, 3}};
  st["house"] = {{"floor", {{1}, {2, 2}, {"a", 3, 4}}}};
  enter_plot(st);
  EXPECT_EQ(plot()->rect(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(plot()->soil, (std::set<std::string>{"3,3"}));
  EXPECT_TRUE(plot()->house->on_floor({2, 2}));
  EXPECT_TRUE(plot()->house->on_floor({0, 3}));  // a coordinate that is no number reads 0
  EXPECT_EQ(plot()->house->floor.size(), 2u);
  // A notice whose tile is short shows nothing and breaks nothing.
  plot()->apply({{"msg", "Hi"}, {"at", {3}}, {"did", "water"}});
  plot()->apply({{"msg", "Hi"}, {"at", {3, 4}}, {"did", "water"}});
  frames(2);
}

// The same layer on a map whose prop atlas has the furniture.
class HomesteadPieces : public Homestead {
 protected:
  void SetUp() override {
    Homestead::SetUp();
    engine::Image atlas(64, 64, Color::from_rgba8(120, 90, 60));
    const auto path = dir.path() / "atlas.png";
    ASSERT_TRUE(atlas.save_png(path.string()));
    const std::string png = engine::files::read_file(path).value_or("");
    const Json index = {{"well_p", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 32}, {"foot", {4, 20, 24, 12}}}},
                        {"table_p", {{"x", 32}, {"y", 0}, {"w", 32}, {"h", 32}, {"foot", {0, 24, 32, 8}}}},
                        {"lamp_p", {{"x", 0}, {"y", 32}, {"w", 16}, {"h", 24}}},
                        {"shelf_p", {{"x", 32}, {"y", 0}, {"w", 32}, {"h", 64}}}};
    auto base = responder;
    responder = [base, index, png](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      const std::string bare = r.url.substr(0, r.url.find('?'));
      if (bare.ends_with("/maps/props.json")) return testing_login::json_reply(200, index);
      if (bare.ends_with("/maps/props.png")) return testing_support::http_reply(200, {"Content-Type: image/png"}, png);
      return base(r);
    };
  }
  static Json with_pieces(Json objects) {
    Json st = small_plot();
    st["fur"] = {{"well", {"Well", "well_p"}}, {"table", {"Crafting Table", "table_p"}}, {"lantern", {"Lantern", "lamp_p"}},
                 {"ghost", {"Ghost", "no_such_prop"}}, {"shelf", {"Shelf", "shelf_p"}}};
    st["objects"] = std::move(objects);
    return st;
  }
  std::vector<std::string> zone_kinds() {
    std::vector<std::string> out;
    for (const auto& d : engine::jarr(world->data, "doors")) out.push_back(engine::jstr(d, "k") + ":" + engine::jstr(d, "label"));
    return out;
  }
  bool blocks(double x, double y, double w, double h) {
    for (const auto& [cell, list] : world->col->buckets)
      for (const auto& r : list)
        if (r.x == x && r.y == y && r.w == w && r.h == h) return true;
    return false;
  }
};

TEST_F(HomesteadPieces, PiecesAreMatchedByIdAndCarryTheirZonesFeetAndGlows) {
  enter_plot(with_pieces({{{"id", 1}, {"k", "well"}, {"x", 5}, {"y", 6}},
                          {{"id", 2}, {"k", "table"}, {"x", 4}, {"y", 6}, {"f", 1}},
                          {{"id", 3}, {"k", "lantern"}, {"x", 6}, {"y", 4}},
                          {{"id", 4}, {"k", "ghost"}, {"x", 4}, {"y", 4}}}));
  PlotLayer* p = plot();
  ASSERT_EQ(p->pieces.size(), 3u);  // the piece without a picture is left out
  EXPECT_EQ(zone_kinds(), (std::vector<std::string>{"well:Well", "craft:Crafting Table"}));
  EXPECT_EQ(engine::jstr(engine::jarr(world->data, "doors")[1], "st"), "workshop");
  // The well's foot: left = 160 + 16 - 16 = 160, ground 224.
  EXPECT_TRUE(blocks(164, 212, 24, 12));
  EXPECT_EQ(engine::jnum(engine::jarr(world->data, "doors")[0], "x"), 176 - 40);
  // The lantern glows from the table of lights.
  ASSERT_EQ(world->map->glow_props.size(), 1u);
  EXPECT_EQ(world->map->glow_props[0].pos, (Vec2{6 * 32 + 16 - 8 + 7, 5 * 32 - 24 + 9}));
  engine::Sprite* table = p->pieces[2].spr.get();
  engine::Sprite* well = p->pieces[1].spr.get();
  // The same pieces again keep their pictures; a moved well gets a new one and its zone follows.
  Json st = with_pieces({{{"id", 1}, {"k", "well"}, {"x", 5}, {"y", 5}},
                         {{"id", 2}, {"k", "table"}, {"x", 4}, {"y", 6}, {"f", 1}},
                         {{"id", 4}, {"k", "ghost"}, {"x", 4}, {"y", 4}}});
  p->apply({{"plot", st}});
  frames(1);
  EXPECT_EQ(p->pieces[2].spr.get(), table);
  EXPECT_NE(p->pieces[1].spr.get(), well);
  EXPECT_EQ(engine::jnum(engine::jarr(world->data, "doors")[0], "y"), 192 - 4);
  EXPECT_FALSE(blocks(164, 212, 24, 12));
  EXPECT_TRUE(blocks(164, 180, 24, 12));
  // The lantern went, and its light with it.
  EXPECT_TRUE(world->map->glow_props.empty());
  // A picture that turns up later is shown then.
  st["fur"]["ghost"] = {"Ghost", "lamp_p"};
  p->apply({{"plot", st}});
  EXPECT_EQ(p->pieces.size(), 3u);
  EXPECT_EQ(world->map->glow_props.size(), 0u);
}

TEST_F(Homestead, ASeedIconReachesOnlyASlotThatStillExists) {
  MobEnt::tables["ITEM_IMAGES"] = {{"Sunbloom", 29}};
  held.insert("/images/items/item29.png");
  Json st = small_plot();
  st["seeds"] = {{"Sunbloom", 3}};
  st["sel"] = "Sunbloom";
  enter_plot(st);
  engine::Weak<HotSlot> first(slot("Slot_seed"));
  // The bar is filled again before the picture arrives: the first slot goes.
  plot()->apply({{"gold", 1}});
  frames(2);
  EXPECT_FALSE(first.get());
  HotSlot* second = slot("Slot_seed");
  ASSERT_TRUE(second);
  engine::Image pic(8, 8, Color::from_rgba8(200, 40, 40));
  const auto path = dir.path() / "seed.png";
  ASSERT_TRUE(pic.save_png(path.string()));
  release("/images/items/item29.png",
          testing_support::http_reply(200, {"Content-Type: image/png"}, engine::files::read_file(path).value_or("")));
  frames(4);
  EXPECT_TRUE(second->icon);
}

TEST_F(Homestead, ThePlotShowsOnTheMinimap) {
  Json st = small_plot();
  st["soil"].push_back({6, 6});  // tilled, nothing sown
  enter_plot(st);
  world->me->x = 5 * 32 + 16;
  world->me->y = 5 * 32 + 16;
  Minimap* mm = world->hud->minimap;
  ASSERT_TRUE(mm && mm->view());
  auto drawn = [&](const char* hex) {
    const uint32_t want = Color::hex(hex).to_rgba8();
    for (int i = 0; i < 60; ++i) {
      mm->view()->queue_redraw();
      frames(1);
      for (const engine::Vertex& v : mm->view()->draw_list().vertices())
        if (v.color == want) return true;
    }
    return false;
  };
  // Bare soil, soil with a crop and a tree, over the map's picture.
  EXPECT_TRUE(drawn("#6a4528"));
  EXPECT_TRUE(drawn("#7fd04a"));
  EXPECT_TRUE(drawn("#2f6a2a"));
}

TEST_F(Homestead, MistypedMessagesDrawAndBreakNothing) {
  enter_plot(small_plot());
  const Json odd[] = {
      {{"plot", {{"rect", "x"}, {"soil", {{"a", 1}}}, {"crops", {1, "a", {{"x", "1"}}, {{"x", 4}, {"y", 4}, {"st", "3"}, {"k", 7}}}}}}},
      {{"plot", {{"trees", {{{"x", 5}, {"y", 5}, {"st", 99}, {"left", "soon"}, {"prop", 3}}}}, {"tools", {{"a", 1}}}, {"sel", 5}}}},
      {{"plot", {{"objects", {{{"id", "1"}}, {{"id", 1.5}}, {{"id", 2}, {"k", 5}}, 7}}, {"fur", {1, 2}}, {"seeds", {1, 2}}}}},
      {{"plot", {{"water", "full"}, {"can_max", -3}, {"well", 1}, {"house", {{"floor", "x"}, {"doors", {{"a", 1}}}, {"walls", 4}}}}}},
      {{"plot", {{"house", {{"floor", {{1, 2, 3}, {-4, -9, "tiles"}, {1e300, 2}}}, {"windows", {1, 2}}}}}}},
      {{"perm", 5}, {"gold", "lots"}, {"owner", nullptr}, {"msg", 3}, {"at", "x"}, {"did", 1}},
      {{"msg", "Hi"}, {"at", {1e300, -1e300}}, {"did", "water"}},
  };
  for (const Json& m : odd) {
    plot()->apply(m);
    face({4, 4});
    (void)plot()->action_text();
    plot()->step(0.5);
    (void)plot()->draw_list();
    if (plot()->marks) (void)plot()->marks->draw_list();
    for (auto& w : plot()->house->_nodes)
      if (auto* n = w.get()) (void)n->draw_list();
    frames(1);
  }
  EXPECT_EQ(plot()->perm, "owner");
}

TEST(HomesteadTables, SlotIconsAndSnapping) {
  EXPECT_EQ(PlotLayer::_icon_item("Pine Sapling"), "Pine Log");
  EXPECT_EQ(PlotLayer::_icon_item("Ash Sapling"), "Ashwood Log");
  EXPECT_EQ(PlotLayer::_icon_item("Elm Sapling"), "Elm Sapling");
  EXPECT_EQ(PlotLayer::_icon_item("Healroot"), "Healroot");

  // A node under a parent at a fractional place, seen through a view that doubles and shifts.
  engine::CanvasItem parent;
  auto* child = parent.make_child<engine::CanvasItem>();
  parent.set_position({10.3f, 4.6f});
  engine::Transform2D view{2, 0, 0, 2, 0.25f, 0};
  PlotLayer::_snap(child, {1, 1}, view);
  const Vec2 screen = (view * child->global_transform()).origin();
  EXPECT_FLOAT_EQ(screen.x, std::round(screen.x));
  EXPECT_FLOAT_EQ(screen.y, std::round(screen.y));
  EXPECT_NEAR(child->position().x, 1.0f, 0.25f);
  // A view that mirrors leaves the node at its base.
  PlotLayer::_snap(child, {1, 1}, engine::Transform2D{-1, 0, 0, 1, 0, 0});
  EXPECT_EQ(child->position(), (Vec2{1, 1}));
}

// --- the house ---

TEST(HouseViewTables, EdgeKeys) {
  const std::pair<const char*, const char*> rows[] = {{"n", "3,4,n"}, {"s", "3,5,n"}, {"w", "3,4,w"}, {"e", "4,4,w"}};
  for (const auto& [side, want] : rows) EXPECT_EQ(HouseView::_edge_key({3, 4}, side), want) << side;
  EXPECT_EQ(HouseView::_edge_key({-1, -2}, "e"), "0,-2,w");
}

TEST(HouseViewTables, PaintersAtChosenPixels) {
  auto px = [](const engine::Image& img, int x, int y) { return img.get_pixel(x, y); };
  auto near = [](Color a, Color b) {
    return std::fabs(a.r - b.r) < 0.01f && std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f;
  };
  const auto& fl = HouseView::floor_colors("planks");
  {
    engine::Image img(32, 32);
    ImageCanvas c(img);
    HouseView::paint_floor(c, {0, 0}, "planks", {0, 0}, nullptr);
    EXPECT_TRUE(near(px(img, 1, 2), fl.c0));                      // board 0 of an even row
    EXPECT_TRUE(near(px(img, 1, 10), fl.c0.lerp(fl.c2, 0.35f)));  // board 1
    EXPECT_TRUE(near(px(img, 1, 7), fl.c1));                      // the line under board 0
    EXPECT_TRUE(near(px(img, 4, 3), fl.c1));                      // board 0's joint: 8 * (0 mod 4) + 4
    EXPECT_TRUE(near(px(img, 5, 3), fl.c0));
  }
  {
    // Carpet: a border where the neighbour is not carpet, none where it is.
    engine::Image img(32, 32);
    ImageCanvas c(img);
    const auto& k = HouseView::floor_colors("carpet");
    HouseView::paint_floor(c, {0, 0}, "carpet", {5, 5}, [](Tile t) { return t == Tile{6, 5} ? "carpet" : ""; });
    EXPECT_TRUE(near(px(img, 16, 0), k.c2));   // top: no carpet above
    EXPECT_TRUE(near(px(img, 31, 16), k.c0));  // right: carpet beside
    EXPECT_TRUE(near(px(img, 7, 7), k.c2));    // a dot
  }
  {
    // Brick: a course line at the top of each 6 px course, joints staggered.
    engine::Image img(33, 60);
    ImageCanvas c(img);
    const auto& w = HouseView::wall_colors("brick");
    HouseView::paint_face(c, {0, 56}, 56, "brick", "wall");
    EXPECT_TRUE(near(px(img, 16, 0), w.w3));   // the cap
    EXPECT_TRUE(near(px(img, 16, 12), w.w2));  // the line of course 2
    EXPECT_TRUE(near(px(img, 5, 7), w.w2));    // an odd course's first joint at x 5
    EXPECT_TRUE(near(px(img, 6, 7), w.w0));
    EXPECT_TRUE(near(px(img, 16, 54), w.w1));  // the plinth
  }
  {
    // A door on a stub: only the jambs, no opening.
    engine::Image img(33, 12);
    ImageCanvas c(img);
    const auto& w = HouseView::wall_colors("timber");
    HouseView::paint_face(c, {0, 10}, 10, "timber", "door");
    EXPECT_TRUE(near(px(img, 5, 5), Color::hex("#5a3a22")));
    EXPECT_TRUE(near(px(img, 25, 5), Color::hex("#5a3a22")));
    EXPECT_FALSE(near(px(img, 12, 5), Color::hex("#1a1410")));
    EXPECT_TRUE(near(px(img, 12, 5), w.w0));
    // Full height: the dark opening shows.
    engine::Image tall(33, 60);
    ImageCanvas t(tall);
    HouseView::paint_face(t, {0, 56}, 56, "timber", "door");
    EXPECT_TRUE(near(px(tall, 12, 40), Color::hex("#1a1410")));
  }
  {
    // Negative tiles paint inside their own square.
    engine::Image img(32, 32);
    ImageCanvas c(img);
    HouseView::paint_floor(c, {0, 0}, "planks", {-3, -7}, nullptr);
    HouseView::paint_floor(c, {0, 0}, "stone", {-3, -7}, nullptr);
    HouseView::paint_roof(c, {0, 0}, HouseView::roof_colors("slate"), -7, {true, true, true, true});
    EXPECT_GT(px(img, 16, 16).a, 0.9f);
  }
  // Styles the tables lack take planks, timber and red.
  EXPECT_EQ(&HouseView::floor_colors("gold"), &HouseView::floor_colors("planks"));
  EXPECT_EQ(&HouseView::wall_colors("gold"), &HouseView::wall_colors("timber"));
  EXPECT_EQ(&HouseView::roof_colors("gold"), &HouseView::roof_colors("red"));
}

class HouseViewTest : public WorldFixture {
 protected:
  HouseView* house() {
    enter("farm", {{"plot", {{"perm", "owner"}, {"plot", {{"rect", {0, 0, 16, 16}}}}}}});
    return world->plot->house;
  }
  static Json two_rooms() {
    return {{"floor", {{2, 2, "planks"}, {3, 2, "planks"}, {2, 3, "planks"}, {3, 3, "planks"}, {4, 4, "carpet"}, {5, 4, "carpet"}}},
            {"doors", {"2,4,n", "3,3,n"}},
            {"windows", {"4,5,n"}},
            {"styles", {{"floor", {{"planks", "Planks"}, {"carpet", "Carpet"}}}}},
            {"cost", {{"floor", 5}}}};
  }
  static std::size_t count(HouseView* h, HouseNode::Kind k) {
    std::size_t n = 0;
    for (auto& w : h->_nodes)
      if (auto* node = w.get(); node && node->kind == k) ++n;
    return n;
  }
};

TEST_F(HouseViewTest, OneTileAndAnEmptyRecord) {
  HouseView* h = house();
  EXPECT_TRUE(h->_nodes.empty());
  h->apply({{"floor", {{5, 5, "stone"}}}});
  EXPECT_EQ(count(h, HouseNode::Kind::face), 2u);
  EXPECT_EQ(count(h, HouseNode::Kind::side), 2u);
  EXPECT_EQ(count(h, HouseNode::Kind::roof), 1u);
  // The back face sorts 4 px below its edge line, the front one on it; the roof row just below.
  std::vector<float> ys;
  for (auto& w : h->_nodes) ys.push_back(w.get()->base.y);
  EXPECT_NE(std::find(ys.begin(), ys.end(), 164.0f), ys.end());
  EXPECT_NE(std::find(ys.begin(), ys.end(), 192.0f), ys.end());
  EXPECT_NE(std::find(ys.begin(), ys.end(), 193.0f), ys.end());
}

TEST_F(HouseViewTest, RoomsTouchingAtACornerAreTwoAndOnlyTheOccupiedRoofFades) {
  HouseView* h = house();
  h->apply(two_rooms());
  // The offered styles keep the server's order.
  EXPECT_EQ(engine::jobj(engine::jobj(h->h, "styles"), "floor").begin().key(), "planks");
  EXPECT_EQ(h->region_of.at({2, 2}), 0);
  EXPECT_EQ(h->region_of.at({3, 3}), 0);
  EXPECT_EQ(h->region_of.at({4, 4}), 1);
  // The door between two floor tiles draws nothing: no node carries it.
  for (auto& w : h->_nodes) EXPECT_FALSE(w.get()->kind == HouseNode::Kind::face && w.get()->base.y == 96);
  // Standing in the second room, 2 px below its bottom edge still counts as its last row.
  world->me->x = 4 * 32 + 10;
  world->me->y = 5 * 32 + 1;
  h->step(0.1);
  EXPECT_EQ(h->inside, 1);
  EXPECT_NEAR(h->_alpha[1], 1 - 0.35, 1e-6);
  h->step(1);
  EXPECT_EQ(h->_alpha[1], 0.0);
  EXPECT_EQ(h->_alpha.count(0), 0u);
  for (auto& w : h->_fronts[1]) EXPECT_TRUE(w.get()->stub);
  for (auto& w : h->_fronts[0]) EXPECT_FALSE(w.get()->stub);
  // A rebuild keeps the faded roof; styles or cost alone rebuild nothing; walls alone rebuild.
  HouseNode* first = h->_nodes.front().get();
  Json changed = two_rooms();
  changed["styles"] = Json::object();
  changed["cost"] = {{"floor", 9}};
  h->apply(changed);
  EXPECT_EQ(h->_nodes.front().get(), first);
  changed["walls"] = "brick";
  h->apply(changed);
  frames(1);
  EXPECT_NE(h->_nodes.front().get(), first);
  for (auto& w : h->_roofs[1]) EXPECT_EQ(w.get()->modulate().a, 0.0f);
  // Leaving fades it back in at 3.5 per second.
  world->me->y = 9 * 32;
  h->step(0.2);
  EXPECT_NEAR(h->_alpha[1], 0.7, 1e-6);
}

TEST_F(HouseViewTest, TheSignatureIsStableJsonText) {
  EXPECT_EQ(HouseView::signature_of(Json::object()), R"([[],[],[],"",""])");
  EXPECT_EQ(HouseView::signature_of({{"roof", "blue"}, {"floor", {{1, 2, "moss"}}}, {"cost", 1}}),
            R"([[[1,2,"moss"]],[],[],"","blue"])");
}


// --- build mode ---

TEST(HomesteadBuildTables, EdgesBoxesLabelsAndHelp) {
  struct Edge {
    Vec2 at;
    const char* side;
  };
  const Edge edges[] = {{{16, 16}, "n"}, {{3, 5}, "w"}, {{5, 5}, "n"}, {{16, 31}, "s"}, {{31, 16}, "e"},
                        {{32 * 3 + 30, 32 * 2 + 30}, "s"}, {{-30, -2}, "s"}};
  for (const auto& e : edges) EXPECT_EQ(PlotLayer::_edge_pick(e.at).second, e.side) << e.at.x << "," << e.at.y;
  EXPECT_EQ(PlotLayer::_edge_pick({-30, -2}).first, (Tile{-1, -1}));
  // Rows from the top, each from the left, whichever corner the drag began at.
  const auto nine = PlotLayer::_box_tiles({3, 4}, {1, 2}, 400);
  ASSERT_TRUE(nine);
  EXPECT_EQ(*nine, (std::vector<Tile>{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}}));
  EXPECT_EQ(PlotLayer::_box_tiles({0, 0}, {19, 19}, 400)->size(), 400u);
  EXPECT_FALSE(PlotLayer::_box_tiles({0, 0}, {20, 19}, 400));
  EXPECT_FALSE(PlotLayer::_box_tiles({-1000000, -1000000}, {1000000, 1000000}, 400));
  EXPECT_EQ(PlotLayer::_box_label(12, 5), "12 tiles · up to 60 g");
  EXPECT_EQ(PlotLayer::_box_label(441, 5), "441 tiles · up to 2205 g");
}

class HomesteadBuild : public HomesteadPieces {
 protected:
  struct Request {
    std::string name;
    Json data;
    PlotLayer::Answer answer;
  };
  std::vector<Request> requests;
  void build(Json st, const Json& extra = {{"perm", "owner"}, {"owner", "Aria"}}) {
    enter_plot(st, extra);
    plot()->send_ack = [this](const std::string& n, const Json& d, PlotLayer::Answer a) {
      requests.push_back({n, d, std::move(a)});
    };
    plot()->left_held = [this] { return left_down; };
  }
  void at(Vec2 p) {
    plot()->mouse_at = p;
    plot()->step(0);
  }
  void at_tile(Tile t) { at({float(t.first * 32 + 16), float(t.second * 32 + 20)}); }
  bool click(int button) { return plot()->build_click(engine::InputEvent::mouse_button_event(button, true, 0, 0)); }
  void answer(const Json& r) {
    ASSERT_FALSE(requests.empty());
    requests.back().answer(r);
    frames(1);
  }
  engine::Button* button(const std::string& text) {
    std::function<engine::Button*(engine::Node*)> find = [&](engine::Node* n) -> engine::Button* {
      if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && b->is_visible_in_tree()) return b;
      for (const auto& c : n->children())
        if (auto* b = find(c.get())) return b;
      return nullptr;
    };
    return find(root());
  }
  bool shown(long long id) {
    auto* s = plot()->pieces[id].spr.get();
    return s && s->visible();
  }
  bool left_down = false;
};

TEST_F(HomesteadBuild, WhereAPieceFitsAndWhichIsUnderTheMouse) {
  Json st = with_pieces({{{"id", 1}, {"k", "table"}, {"x", 4}, {"y", 6}}});
  st["crops"].push_back({{"x", 5}, {"y", 6}, {"k", "Healroot"}, {"st", 1}, {"left", 30}});
  st["house"] = {{"floor", {{6, 5, "planks"}}}};
  build(st);
  PlotLayer* p = plot();
  struct Case {
    const char* k;
    Tile t;
    long long ignore;
    bool fits;
  };
  const Case cases[] = {
      {"lantern", {5, 5}, -1, true},   // a young tree is not in the way
      {"lantern", {6, 5}, -1, true},   // house floor
      {"lantern", {4, 4}, -1, false},  // tilled soil
      {"lantern", {5, 6}, -1, false},  // a crop on untilled ground
      {"lantern", {4, 6}, -1, false},  // the table's foot
      {"lantern", {4, 6}, 1, true},    // its own old place
      {"lantern", {6, 6}, -1, false},  // a wall of the map
      {"lantern", {3, 5}, -1, false},  // beyond the fence
      {"lantern", {7, 5}, -1, false},
      {"ghost", {5, 5}, -1, false},    // no picture in the atlas
      {"table", {5, 5}, -1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(p->_fits(c.k, c.t.first, c.t.second, false, c.ignore), c.fits) << c.k << " " << c.t.first << "," << c.t.second;

  // The piece standing lowest wins; on a tie the first one listed.
  p->apply({{"plot", with_pieces({{{"id", 7}, {"k", "shelf"}, {"x", 5}, {"y", 5}},
                                  {{"id", 8}, {"k", "lantern"}, {"x", 5}, {"y", 4}},
                                  {{"id", 9}, {"k", "well"}, {"x", 4}, {"y", 6}},
                                  {{"id", 10}, {"k", "lantern"}, {"x", 4}, {"y", 6}}})}});
  EXPECT_EQ(p->_obj_at({175, 150}), 7);
  EXPECT_EQ(p->_obj_at({175, 140}), 7);
  EXPECT_EQ(p->_obj_at({140, 210}), 9);
  EXPECT_EQ(p->_obj_at({100, 100}), -1);
  p->pieces[7].spr.get()->set_visible(false);
  EXPECT_EQ(p->_obj_at({175, 150}), 8);
}

TEST_F(HomesteadBuild, PlacingFromTheStoreMovingAndPuttingAway) {
  Json st = with_pieces({{{"id", 3}, {"k", "lantern"}, {"x", 5}, {"y", 5}}});
  st["store"] = {{"lantern", 3}};
  build(st);
  PlotLayer* p = plot();
  p->toggle_build(true);
  ASSERT_TRUE(p->building);
  ASSERT_TRUE(p->panel && p->panel->is_visible_in_tree());
  // Empty ground, nothing held: consumed, nothing sent.
  at_tile({4, 6});
  EXPECT_TRUE(click(engine::MOUSE_LEFT));
  EXPECT_TRUE(requests.empty());
  // Three lamps from the store: held after the first and the second, gone after the third.
  p->carry = {{"k", "lantern"}, {"f", false}};
  for (int left : {2, 1, 0}) {
    EXPECT_TRUE(click(engine::MOUSE_LEFT));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().data, (Json{{"x", 4}, {"y", 6}, {"f", false}, {"k", "lantern"}}));
    // Clicks while the answer is awaited are swallowed.
    const std::size_t n = requests.size();
    EXPECT_TRUE(click(engine::MOUSE_LEFT));
    EXPECT_EQ(requests.size(), n);
    Json store = Json::object();
    if (left) store["lantern"] = left;
    answer({{"ok", true}, {"plot", {{"store", store}}}});
    EXPECT_EQ(p->carry.empty(), left == 0) << left;
  }
  EXPECT_EQ(requests.size(), 3u);
  // An ok answer without a plot lets the piece go.
  p->carry = {{"k", "lantern"}, {"f", false}};
  click(engine::MOUSE_LEFT);
  answer({{"ok", true}});
  EXPECT_TRUE(p->carry.empty());

  // Picking up hides the piece; a right click shows it again.
  at_tile({5, 5});
  EXPECT_TRUE(click(engine::MOUSE_LEFT));
  EXPECT_EQ(p->carry, (Json{{"k", "lantern"}, {"oid", 3}, {"f", false}}));
  EXPECT_FALSE(shown(3));
  // R mirrors the ghost.
  p->flip_carry();
  p->step(0);
  ASSERT_TRUE(p->_ghost.get());
  EXPECT_TRUE(p->_ghost.get()->flip_h());
  EXPECT_EQ(p->_ghost.get()->z_index(), PlotLayer::GHOST_Z);
  EXPECT_TRUE(p->_ghost_fits);  // its own old place
  EXPECT_TRUE(click(engine::MOUSE_RIGHT));
  EXPECT_TRUE(p->carry.empty());
  EXPECT_TRUE(shown(3));
  p->step(0);
  EXPECT_FALSE(p->_ghost.get());
  // Put back on its own tile: shown after the update, whichever came first.
  click(engine::MOUSE_LEFT);
  click(engine::MOUSE_LEFT);
  ASSERT_EQ(requests.back().name, "plot_place");
  EXPECT_EQ(requests.back().data, (Json{{"x", 5}, {"y", 5}, {"f", false}, {"oid", 3}}));
  p->apply({{"plot", st}});
  EXPECT_FALSE(shown(3));
  answer({{"ok", true}, {"plot", st}});
  EXPECT_TRUE(p->carry.empty());
  EXPECT_TRUE(shown(3));
  // Right click on a piece with nothing held puts it away.
  EXPECT_TRUE(click(engine::MOUSE_RIGHT));
  EXPECT_EQ(requests.back().name, "plot_pickup");
  EXPECT_EQ(requests.back().data, (Json{{"oid", 3}}));
  answer(Json::object());
  EXPECT_FALSE(p->_busy);
  // Escape drops the held piece and leaves.
  click(engine::MOUSE_LEFT);
  EXPECT_FALSE(shown(3));
  p->toggle_build(false);
  EXPECT_TRUE(shown(3));
  EXPECT_FALSE(p->panel->is_visible_in_tree());
  EXPECT_FALSE(click(engine::MOUSE_LEFT));
}

TEST_F(HomesteadBuild, RefusalsTimeOutsAndReconnects) {
  Json st = with_pieces(Json::array());
  st["store"] = {{"lantern", 1}};
  build(st);
  PlotLayer* p = plot();
  p->toggle_build(true);
  at_tile({4, 6});
  p->carry = {{"k", "lantern"}, {"f", false}};
  // Refused without a message: the piece stays held.
  click(engine::MOUSE_LEFT);
  answer({{"ok", false}});
  EXPECT_TRUE(toast_shows("It doesn't fit there."));
  EXPECT_EQ(engine::jstr(p->carry, "k"), "lantern");
  // Refused with a message and the plot: resynchronised.
  click(engine::MOUSE_LEFT);
  answer({{"ok", false}, {"msg", "No room."}, {"plot", with_pieces({{{"id", 5}, {"k", "lantern"}, {"x", 4}, {"y", 6}}})}});
  EXPECT_TRUE(toast_shows("No room."));
  EXPECT_EQ(p->pieces.count(5), 1u);
  EXPECT_EQ(engine::jstr(p->carry, "k"), "lantern");
  // No answer: usable again after the time limit, and the late answer is ignored.
  at_tile({5, 6});
  click(engine::MOUSE_LEFT);
  ASSERT_TRUE(p->_busy);
  p->step(4.9);
  EXPECT_TRUE(p->_busy);
  p->step(0.2);
  EXPECT_FALSE(p->_busy);
  frames(1);
  EXPECT_TRUE(toast_shows(PlotLayer::NO_ANSWER_TEXT));
  answer({{"ok", true}});
  EXPECT_EQ(engine::jstr(p->carry, "k"), "lantern");
  // A lost or restored connection clears the wait too.
  const std::size_t n = requests.size();
  click(engine::MOUSE_LEFT);
  EXPECT_EQ(requests.size(), n + 1);
  game->net_state.emit(Game::LOST_TEXT);
  EXPECT_FALSE(p->_busy);
  click(engine::MOUSE_LEFT);
  EXPECT_EQ(requests.size(), n + 2);
  game->net_state.emit("");
  EXPECT_FALSE(p->_busy);
}

TEST_F(HomesteadBuild, RightsToBuildAndToThrowAway) {
  for (const char* perm : {"visitor", "helper"}) {
    build(with_pieces(Json::array()), {{"perm", perm}, {"owner", "Aria"}});
    plot()->toggle_build();
    EXPECT_FALSE(plot()->building) << perm;
    frames(1);
    EXPECT_TRUE(toast_shows("Aria hasn't made you a Builder here.")) << perm;
  }
  Json st = with_pieces({{{"id", 3}, {"k", "lantern"}, {"x", 5}, {"y", 5}}});
  build(st, {{"perm", "builder"}, {"owner", "Aria"}});
  plot()->toggle_build(true);
  ASSERT_TRUE(plot()->building);
  at_tile({5, 5});
  plot()->discard_hovered();
  frames(1);
  EXPECT_TRUE(toast_shows("Only Aria can throw things away."));
  EXPECT_FALSE(button("Throw away"));

  build(st);
  PlotLayer* p = plot();
  p->toggle_build(true);
  at_tile({4, 6});
  p->discard_hovered();
  frames(1);
  EXPECT_TRUE(toast_shows("Point at a piece to throw it away."));
  // Held, then thrown away: it shows where it stands until the server's update takes it.
  at_tile({5, 5});
  click(engine::MOUSE_LEFT);
  EXPECT_FALSE(shown(3));
  p->discard_hovered();
  frames(2);
  ASSERT_TRUE(button("Throw away"));
  button("Throw away")->pressed.emit();
  frames(2);
  ASSERT_EQ(sent("plot_discard").size(), 1u);
  EXPECT_EQ(sent("plot_discard")[0], (Json{{"oid", 3}}));
  EXPECT_TRUE(p->carry.empty());
  EXPECT_TRUE(shown(3));
  // The refused discard leaves the piece as it was, visible.
  p->apply({{"plot", st}});
  EXPECT_TRUE(shown(3));
}

TEST_F(HomesteadBuild, TheHouseToolsDragAndPickEdges) {
  Json st = with_pieces(Json::array());
  st["house"] = {{"floor", {{5, 5, "planks"}}},
                 {"styles", {{"floor", {{"planks", "Planks"}, {"stone", "Stone [grey]"}}},
                             {"walls", {{"timber", "Timber"}, {"brick", "Brick"}}},
                             {"roof", {{"slate", "Slate"}, {"red", "Red"}}}}},
                 {"cost", {{"floor", 7}}}};
  build(st);
  PlotLayer* p = plot();
  p->toggle_build(true);
  p->tab = "house";
  p->_render_build();
  EXPECT_EQ(p->_house_help(), "Drag a box on the ground to lay floor — walls rise round it. Repainting floor is free. (7 g a new tile)");
  // A drag from (3, 4) to (1, 2), released over anything.
  left_down = true;
  at_tile({3, 4});
  click(engine::MOUSE_LEFT);
  at_tile({1, 2});
  EXPECT_TRUE(requests.empty());
  left_down = false;
  p->step(0);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].name, "plot_house");
  EXPECT_EQ(requests[0].data["tiles"].size(), 9u);
  EXPECT_EQ(requests[0].data["tiles"][0], (Json{1, 2}));
  EXPECT_EQ(requests[0].data["style"], "planks");
  answer({{"ok", false}, {"msg", "Not enough gold."}});
  EXPECT_TRUE(toast_shows("Not enough gold."));
  // A right click cancels a drag; a huge box is refused.
  left_down = true;
  click(engine::MOUSE_LEFT);
  click(engine::MOUSE_RIGHT);
  left_down = false;
  p->step(0);
  EXPECT_EQ(requests.size(), 1u);
  p->_pick_tool({{"op", "erase"}});
  EXPECT_EQ(p->_holding_name(), "Erase floor");
  left_down = true;
  at({0, 0});
  click(engine::MOUSE_LEFT);
  at({32 * 30, 32 * 30});
  left_down = false;
  p->step(0);
  frames(1);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_TRUE(toast_shows("That's too big for one go — lay it in smaller pieces."));
  // Erase carries planks.
  at_tile({5, 5});
  left_down = true;
  click(engine::MOUSE_LEFT);
  left_down = false;
  p->step(0);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].data, (Json{{"op", "erase"}, {"tiles", {{5, 5}}}, {"style", "planks"}}));
  requests[1].answer({{"ok", true}});
  // Doors by the nearest edge.
  p->_pick_tool({{"op", "door"}});
  EXPECT_EQ(p->_house_help(), "Click a wall to put a door in it (40 g).");
  at({5 * 32 + 3, 5 * 32 + 5});
  click(engine::MOUSE_LEFT);
  EXPECT_EQ(requests.back().data, (Json{{"op", "door"}, {"x", 5}, {"y", 5}, {"side", "w"}}));
  requests.back().answer({{"ok", true}});
  // Style tiles send at once, not while busy; the floor tile tips show names as sent.
  std::function<engine::Control*(engine::Node*, const std::string&)> find = [&](engine::Node* n, const std::string& name) -> engine::Control* {
    if (n->name() == name) return dynamic_cast<engine::Control*>(n);
    for (const auto& c : n->children())
      if (auto* f = find(c.get(), name)) return f;
    return nullptr;
  };
  frames(1);
  auto* stone = find(p->panel, "Floor_stone");
  ASSERT_TRUE(stone);
  EXPECT_EQ(dynamic_cast<engine::Control*>(stone->child_at(0))->tooltip_text(), "Stone [grey]\nDrag a box on the ground to lay it.");
  auto press = [&](const std::string& name) {
    auto* t = find(p->panel, name);
    ASSERT_TRUE(t);
    auto* art = dynamic_cast<engine::Control*>(t->child_at(0));
    art->gui_input.emit(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, 10, 10));
  };
  press("WallStyle_brick");
  EXPECT_EQ(requests.back().data, (Json{{"op", "style"}, {"walls", "brick"}}));
  const std::size_t n = requests.size();
  press("Roof_slate");
  EXPECT_EQ(requests.size(), n);
  requests.back().answer({{"ok", true}});
  frames(1);
  press("Roof_slate");
  EXPECT_EQ(requests.back().data, (Json{{"op", "style"}, {"roof", "slate"}}));
}

TEST_F(HomesteadBuild, FoldingIsKeptInTheSettingsFile) {
  ASSERT_TRUE(SettingsFile::set_entry("options", "volume", 0.5).ok);
  build(with_pieces(Json::array()));
  plot()->toggle_build(true);
  EXPECT_FALSE(plot()->folded);
  ASSERT_TRUE(button("▾ Hide"));
  button("▾ Hide")->pressed.emit();
  frames(1);
  EXPECT_TRUE(plot()->folded);
  EXPECT_EQ(plot()->_holding->text(), "Holding: nothing");
  EXPECT_FALSE(plot()->_help->is_visible_in_tree());
  const Json opts = SettingsFile::read_section("options");
  EXPECT_EQ(opts.value("build_folded", Json()), true);
  EXPECT_EQ(opts.value("volume", Json()), 0.5);
  // A new layer finds it folded.
  build(with_pieces(Json::array()));
  EXPECT_TRUE(plot()->folded);
}

// The chat dock draws over the world screen: the bar and the panel step to its right, or above
// it when the window has no room there, and the store tiles show inside the panel.
TEST_F(HomesteadBuild, TheBarAndThePanelStandClearOfTheChatDock) {
  Json st = with_pieces(Json::array());
  st["store"] = {{"lantern", 3}, {"table", 1}};
  build(st);
  PlotLayer* p = plot();
  auto* dock = page->make_child<engine::PanelContainer>("ChatStandIn");
  ui->chat = engine::Weak<engine::Node>(dock);
  auto overlap = [](engine::Control* a, engine::Control* b) {
    const engine::Rect2 both = a->get_root_rect().intersection(b->get_root_rect());
    return both.size.x > 0 && both.size.y > 0;
  };
  struct Case {
    float w;     // the dock's width, from the left edge of a 1280 px page, 240 px tall
    bool right;  // whether the panel stands to its right (else above it)
  };
  for (const Case c : {Case{470, true}, Case{900, false}}) {
    SCOPED_TRACE(c.w);
    dock->set_custom_minimum_size({c.w, 240});
    dock->set_rect({{10, 800 - 250}, {c.w, 240}});
    p->toggle_build(true);
    frames(3);
    ASSERT_TRUE(p->panel->is_visible_in_tree());
    EXPECT_FALSE(overlap(p->panel, dock));
    EXPECT_FALSE(overlap(p->bar, dock));
    const engine::Rect2 panel = p->panel->get_root_rect(), d = dock->get_root_rect();
    EXPECT_EQ(panel.position.x >= d.end().x, c.right);
    EXPECT_LE(panel.end().x, 1280);
    EXPECT_LE(panel.end().y, p->bar->get_root_rect().position.y);
    for (const char* k : {"Store_lantern", "Store_table"}) {
      std::function<engine::Control*(engine::Node*)> find = [&](engine::Node* n) -> engine::Control* {
        if (n->name() == k) return dynamic_cast<engine::Control*>(n);
        for (const auto& ch : n->children())
          if (auto* f = find(ch.get())) return f;
        return nullptr;
      };
      engine::Control* tile = find(p->panel);
      ASSERT_TRUE(tile) << k;
      EXPECT_TRUE(tile->is_visible_in_tree()) << k;
      const engine::Rect2 art = dynamic_cast<engine::Control*>(tile->child_at(0))->get_root_rect();
      EXPECT_EQ(art.intersection(panel).size, art.size) << k;
      EXPECT_GE(art.size.x, 64) << k;
    }
    p->toggle_build(false);
  }
  // Without a dock both go back to the bottom centre.
  dock->queue_free();
  p->toggle_build(true);
  frames(3);
  const engine::Rect2 bar = p->bar->get_root_rect();
  EXPECT_NEAR(bar.position.x + bar.size.x / 2, 640, 1);
}

// At a scale of 0.02 a tile is under a pixel: soil and floor still take one pixel each, a tree a
// radius of 1.5, a piece's foot two pixels square, the fence line one pixel.
TEST_F(HomesteadBuild, TheMinimapKeepsSmallThingsVisible) {
  Json st = with_pieces({{{"id", 1}, {"k", "table"}, {"x", 4}, {"y", 6}}});
  st["soil"].push_back({5, 6});
  st["trees"] = {{{"x", 5}, {"y", 5}, {"k", "Pine"}, {"st", 0}, {"left", 10}, {"prop", "pine_a"}}};
  st["house"] = {{"floor", {{6, 6, "planks"}}}, {"roof", "red"}};
  build(st);
  PlotLayer* p = plot();
  constexpr float k = 0.02f;
  engine::DrawList list;
  p->draw_minimap(list, [](Vec2 at) { return Vec2{10, 10} + at * k; }, k);
  // The box around every vertex of one colour.
  auto box = [&](Color c) {
    const uint32_t want = c.to_rgba8();
    Vec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (const engine::Vertex& v : list.vertices()) {
      if (v.color != want) continue;
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
    }
    return engine::Rect2{lo, hi - lo};
  };
  auto near = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f; };
  // The bare soil tile at (5, 6) and the house floor at (6, 6): one pixel from their corners.
  const engine::Rect2 bare = box(Color::hex("#6a4528"));
  EXPECT_TRUE(near(bare.position, {10 + 5 * 32 * k, 10 + 6 * 32 * k})) << bare.position.x << "," << bare.position.y;
  EXPECT_TRUE(near(bare.size, {1, 1}));
  const engine::Rect2 floor = box(HouseView::roof_colors("red").r0);
  EXPECT_TRUE(near(floor.size, {1, 1})) << floor.size.x << "x" << floor.size.y;
  // The four soil tiles with crops.
  const engine::Rect2 crops = box(Color::hex("#7fd04a"));
  EXPECT_TRUE(near(crops.size, {2 * 32 * k + 1, 32 * k + 1})) << crops.size.x << "x" << crops.size.y;
  // A stage-0 tree: the solid disc stops half a pixel inside the radius, where its soft edge begins.
  const engine::Rect2 tree = box(Color::hex("#2f6a2a"));
  EXPECT_NEAR(tree.size.x / 2 + 0.5f, 1.5f, 0.01f);
  EXPECT_TRUE(near(tree.position + tree.size * 0.5f, Vec2{10, 10} + Vec2{5 * 32 + 16, 5 * 32 + 16} * k));
  // The table's 32 x 8 foot.
  const engine::Rect2 foot = box(Color::hex("#c8a46a"));
  EXPECT_TRUE(near(foot.size, {2, 2})) << foot.size.x << "x" << foot.size.y;
  // The fence line: 3 x 3 tiles, one pixel wide.
  const engine::Rect2 fence = box(Color{0.55f, 0.36f, 0.2f, 0.9f});
  EXPECT_TRUE(near(fence.position, {10 + 4 * 32 * k, 10 + 4 * 32 * k}));
  EXPECT_TRUE(near(fence.size, {3 * 32 * k, 3 * 32 * k}));
  // Without a plot state nothing is drawn.
  PlotLayer bare_layer;
  engine::DrawList none;
  bare_layer.draw_minimap(none, [](Vec2 at) { return at; }, k);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace nadrel
