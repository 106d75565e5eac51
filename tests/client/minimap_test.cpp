// The minimap: its pure pieces (ids, terrain kinds, the painted picture, the view window, the
// clock, marker pictures and stamps) and the live panel in the world screen's HUD (zoom steps in
// the settings file, toggling and dragging, the fog on instances).
#include "client/settings_file.h"
#include "client/ui/quest_ui.h"
#include "client/world/hud/minimap.h"
#include "client/world/map/map_view.h"
#include "client/world/world_collision.h"
#include "tests/client/world_screen_fixture.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/platform/data_files.h"
#include "engine/platform/files.h"

#include "engine/platform/input.h"
#include "engine/render/draw_list.h"
#include "engine/ui/button.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Color;
using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

bool near_color(Color a, Color b, float tol = 1.5f / 255.0f) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
         std::fabs(a.a - b.a) <= tol;
}

TEST(MinimapPieces, BaseIdsAndTerrainKinds) {
  for (const auto& [area, id] : std::vector<std::pair<std::string, std::string>>{
           {"forest", "forest"}, {"forest~2", "forest"}, {"forest#7", "forest"}, {"forest~2#7", "forest"},
           {"", ""}, {"#x", ""}}) {
    EXPECT_EQ(Minimap::base_id(area), id) << area;
  }
  auto kind = [](const char* n) -> std::string {
    auto k = Minimap::_kind(n);
    return k ? Minimap::COLORS[*k].kind : "";
  };
  EXPECT_EQ(kind("Water_Shallows_Sand"), "water");
  EXPECT_EQ(kind("Mudstone_Gray"), "mudstone");
  EXPECT_EQ(kind("GRASS edge"), "grass");
  EXPECT_EQ(kind("cobbles"), "");
}

// A 20 × 10 document with the layers of a case each.
MapDocument doc_with(std::vector<MapLayer> layers) {
  MapDocument d;
  d.width = 20;
  d.height = 10;
  d.layers = std::move(layers);
  return d;
}
MapLayer layer(const std::string& name, std::vector<uint32_t> data, bool visible = true) {
  MapLayer l;
  l.name = name;
  l.type = "tilelayer";
  l.data = std::move(data);
  l.visible = visible;
  return l;
}

TEST(MinimapPieces, PaintedPictureTakesLayerKindsWallsAndDarkGround) {
  std::vector<uint32_t> all(200, 5), first(200, 0);
  first[0] = 3;
  // A later layer paints over an earlier one; a short layer paints only what it holds.
  const MapDocument d = doc_with({layer("grass", all), layer("Water_Shallows_Sand", first),
                                  layer("Mudstone_Gray", {0, 7}), layer("rock", all, false),
                                  layer("cobbles", all)});
  Json props = Json::array({{{"name", "collision"}, {"value", std::string(21, '0') + "1"}}});
  MapDocument with_grid = d;
  with_grid.properties = props;
  const WorldCollision col(with_grid, {}, Json::array(), Json::array(), Json::array(), Json::array());
  const engine::Image img = Minimap::_fallback(d, &col, false);
  ASSERT_EQ(img.width(), 60);
  ASSERT_EQ(img.height(), 30);
  EXPECT_TRUE(near_color(img.get_pixel(1, 1), Color::hex("#2f5d8a")));
  EXPECT_TRUE(near_color(img.get_pixel(4, 1), Color::hex("#7a5848")));
  EXPECT_TRUE(near_color(img.get_pixel(7, 2), Color::hex("#4a7a3a")));
  const Color g = Color::hex("#4a7a3a");
  // Tile 21 (column 1, row 1) is a wall: 55 % darker.
  EXPECT_TRUE(near_color(img.get_pixel(4, 4), Color{g.r * 0.45f, g.g * 0.45f, g.b * 0.45f, 1}));
  const engine::Image bare = Minimap::_fallback(doc_with({layer("cobbles", all)}), nullptr, true);
  EXPECT_TRUE(near_color(bare.get_pixel(30, 15), Color::hex("#2a2620")));
  EXPECT_TRUE(near_color(Minimap::_fallback(doc_with({}), nullptr, false).get_pixel(0, 0), Color::hex("#3d5a32")));
}

