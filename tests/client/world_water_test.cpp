// Water and lava: the index base, index parsing, the chunks' view test and clock, and the masks
// the water tool makes.
#include "client/world/map/water.h"
#include "client/world/map/water_masks.h"

#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nadrel::test {
namespace {

using engine::Json;
using engine::Rect2;

TEST(WaterTest, TheBaseOfAnAreaIdAndWhatMayNameAFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"misty_hollow", "misty_hollow"}, {"misty_hollow#2", "misty_hollow"}, {"misty_hollow~b", "misty_hollow"},
      {"vadudadoz#2~b", "vadudadoz"},   {"deep~x#y", "deep"},               {"", ""},
      {"#2", ""},
  };
  for (auto [area, base] : cases) EXPECT_EQ(Water::base_of(area), base) << area;
  for (const char* ok : {"town", "deep_d3", "a-b_C9"}) EXPECT_TRUE(Water::safe_base(ok)) << ok;
  for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "c:x", "a.b", "a b"}) EXPECT_FALSE(Water::safe_base(bad)) << bad;
  for (const char* ok : {"pond_0_0.png", "a.png", "x"}) EXPECT_TRUE(Water::safe_file(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../a.png", "a/b.png", "/abs.png", "c:a.png", "a\\b.png"})
    EXPECT_FALSE(Water::safe_file(bad)) << bad;
}

TEST(WaterTest, IndexParsingKeepsGoodChunksOnly) {
  std::string why;
  EXPECT_FALSE(Water::parse_index(Json::array(), &why));
  EXPECT_FALSE(Water::parse_index(Json{{"chunk", Json::array()}}, &why));
  EXPECT_FALSE(Water::parse_index(Json{{"chunks", 3}}, &why));
  const Json good = {{"file", "a.png"}, {"layer", "Water"}, {"x", 0}, {"y", 32}, {"w", 64}, {"h", 32}, {"k", 4}};
  auto with = [&](const char* key, Json v) {
    Json e = good;
    e[key] = std::move(v);
    return e;
  };
  const Json doc = {{"chunks",
                     {good, with("file", "../x.png"), with("file", "a/b.png"), with("file", 4), with("w", 0),
                      with("h", -1), with("k", "4"), with("x", nullptr), with("w", std::numeric_limits<double>::infinity()), with("layer", "Mud"),
                      "not an entry"}}};
  const auto chunks = Water::parse_index(doc, &why);
  ASSERT_TRUE(chunks);
  ASSERT_EQ(chunks->size(), 2u);
  EXPECT_EQ((*chunks)[0].file, "a.png");
  EXPECT_EQ((*chunks)[0].y, 32);
  EXPECT_EQ((*chunks)[1].layer, "Mud");
  // A layer it does not know is drawn as clear water.
  EXPECT_EQ(&Water::liquid("Mud"), &Water::liquid("Water"));
  EXPECT_EQ(Water::liquid("Water_Green").clear, 0.0f);
  EXPECT_NE(&Water::liquid("Water_Purple"), &Water::liquid("Water"));
}

class WaterSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::data_files::set_packaged_dir(dir.path());
    ASSERT_TRUE(engine::files::make_dirs(dir.path() / "data" / "water").ok);
  }
  void TearDown() override { engine::data_files::set_packaged_dir({}); }
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(engine::files::write_atomic(dir.path() / "data" / "water" / name, text).ok);
  }
  void mask(const std::string& name) {
    auto img = engine::Image::from_rgba(2, 2, std::vector<uint8_t>(16, 255));
    ASSERT_TRUE(img->save_png((dir.path() / "data" / "water" / name).string()));
  }
  testing_support::TempDir dir;
};

