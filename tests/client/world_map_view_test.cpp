/*
 * Checks a map view from parsed JSON to built scene. The first tests parse a document and read
 * terrain straight from it, with no scene tree; the fixture tests start a build from an entry
 * whose URLs are answered out of `files`, then step frames until the returned future is ready.
 * Builds share one piece of outside state, the global `g_nmap`, so tests that care put a sentinel
 * texture there first and compare pointers afterwards. Views live in the tree and are freed with
 * queue_free plus a step.
 */
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "tests/client/world_map_fixture.h"

#include "engine/core/log.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/tile_map_layer.h"

#include <gtest/gtest.h>

namespace nadrel::test {
namespace {

using engine::Json;

// The top bit of a tile number, the horizontal flip flag of the Tiled map format. Or-ed in, it
// leaves the lower bits alone, so 337 | FLIP_H still means tile 337 but does not compare equal to
// a plain 337.
constexpr uint32_t FLIP_H = 0x80000000u;

// A bad size refuses the whole document, while bad layer data costs only the values concerned, so
// a damaged layer cannot keep a map from loading.
TEST(MapDocumentTest, ParsesSizesTilesetsAndBoundedData) {
  struct Case {
    const char* what;
    Json doc;
    bool ok;
  };
  // Sides from 1 to 4096 are accepted, and the limit holds for width and height alike. Text such
  // as "8" is not converted to a number.
  const Case cases[] = {
      {"not an object", Json::array({1, 2}), false},
      {"no size", Json::object(), false},
      {"zero wide", {{"width", 0}, {"height", 3}}, false},
      {"one tile", {{"width", 1}, {"height", 1}}, true},
      {"4096 a side", {{"width", 4096}, {"height", 1}}, true},
      {"4097 a side", {{"width", 2}, {"height", 4097}}, false},
      {"negative", {{"width", -5}, {"height", 3}}, false},
      {"text size", {{"width", "8"}, {"height", 3}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MapDocument::parse(c.doc).has_value(), c.ok) << c.what;

  // No tilesets: first gid 1, 32 columns. Short data fills what it has, long data is cut.
  auto doc = MapDocument::parse({{"width", 3},
                                 {"height", 2},
                                 {"layers",
                                  {tile_layer("short", {5, 6}), tile_layer("long", {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                                   {{"name", "bad"}, {"type", "tilelayer"}, {"data", {-1, 2.5, "7", 4294967296.0, 9}}},
                                   {{"name", "junk"}, {"type", "tilelayer"}, {"data", "AAAA"}}}}});
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->firstgid, 1);
  EXPECT_EQ(doc->columns, 32);
  ASSERT_EQ(doc->layers.size(), 4u);
  EXPECT_EQ(doc->layers[0].data, (std::vector<uint32_t>{5, 6}));
  // The map has 3 x 2 = 6 cells, so nine values are cut to six and later code cannot run past the
  // grid.
  EXPECT_EQ(doc->layers[1].data.size(), 6u);
  // A value that is no valid tile number becomes 0 instead of being dropped, so the 9 keeps index
  // 4 and its place on the map. 4294967296 is one more than a uint32_t can hold.
  EXPECT_EQ(doc->layers[2].data, (std::vector<uint32_t>{0, 0, 0, 0, 9}));
  // Data that is not an array leaves the layer in place but without tiles.
  EXPECT_TRUE(doc->layers[3].data.empty());

  auto with_set = MapDocument::parse({{"width", 1}, {"height", 1}, {"tilesets", {{{"firstgid", 3}, {"columns", 0}}}}});
  ASSERT_TRUE(with_set);
  // The first gid is kept although the column count beside it is replaced by the default.
  EXPECT_EQ(with_set->firstgid, 3);
  EXPECT_EQ(with_set->columns, 32);  // a zero column count would divide by zero
}

// The terrain grid of a 4 x 1 map from the layers given.
std::vector<std::string> grid_of(Json layers) {
  // Only `doc` is filled in: terrain_grid works on the parsed layers, so neither a build nor a
  // tile sheet is needed here.
  MapView view;
  view.doc = *MapDocument::parse({{"width", 4}, {"height", 1}, {"layers", std::move(layers)}});
  std::vector<std::string> out;
  for (TerrainKind k : view.terrain_grid()) out.emplace_back(terrain_name(k));
  return out;
}

// A cell's kind comes from the layer's name and its edge state from the tile number, with later
// layers laid over earlier ones.
TEST(MapTerrainTest, GridFollowsKindFillAndLayerOrder) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    Json layers;
    V grid;
  };
  // For Dirt_Brown, 101 is the full tile and gives "dirt", 102 gives "edge" and 0 gives "none".
  // Grass, water and holes have no edge state, so any tile of theirs counts. In the layering row a
  // 0 in Ice or Dirt_Tan does not erase the rock below, which gives rock, ice, dirt, rock.
  const Case cases[] = {
      {"nothing", Json::array(), {"none", "none", "none", "none"}},
      {"fill or edge", {tile_layer("Dirt_Brown", {101, 102, 0, 101})}, {"dirt", "edge", "none", "dirt"}},
      {"a flipped fill is an edge", {tile_layer("Sand", {337 | FLIP_H, 337, 0, 0})}, {"edge", "sand", "none", "none"}},
      {"grass counts whole", {tile_layer("Grass", {7, 7 | FLIP_H, 0, 1})}, {"grass", "grass", "none", "grass"}},
      {"water and holes count whole",
       {tile_layer("Grass", {1, 1, 1, 1}), tile_layer("Water", {0, 55, 0, 0}), tile_layer("Hole_Black", {0, 0, 9, 0})},
       {"grass", "water", "none", "grass"}},
      {"an invisible layer still counts", {tile_layer("Snow_1", {3, 0, 0, 0}, false)}, {"snow", "none", "none", "none"}},
      {"the later layer wins where it has a tile",
       {tile_layer("Rock_Dark", {113, 113, 113, 113}), tile_layer("Ice", {0, 5, 0, 0}),
        tile_layer("Dirt_Tan", {0, 0, 98, 0})},
       {"rock", "ice", "dirt", "rock"}},
      {"other names are not terrain", {tile_layer("Decor", {1, 1, 1, 1})}, {"none", "none", "none", "none"}},
  };
  for (const Case& c : cases) EXPECT_EQ(grid_of(c.layers), c.grid) << c.what;
}

TEST(MapTerrainTest, KindMaskMarksTheKindAndIsNullWithoutIt) {
  MapView view;
  view.doc = *MapDocument::parse({{"width", 2},
                                  {"height", 2},
                                  {"layers", {tile_layer("Grass", {1, 0, 1, 1}), tile_layer("Water", {0, 0, 0, 4})}}});
  // The fourth cell has grass too, but the water layer above takes it, so the grass mask is 0
  // there. The bytes run row by row, 255 for the kind and 0 elsewhere.
  EXPECT_EQ(view.kind_mask_bytes("grass"), (std::vector<uint8_t>{255, 0, 255, 0}));
  auto water = view.kind_mask("water");
  ASSERT_TRUE(water);
  // The mask has one pixel per tile, not per screen pixel.
  EXPECT_EQ(water->width(), 2);
  EXPECT_EQ(water->height(), 2);
  EXPECT_EQ(view.kind_mask("snow"), nullptr);
  EXPECT_TRUE(view.kind_mask_bytes("snow").empty());
  // `water` still holds the first picture, so its address cannot be reused and unequal pointers do
  // prove a second object.
  EXPECT_NE(view.kind_mask("water"), water);  // a new picture every call
}

using MapBuildTest = MapFixture;

TEST_F(MapBuildTest, TileCellsShowTheirSheetTilesUnflipped) {
  // Second tileset entries are ignored; gids below firstgid stay empty.
  Json doc = document(4, 2,
                      {tile_layer("Grass", {1, 2, 3, 4, 5 | FLIP_H, 6 | 0x40000000u, 1, 0}),
                       tile_layer("Hidden", {1, 1, 1, 1, 1, 1, 1, 1}, false)},
                      {{{"firstgid", 2}, {"columns", 4}}, {{"firstgid", 100}}});
  // The tile id is gid - firstgid, and its place on the sheet is (id % columns, id / columns).
  // With firstgid 2 and 4 columns, gid 6 is id 4 and lands at (0, 1). The flip bits have to be
  // masked off before this sum.
  MapView* view = make_view();
  ASSERT_EQ(build(view, entry(doc)), true);
  ASSERT_EQ(view->tile_layers.size(), 1u);  // the invisible layer is not drawn
  engine::TileMapLayer* tl = view->tile_layers[0].get();
  ASSERT_TRUE(tl);
  EXPECT_EQ(tl->name(), "Grass");
  EXPECT_EQ(tl->z_index(), 0);
  using Cell = engine::TileMapLayer::Cell;
  EXPECT_TRUE(tl->cell(0, 0).empty());          // gid 1 < firstgid 2
  EXPECT_EQ(tl->cell(1, 0), (Cell{0, 0}));      // gid 2: id 0
  EXPECT_EQ(tl->cell(3, 0), (Cell{2, 0}));
  EXPECT_EQ(tl->cell(0, 1), (Cell{3, 0}));      // flipped: drawn as its plain tile
  EXPECT_EQ(tl->cell(1, 1), (Cell{0, 1}));      // id 4 wraps to the next row of 4
  EXPECT_TRUE(tl->cell(3, 1).empty());
  // Sheet tiles are 32 px wide at a pitch of 34, each with a 1 px border, so column 3 starts at 1
  // + 3 * 34 = 103.
  EXPECT_EQ(tl->tile_rect(3, 0), engine::Rect2(1 + 3 * 34, 1, 32, 32));

  // Without tilesets: first gid 1 and 32 columns.
  MapView* plain = make_view();
  ASSERT_EQ(build(plain, entry(document(2, 1, {tile_layer("Grass", {1, 34})}))), true);
  engine::TileMapLayer* pl = plain->tile_layers[0].get();
  EXPECT_EQ(pl->cell(0, 0), (Cell{0, 0}));
  // Gid 34 is id 33, which with 32 columns is column 1 of row 1.
  EXPECT_EQ(pl->cell(1, 0), (Cell{1, 1}));
  EXPECT_EQ(plain->size_px, engine::Vec2(64, 32));
}

TEST_F(MapBuildTest, LayersAreFilledOneFramePerLayer) {
  Json doc = document(2, 1,
                      {tile_layer("A", {1, 1}), tile_layer("B", {1, 1}), tile_layer("C", {1, 1}), tile_layer("D", {1, 1})});
  MapView* view = make_view();
  // The build is started directly instead of through the fixture's helper, so that the layers can
  // be counted after each frame.
  auto f = view->build(entry(doc));
  std::vector<std::size_t> seen;
  // The limit of 60 frames turns a build that hangs into a failed assertion.
  for (int i = 0; i < 60 && !f.ready(); ++i) {
    step();
    seen.push_back(view->tile_layers.size());
  }
  ASSERT_TRUE(f.ready());
  EXPECT_TRUE(f.value());
  // The sheet's arrival and the first frame wait can fall in one frame; after that one layer a frame.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i], std::max<std::size_t>(2, seen[i - 1] + 1));
  EXPECT_EQ(view->tile_layers.size(), 4u);
}

TEST_F(MapBuildTest, OutcomesOfMissingAndMalformedAssets) {
  auto& g = engine::ShaderGlobals::instance();
  // No build installs this texture itself, so finding it in the global afterwards proves that the
  // global was left alone.
  auto sentinel = engine::Texture::blank(2, 2);
  // The map is kept as text, not Json, so that rows can serve something that does not parse. Every
  // row sets `result`, which lets the loop dereference it.
  struct Case {
    const char* what;
    std::string doc_text;   // served as /map.json
    bool serve_index;
    bool serve_atlas;
    std::optional<bool> result;
  };
  const std::string good = engine::json_dump(
      document(2, 2, {tile_layer("Grass", {1, 1, 1, 1}), object_group("signs", {map_object("Inn", 10, 10)})}));
  const Case cases[] = {
      {"everything", good, true, true, true},
      {"no atlas: built, no props", good, true, false, true},
      {"document not an object", "[1, 2, 3]", true, true, false},
      {"document not JSON", "<html>", true, true, false},
      {"no prop index", good, false, true, false},
      {"map too large", engine::json_dump(document(5000, 2, Json::array())), true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows erase files, so the set is emptied and filled again before each one; otherwise a
    // missing asset would carry over into the next row.
    files.clear();
    SetUp();  // fresh tree and assets
    files["/map.json"] = c.doc_text;
    if (!c.serve_index) files.erase("/props.json");
    if (!c.serve_atlas) files.erase("/atlas.png");
    // Set again for every row, since a successful build replaces it.
    g.set("g_nmap", sentinel);
    MapView* view = make_view();
    Json d = {{"map_url", "/map.json"}, {"props_url", "/props.json"}, {"props_img", "/atlas.png"},
              {"tiles_img", "/sheet.png"}, {"extras", {{"props", {map_object("crate", 0, 0)}}}}};
    EXPECT_EQ(build(view, d), c.result);
    const auto* nmap = std::get_if<std::shared_ptr<engine::Texture>>(g.get("g_nmap"));
    ASSERT_TRUE(nmap);
    if (*c.result) {
      // A good map without a normal map of its own installs the flat one.
      EXPECT_EQ(*nmap, Relief::flat_normals());
      EXPECT_EQ(view->tile_layers.size(), 1u);
      EXPECT_EQ(view->sign_nodes.size(), 1u);
      // Losing the atlas costs the props only; the tiles and the sign are still there.
      EXPECT_EQ(view->all_props.size(), c.serve_atlas ? 1u : 0u);
    } else {
      EXPECT_EQ(*nmap, sentinel);  // a failed map changes no global
      EXPECT_EQ(view->ground, nullptr);
      EXPECT_EQ(view->tile_layers.size(), 0u);
    }
    TearDown();
  }
}

TEST_F(MapBuildTest, TheMapsNormalMapIsInstalledUnlessTheViewWasDiscarded) {
  auto& g = engine::ShaderGlobals::instance();
  Json doc = document(1, 1, Json::array());
  MapView* view = make_view();
  ASSERT_EQ(build(view, entry(doc, {{"props_nimg", "/atlas_n.png"}})), true);
  const auto* nmap = std::get_if<std::shared_ptr<engine::Texture>>(g.get("g_nmap"));
  ASSERT_TRUE(nmap && *nmap);
  EXPECT_EQ((*nmap)->width(), 128);

  // A second entry: the view is freed while its normal map is still on the way.
  auto sentinel = engine::Texture::blank(2, 2);
  g.set("g_nmap", sentinel);
  // The same picture under a second URL, so that holding the request back affects this view alone.
  files["/atlas_n2.png"] = files["/atlas_n.png"];
  held.insert("/atlas_n2.png");
  MapView* second = make_view();
  auto f = second->build(entry(doc, {{"props_nimg", "/atlas_n2.png"}}));
  for (int i = 0; i < 10; ++i) step();
  // Ten frames are enough for the other assets, so the build is now waiting for the held normal
  // map.
  ASSERT_FALSE(f.ready());
  // queue_free takes effect during the next step, which must come before the late answer for the
  // view to be gone when it arrives.
  second->queue_free();
  step();
  for (auto& call : http.calls_to("/atlas_n2.png"))
    call->answer(testing_support::http_reply(200, {}, files["/atlas_n2.png"]));
  for (int i = 0; i < 5; ++i) step();
  EXPECT_TRUE(f.failed());  // the build ended with its view
  nmap = std::get_if<std::shared_ptr<engine::Texture>>(g.get("g_nmap"));
  ASSERT_TRUE(nmap);
  EXPECT_EQ(*nmap, sentinel);
}

TEST_F(MapBuildTest, LightsTakeDefaultsAndSkipShortEntries) {
  // Of eight entries five are kept: an entry needs three leading numbers, which rules out {5, 6},
  // {7, "8", 9} and "junk". The kept ones close up, so the beacon is index 2 and the bad colour
  // index 3.
  Json meta = {{"id", "town"},
               {"lights",
                {{10, 20, 30},
                 {1, 2, 3, 0x3366ff, "bonfire"},
                 {5, 6},
                 {7, "8", 9},
                 "junk",
                 {4, 5, 6, 7, "beacon"},
                 {1, 1, 1, "not a colour", 42},
                 {3, 3, 3, 0, ""}}}};
  MapView* view = make_view();
  ASSERT_EQ(build(view, entry(document(1, 1, Json::array()), {{"meta", meta}})), true);
  ASSERT_EQ(view->light_list.size(), 5u);
  EXPECT_EQ(view->light_list[4].kind, "fire") << "an empty kind is the plain fire";
  const MapLight& a = view->light_list[0];
  EXPECT_EQ(a.x, 10);
  EXPECT_EQ(a.y, 20);
  EXPECT_EQ(a.r, 30);
  EXPECT_EQ(a.col, engine::Color::from_rgba8(0xff, 0xa8, 0x50));
  EXPECT_EQ(a.kind, "fire");
  // The seed differs from light to light, so only its range, 0 up to but not including 100, can be
  // checked.
  EXPECT_GE(a.seed, 0.0);
  EXPECT_LT(a.seed, 100.0);
  EXPECT_EQ(view->light_list[1].col, engine::Color::from_rgba8(0x33, 0x66, 0xff));
  EXPECT_EQ(view->light_list[3].kind, "fire");
  ASSERT_EQ(view->bonfires().size(), 1u);
  EXPECT_EQ(view->bonfires()[0].x, 1);
  ASSERT_EQ(view->beacons().size(), 1u);
  // Colours are packed as 0xRRGGBB, so a plain 7 is almost black with blue 7.
  EXPECT_EQ(view->beacons()[0].col, engine::Color::from_rgba8(0, 0, 7));
  EXPECT_EQ(view->meta.id_text(), "town");
}

TEST_F(MapBuildTest, MissingSheetLeavesNoTilesButTheGridStillWorks) {
  files.erase("/sheet.png");
  MapView* view = make_view();
  ASSERT_EQ(build(view, entry(document(2, 1, {tile_layer("Rock_Dark", {113, 5})}),
                              {{"tiles_nimg", "/atlas_n.png"}})),
            true);
  // A missing sheet is not a failed build: the result is true, with nothing drawn.
  EXPECT_TRUE(view->tile_layers.empty());
  EXPECT_FALSE(view->relief_quad);
  // The grid is worked out from tile numbers alone, 113 being the full rock tile and 5 an edge.
  EXPECT_EQ(view->terrain_grid(), (std::vector<TerrainKind>{TerrainKind::rock, TerrainKind::edge}));
}

TEST_F(MapBuildTest, ReliefQuadOnlyWithATileNormalMapOutdoorsAndOffGrass) {
  struct Case {
    const char* what;
    Json layers;
    bool nimg;
    bool interior;
    bool quad;
  };
  // Each row after the first changes one condition, so a failure points at the rule that broke.
  const Case cases[] = {
      {"rock with normals", {tile_layer("Rock_Dark", {113, 113})}, true, false, true},
      {"no normal map", {tile_layer("Rock_Dark", {113, 113})}, false, false, false},
      {"interior", {tile_layer("Rock_Dark", {113, 113})}, true, true, false},
      {"only grass", {tile_layer("Grass", {1, 1})}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json extra = {{"meta", {{"interior", c.interior}}}};
    if (c.nimg) extra["tiles_nimg"] = "/atlas_n.png";
    MapView* view = make_view();
    ASSERT_EQ(build(view, entry(document(2, 1, c.layers), extra)), true);
    EXPECT_EQ(bool(view->relief_quad), c.quad);
    // The tile layers get their material from the normal map alone, so the interior and grass rows
    // have it as well, though no quad.
    if (c.nimg && !view->tile_layers.empty()) EXPECT_TRUE(view->tile_layers[0]->material());
    if (auto* q = view->relief_quad.get()) {
      EXPECT_EQ(q->get_parent(), view->ground);
      // One above the tile layers, which sit at z 0.
      EXPECT_EQ(q->z_index(), 1);
    }
    view->queue_free();
    step();
  }
}

TEST_F(MapBuildTest, AFailedBuildNamesTheAssetInTheLog) {
  std::vector<std::string> lines;
  // The sink holds a reference to `lines`, so it must be removed before this function returns.
  engine::LogSinkId sink = engine::add_log_sink(
      [&](engine::LogKind, const std::string& text, const engine::SourceLocation&) { lines.push_back(text); });
  // Served but cut off, so it fails in parsing, while /no_props.json fails because it is not
  // served. One build thus covers both kinds of failure, and the first must not hide the second in
  // the log.
  files["/broken.json"] = "{\"width\": ";
  MapView* view = make_view();
  Json d = {{"map_url", "/broken.json"}, {"props_url", "/no_props.json"}, {"props_img", "/atlas.png"}};
  EXPECT_EQ(build(view, d), false);
  engine::remove_log_sink(sink);
  auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("/broken.json")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("/no_props.json")) << ::testing::PrintToString(lines);
  // built() means the build has ended, not that it succeeded.
  EXPECT_TRUE(view->built());
}

}  // namespace
}  // namespace nadrel::test