TEST(MinimapPieces, ViewWindowInItsThreeModes) {
  Vec2 pan{};
  // Small map at 96 tiles on a 20 × 10 map: centred both ways.
  auto w = Minimap::view_window({196, 196}, {640, 320}, {100, 100}, false, 0, 0, pan);
  EXPECT_NEAR(w.k, 196.0 / (96 * 32), 1e-6);
  const double e = 196 / w.k;
  EXPECT_NEAR(w.o.x, (640 - e) / 2, 1e-3);
  EXPECT_NEAR(w.o.y, (320 - e) / 2, 1e-3);
  // Small map at 44 tiles follows the player and stops at the edges.
  w = Minimap::view_window({196, 196}, {3200, 3200}, {1600, 1600}, false, 0, 2, pan);
  EXPECT_NEAR(w.o.x, 1600 - 44 * 16, 1e-2);
  w = Minimap::view_window({196, 196}, {3200, 3200}, {10, 3190}, false, 0, 2, pan);
  EXPECT_NEAR(w.o.x, 0, 1e-3);
  EXPECT_NEAR(w.o.y, 3200 - 44 * 32, 1e-2);
  // Large map at the whole-map step: fitted and centred.
  w = Minimap::view_window({400, 200}, {1000, 1000}, {0, 0}, true, 0, 0, pan);
  EXPECT_NEAR(w.k, 0.2, 1e-6);
  EXPECT_NEAR(w.o.x, -500, 1e-3);
  EXPECT_NEAR(w.o.y, 0, 1e-3);
  // A closer step pulls the pan back inside the map.
  pan = {5000, 0};
  w = Minimap::view_window({200, 200}, {1000, 1000}, {500, 500}, true, 2, 0, pan);
  EXPECT_NEAR(w.k, 0.2 * 2.5, 1e-6);
  EXPECT_NEAR(w.o.x, 600, 1e-3);
  EXPECT_NEAR(pan.x, 600 + 200 - 500, 1e-3);
  EXPECT_NEAR(pan.y, 0, 1e-3);
}

TEST(MinimapPieces, ClockReadsFiveMinuteSteps) {
  for (const auto& [h, text] : std::vector<std::pair<double, std::string>>{
           {0.0, "12:00 AM"}, {12.0, "12:00 PM"}, {13.49, "1:25 PM"}, {23.99, "11:55 PM"}, {9.99, "9:55 AM"}}) {
    EXPECT_EQ(Minimap::clock_text(Minimap::clock_step(h)), text) << h;
  }
}

TEST(MinimapPieces, MarkerPicturesAndKeyRounding) {
  const Color fill = Color::hex("#e2504a"), line{0, 0, 0, 1};
  const engine::Image disc = MinimapView::_marker_image("disc", 3, 1, fill, line);
  ASSERT_EQ(disc.width(), int(std::ceil(2 * (3 + 1.5) + 2)));
  const int c = disc.width() / 2;
  EXPECT_TRUE(near_color(disc.get_pixel(c, c), fill));
  // The outline band sits at the radius, beyond it nothing.
  EXPECT_TRUE(near_color(disc.get_pixel(c + 3, c), line, 0.2f));
  EXPECT_EQ(disc.get_pixel(0, 0).a, 0.0f);
  const engine::Image dia = MinimapView::_marker_image("diamond", 4, 0, fill, line);
  const int dc = dia.width() / 2;
  EXPECT_GT(dia.get_pixel(dc, dc).a, 0.99f);
  EXPECT_EQ(dia.get_pixel(dc + 3, dc + 3).a, 0.0f) << "past the corner-standing square";
  const engine::Image glow = MinimapView::_marker_image("glow", 6, 0, Color{1, 0.75f, 0.35f, 0.9f}, {});
  const int gc = glow.width() / 2;
  EXPECT_GT(glow.get_pixel(gc, gc).a, glow.get_pixel(gc + 4, gc).a);
  EXPECT_EQ(glow.get_pixel(gc + 7, gc).a, 0.0f);

  // Sizes are brought to steps before the lookup: near sizes share one picture.
  MinimapView view(nullptr);
  const std::size_t before = MinimapView::_marker_cache_size();
  view._mark({10, 10}, 2.01, fill, line, 0.66);
  view._mark({20, 10}, 2.04, fill, line, 0.7);
  view._glow({5, 5}, 6.1, Color{1, 0.75f, 0.35f, 0.52f});
  view._glow({5, 5}, 5.9, Color{1, 0.75f, 0.35f, 0.49f});
  EXPECT_EQ(MinimapView::_marker_cache_size(), before + 2);
  EXPECT_EQ(MinimapView::_marker_key("disc", 2.0, 0.75, fill, line), "disc|2.00|0.75|e2504aff|000000ff");
}