TEST_F(WaterSetupTest, ChunksShowNearTheViewAndTheirClockWraps) {
  mask("m.png");
  const Json chunk = {{"file", "m.png"}, {"layer", "Lava"}, {"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}, {"k", 50}};
  Json far = chunk;
  far["file"] = "missing.png";
  Json water = chunk;
  water["layer"] = "Water";
  water["x"] = 300;
  write("pond.json", engine::json_dump(Json{{"chunks", {chunk, far, water}}}));

  Water w;
  w.setup("pond#3~b");  // a suffixed id reads its base's index
  ASSERT_EQ(w.quads.size(), 2u);  // the chunk without its mask is skipped
  EXPECT_TRUE(w.quads[0].lava);
  EXPECT_FALSE(w.quads[1].lava);
  EXPECT_EQ(w.quads[1].bounds, (Rect2{300, 0, 100, 100}));

  // Without a view every chunk is drawn.
  w.tick(0.5, std::nullopt);
  EXPECT_TRUE(w.quads[0].rect->visible() && w.quads[1].rect->visible());
  // The view ends 60 px before the lava chunk: still drawn; 70 px: hidden, its time stands still.
  w.tick(0.5, Rect2{160, 0, 500, 100});
  EXPECT_TRUE(w.quads[0].rect->visible());
  auto t_of = [](const Water::Quad& q) { return std::get<float>(*q.material->param("uT")); };
  EXPECT_FLOAT_EQ(t_of(w.quads[0]), 1.0f);
  w.tick(0.5, Rect2{170, 0, 500, 100});
  EXPECT_FALSE(w.quads[0].rect->visible());
  EXPECT_FLOAT_EQ(t_of(w.quads[0]), 1.0f);
  EXPECT_FLOAT_EQ(t_of(w.quads[1]), 1.5f);
  // At 3,600 s of layer time the animations start again.
  w.tick(3600.0 - 1.5 + 0.25, std::nullopt);
  EXPECT_NEAR(w.time(), 0.25, 1e-6);
  EXPECT_NEAR(t_of(w.quads[0]), 0.25f, 1e-4);
}

TEST_F(WaterSetupTest, NoIndexOrABadOneMeansNoLiquids) {
  mask("m.png");
  const Json chunk = {{"file", "m.png"}, {"layer", "Water"}, {"x", 0}, {"y", 0}, {"w", 8}, {"h", 8}, {"k", 4}};
  write("list.json", engine::json_dump(Json::array({chunk})));
  write("nochunks.json", engine::json_dump(Json{{"list", {chunk}}}));
  write("broken.json", "{\"chunks\": [");
  write("ok.json", engine::json_dump(Json{{"chunks", {chunk}}}));
  for (const char* area : {"nowhere", "list", "nochunks", "broken", "../water/ok", "ok/..", "o.k", ""}) {
    Water w;
    w.setup(area);
    EXPECT_TRUE(w.quads.empty()) << area;
  }
  Water w;
  w.setup("ok");
  EXPECT_EQ(w.quads.size(), 1u);
}

// A 4 x 3 tile pond in a 6 x 5 tile map: tiles (1..4, 1..3) are water.
TEST(WaterMasksTest, APondsLiquidDepthAndShore) {
  MapDocument doc;
  doc.width = 6, doc.height = 5;
  MapLayer pond{"Water", "tilelayer", std::vector<uint32_t>(30, 0), true, {}};
  for (int y = 1; y <= 3; ++y)
    for (int x = 1; x <= 4; ++x) pond.data[std::size_t(y * 6 + x)] = 7;
  doc.layers = {MapLayer{"Ground", "tilelayer", std::vector<uint32_t>(30, 1), true, {}}, pond,
                MapLayer{"Lava", "tilelayer", std::vector<uint32_t>(30, 0), true, {}}};
  const auto chunks = water_masks::chunks_of(doc, "pondmap");
  ASSERT_EQ(chunks.size(), 1u);  // the empty lava layer makes none
  const auto& c = chunks[0];
  EXPECT_EQ(c.file, "pondmap_Water_0_0.png");
  EXPECT_EQ((Rect2{float(c.x), float(c.y), float(c.w), float(c.h)}), (Rect2{0, 0, 192, 160}));
  ASSERT_EQ(c.mask.width(), 48);
  ASSERT_EQ(c.mask.height(), 40);
  auto px = [&](int mx, int my) { return c.mask.get_pixel(mx, my); };
  auto r = [](engine::Color v) { return int(std::lround(v.r * 255)); };
  auto g = [](engine::Color v) { return int(std::lround(v.g * 255)); };
  auto b = [](engine::Color v) { return int(std::lround(v.b * 255)); };
  // The first water pixel (map 32..36): liquid, 2 px from the shore.
  EXPECT_EQ(r(px(8, 8)), 255);
  EXPECT_EQ(g(px(8, 8)), int(std::lround(2.0 / 96 * 255)));
  EXPECT_EQ(b(px(8, 8)), 0);
  // The pond's middle row is 48 px from land above and below: depth 46 px.
  EXPECT_EQ(g(px(20, 19)), int(std::lround(46.0 / 96 * 255)));
  // The dry pixel just outside is the shore band; two pixels out (6 px) too, three (10 px) not.
  EXPECT_EQ(r(px(7, 8)), 0);
  EXPECT_EQ(b(px(7, 8)), 255);
  EXPECT_EQ(b(px(6, 8)), 255);
  EXPECT_EQ(b(px(5, 8)), 0);
  EXPECT_EQ(b(px(0, 0)), 0);
  // The index lists it with its scale; a second run gives the same bytes.
  const Json index = water_masks::index_of(chunks);
  EXPECT_EQ(index["chunks"][0]["k"], water_masks::K);
  EXPECT_EQ(index["chunks"][0]["layer"], "Water");
  const auto again = water_masks::chunks_of(doc, "pondmap");
  EXPECT_EQ(again[0].mask.pixels(), c.mask.pixels());
  // With the tile sheet, a tile's transparent pixels are dry: tile 7 (gid 7, the sheet's second
  // tile with first gid 6) is opaque only on its right half.
  water_masks::Sheet sheet{*engine::Image::from_rgba(64, 32, std::vector<uint8_t>(64 * 32 * 4, 0)), 6, 2, 0, 0};
  for (int y = 0; y < 32; ++y)
    for (int x = 48; x < 64; ++x) sheet.image.set_pixel(x, y, engine::Color::white());
  const auto shaped = water_masks::chunks_of(doc, "pondmap", &sheet);
  ASSERT_EQ(shaped.size(), 1u);
  EXPECT_EQ(r(shaped[0].mask.get_pixel(8, 8)), 0);    // the left half of the pond's first tile
  EXPECT_EQ(b(shaped[0].mask.get_pixel(11, 8)), 255);  // the shore band now runs down its middle
  EXPECT_EQ(r(shaped[0].mask.get_pixel(12, 8)), 255);
  // The index the client reads takes it whole.
  ASSERT_TRUE(Water::parse_index(index));
  EXPECT_EQ(Water::parse_index(index)->size(), 1u);
}

}  // namespace
}  // namespace nadrel::test