TEST(MinimapPieces, StampsDrawGroupedByTextureAndDashesRunRoundTheRectangle) {
  MinimapView view(nullptr);
  const Color a = Color::hex("#8cc4ff"), b = Color::hex("#e2504a"), ink{0, 0, 0, 1};
  view._mark({10, 10}, 2, a, ink, 1);
  view._mark({20, 20}, 2, b, ink, 1);
  view._mark({30, 30}, 2, a, ink, 1);
  ASSERT_EQ(view.queue().size(), 3u);
  // The rectangle's top-left is the point minus half the picture, in whole pixels.
  const Vec2 size = view.queue()[0].tex->size();
  EXPECT_EQ(view.queue()[0].rect.position, Vec2(std::round(10 - size.x / 2), std::round(10 - size.y / 2)));
  engine::DrawList list;
  view._flush_stamps(list);
  EXPECT_TRUE(view.queue().empty());
  // Grouped: both stamps of the first texture, then the other (not a, b, a).
  std::vector<const engine::Texture*> seq;
  for (const auto& cmd : list.commands())
    if (cmd.texture && (seq.empty() || seq.back() != cmd.texture.get())) seq.push_back(cmd.texture.get());
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0]->size(), size);

  const auto d = MinimapView::_dashes({{0, 0}, {10, 4}}, 3, 2);
  // Top: 0-3, 5-8; right: 0-3 (the next would start past its end); bottom from the right; left
  // from the bottom.
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[0].first, Vec2(0, 0));
  EXPECT_EQ(d[0].second, Vec2(3, 0));
  EXPECT_EQ(d[1].first, Vec2(5, 0));
  EXPECT_EQ(d[1].second, Vec2(8, 0));
  EXPECT_EQ(d[2].first, Vec2(10, 0));
  EXPECT_EQ(d[2].second, Vec2(10, 3));
  EXPECT_EQ(d[3].first, Vec2(10, 4));
  EXPECT_EQ(d[4].second, Vec2(2, 4));
  EXPECT_EQ(d.back().first, Vec2(0, 4));
  EXPECT_EQ(d.back().second, Vec2(0, 1));
}

TEST(MinimapPieces, ArrowPointsTheWayThePlayerFaces) {
  for (const auto& [f, dir] : std::vector<std::pair<std::string, Vec2>>{
           {"north", {0, -1}}, {"south", {0, 1}}, {"east", {1, 0}}, {"west", {-1, 0}}, {"", {0, 1}}}) {
    const auto pts = MinimapView::arrow(f, 10, {50, 50});
    EXPECT_NEAR(pts[0].x, 50 + 10 * dir.x, 1e-4) << f;
    EXPECT_NEAR(pts[0].y, 50 + 10 * dir.y, 1e-4) << f;
  }
}

class MinimapTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    engine::UiRoot::install(input);
    mm = world->hud->minimap;
  }
  Json options() { return SettingsFile::read_section("options"); }
  // Enters a map and waits for the cover to lift.
  void enter_lifted(const std::string& area, const Json& more = Json::object()) {
    enter(area, more);
    frames(30);
  }
  void mouse(Vec2 p, bool down) {
    engine::InputEvent e = engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, down, p.x, p.y);
    e.button_mask = down ? 1u : 0u;
    if (down) input.push_event(engine::InputEvent::mouse_motion(p.x, p.y));
    input.push_event(e);
    input.dispatch_pending();
    frames(1);
  }
  void move(Vec2 to, Vec2 rel) {
    engine::InputEvent m = engine::InputEvent::mouse_motion(to.x, to.y, rel.x, rel.y);
    m.button_mask = 1;
    input.push_event(m);
    input.dispatch_pending();
    frames(1);
  }
  Vec2 view_mid() {
    const engine::Rect2 r = mm->view()->get_root_rect();
    return r.position + r.size * 0.5f;
  }
  engine::Input input;
  Minimap* mm = nullptr;
};

TEST_F(MinimapTest, ZoomStepsLiveInTheSettingsFile) {
  EXPECT_EQ(mm->zi(), 2) << "a fresh file shows 44 tiles";
  EXPECT_EQ(mm->bz(), 0);
  SettingsFile::set_entry("options", "mm_zi", 9);
  SettingsFile::set_entry("options", "mm_bz", -3);
  auto* fresh = page->make_child<Minimap>();
  frames(1);
  EXPECT_EQ(fresh->zi(), 5);
  EXPECT_EQ(fresh->bz(), 0);
  // At the last step zoom changes nothing but writes both keys; "+" is greyed.
  SettingsFile::set_entry("options", "mm_zi", "x");
  fresh->zoom(1);
  EXPECT_EQ(fresh->zi(), 5);
  EXPECT_EQ(options()["mm_zi"], 5);
  EXPECT_EQ(options()["mm_bz"], 0);
  EXPECT_FLOAT_EQ(fresh->zoom_in_button()->modulate().a, 0.35f);
  EXPECT_FLOAT_EQ(fresh->zoom_out_button()->modulate().a, 1.0f);
  // reset_zoom keeps the large map shown, at the whole map, and saves.
  fresh->toggle();
  fresh->zoom(1);
  fresh->set_pan({40, 40});
  fresh->reset_zoom();
  EXPECT_TRUE(fresh->big);
  EXPECT_EQ(fresh->bz(), 0);
  EXPECT_EQ(fresh->pan(), Vec2(0, 0));
  EXPECT_EQ(options()["mm_zi"], 2);
  EXPECT_EQ(options()["mm_bz"], 0);
  // Back at step 0 the pan is gone, and toggle clears it too.
  fresh->zoom(2);
  fresh->set_pan({10, 0});
  fresh->zoom(-2);
  EXPECT_EQ(fresh->pan(), Vec2(0, 0));
  fresh->zoom(1);
  fresh->set_pan({10, 0});
  fresh->toggle();
  EXPECT_EQ(fresh->pan(), Vec2(0, 0));
  EXPECT_EQ(options().value("other", 0), 0);
}

TEST_F(MinimapTest, PressesToggleAndDragsPanOnlyOnTheCloserLargeMap) {
  enter_lifted("town", {{"channel", {{"ch", 3}, {"n", 4}}},
                       {"tutorial", {{"active", true}, {"steps", Json::array({"map"})}}}});
  ASSERT_TRUE(mm->base_texture());
  EXPECT_TRUE(mm->channel_button()->visible());
  EXPECT_EQ(mm->channel_button()->text(), "Ch 3");
  EXPECT_EQ(mm->view()->cursor_shape(), engine::CursorShape::pointing_hand);
  // A press and release on the small map toggles however far the pointer went.
  const Vec2 m = view_mid();
  mouse(m, true);
  move(m + Vec2{30, 0}, {30, 0});
  mouse(m + Vec2{30, 0}, false);
  EXPECT_TRUE(mm->big);
  EXPECT_EQ(sent("tutorial_done"), (std::vector<Json>{{{"step", "map"}}})) << "the map step, once";
  world->hud->toggle_map();
  world->hud->toggle_map();
  EXPECT_EQ(sent("tutorial_done").size(), 1u);
  // On the large map at step 2 a 5 px drag pans and does not toggle; a 3 px wobble toggles.
  mm->zoom(2);
  const Vec2 m2 = view_mid();
  mouse(m2, true);
  move(m2 + Vec2{5, 0}, {5, 0});
  mouse(m2 + Vec2{5, 0}, false);
  EXPECT_TRUE(mm->big);
  mouse(m2, true);
  move(m2 + Vec2{3, 0}, {3, 0});
  mouse(m2 + Vec2{3, 0}, false);
  EXPECT_FALSE(mm->big);
  // The wheel zooms the small map.
  const int before = mm->zi();
  input.push_event(engine::InputEvent::mouse_wheel(0, 1, view_mid().x, view_mid().y));
  input.dispatch_pending();
  frames(1);
  EXPECT_EQ(mm->zi(), std::min(5, before + 1));
  // A missing channel record hides the button.
  enter("field");
  EXPECT_FALSE(mm->channel_button()->visible());
  EXPECT_EQ(mm->title_label()->text(), "THE FIELD");
}

TEST_F(MinimapTest, FogCoversInstancesAndLiftsRoundThePlayer) {
  enter("field", {{"meta", {{"id", "field"}, {"instance", true}}}});
  ASSERT_TRUE(mm->fog());
  const engine::Image& fog = *mm->fog_picture();
  EXPECT_TRUE(near_color(fog.get_pixel(0, 0), Color::hex("#05060a")));
  // The drawing uncovers the disc round the player's tile (100, 120 is tile 3, 3).
  EXPECT_TRUE(mm->_reveal({100, 120}));
  EXPECT_TRUE(mm->_seen({3 * 32, 3 * 32}));
  EXPECT_TRUE(mm->_seen({10 * 32, 3 * 32}));
  EXPECT_FALSE(mm->_seen({11 * 32, 3 * 32}));
  EXPECT_TRUE(mm->_seen({(3 + 4) * 32, (3 + 5) * 32})) << "16 + 25 <= 49";
  EXPECT_FALSE(mm->_seen({(3 + 5) * 32, (3 + 5) * 32}));
  EXPECT_FALSE(mm->_seen({-5, 10})) << "outside the map";
  EXPECT_FALSE(mm->_reveal({3 * 32 + 20, 3 * 32 + 5})) << "within one tile nothing more";
  EXPECT_TRUE(near_color(mm->fog_picture()->get_pixel(3 * 3, 3 * 3), mm->base_picture().get_pixel(9, 9)));
  // A homestead instance has none; entering the instance again starts dark.
  enter("farm", {{"meta", {{"id", "farm"}, {"instance", true}, {"plot", true}}}});
  EXPECT_FALSE(mm->fog());
  EXPECT_TRUE(mm->_seen({5000, 5000}));
  enter("field", {{"meta", {{"id", "field"}, {"instance", true}}}});
  ASSERT_TRUE(mm->fog());
  EXPECT_FALSE(mm->_seen({3 * 32, 3 * 32}));
}

TEST_F(MinimapTest, PackagedPicturesAreUsedOnlyWhenTheyFitTheMap) {
  // The build's picture of the town is 3 px a tile of a 48-tile-wide map.
  const auto pic = engine::files::read_file(std::string(NADREL_BINARY_DIR) + "/data/minimap/brightwater.webp");
  if (!pic) GTEST_SKIP() << "the build made no minimap pictures";
  const auto size = engine::Image::header_size(std::span(reinterpret_cast<const uint8_t*>(pic->data()), pic->size()));
  ASSERT_TRUE(size);
  const int tiles = int(size->first / 3);
  docs["wide"] = testing_world::map_doc(tiles, 20);
  testing_support::TempDir dir;
  engine::data_files::set_packaged_dir(dir.path());
  Minimap::_forget_index();
  const auto folder = dir.path() / "data" / "minimap";
  ASSERT_TRUE(engine::files::make_dirs(folder).ok);
  // No index yet: painted, and looked for again at the next entry.
  enter("wide");
  EXPECT_EQ(mm->base_picture().width(), tiles * Minimap::PX);
  EXPECT_TRUE(mm->torches().empty());
  ASSERT_TRUE(engine::files::write_atomic(folder / "pic.webp", *pic).ok);
  ASSERT_TRUE(engine::files::write_atomic(folder / "fake.webp", std::string("\x89PNG\r\n\x1a\nrest")).ok);
  const Json index{{"wide", {{"file", "pic.webp"}, {"torches", Json::array({Json::array({3, 6}), "bad"})}}},
                   {"field", {{"file", "pic.webp"}}},
                   {"town", {{"file", "fake.webp"}}},
                   {"house", {{"file", "../secret.webp"}}}};
  ASSERT_TRUE(engine::files::write_atomic(folder / "index.json", engine::json_dump(index)).ok);
  enter("wide", {{"area", "wide~1#4"}, {"map_url", "/maps/wide.json"}});
  EXPECT_EQ(mm->torches().size(), 1u) << "the packaged picture with its one good torch point";
  EXPECT_NEAR(mm->base_scale(), 32.0 / 3, 1e-9);
  // 30 tiles across do not divide the picture: painted; a PNG named .webp and a name leaving the
  // folder are painted too.
  for (const char* area : {"field", "town", "house"}) {
    enter(area);
    EXPECT_TRUE(mm->torches().empty()) << area;
    EXPECT_NEAR(mm->base_scale(), 32.0 / Minimap::PX, 1e-9) << area;
  }
  engine::data_files::set_packaged_dir({});
  Minimap::_forget_index();
}

TEST_F(MinimapTest, LargeMapTakesTheMapsProportions) {
  enter("field");
  mm->toggle();
  frames(2);
  const Vec2 v = mm->view()->get_size();
  EXPECT_FLOAT_EQ(v.x, std::min(546.0f, 0.72f * 1280 / std::max(0.01f, mm->scale().x) - 14));
  EXPECT_NEAR(v.y, v.x * 20 / 30, 0.5);
  mm->toggle();
  frames(2);
  EXPECT_EQ(mm->view()->get_size(), Vec2(196, 196));
}

}  // namespace
}  // namespace nadrel
