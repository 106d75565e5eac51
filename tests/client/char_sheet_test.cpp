/*
 * Checks the character sheet code at two levels. Plain tests call its static helpers with small
 * hand-made pictures, in which a colour tells which pixel, frame or layer reached the output, so
 * an exact colour at a cell's edge also proves the placement. Fixture tests then run the
 * asynchronous builds, with part images answered by a scripted transport, and compare request
 * counts, build counts and texture pointers to tell a shared or kept result from a new one. Those
 * tests take their futures first and wait afterwards, because requests must overlap for sharing to
 * show.
 */
#include "client/world/entities/char_sheet.h"

#include "client/net/api.h"
#include "tests/client/char_parts_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Color;
using engine::Image;
using engine::Json;

// A picture whose every pixel names its own position: red = x, green = y (both below 256).
Image coordinate_picture(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.set_pixel(x, y, Color::from_rgba8(x % 256, y % 256, 7, 255));
  return img;
}

// A strip of `frames` square frames of side f, each frame filled with its own opaque colour.
std::shared_ptr<const Image> strip(int f, int frames, int tag) {
  // Red names the strip and green the frame, so frame 3 of the strip tagged 22 is (22, 30, 200).
  // Green grows by 10 a frame and would pass 255 beyond 26 frames.
  auto img = std::make_shared<Image>(f * frames, f);
  for (int k = 0; k < frames; ++k)
    img->fill_rect(engine::Rect2i{k * f, 0, f, f}, Color::from_rgba8(tag, 10 * k, 200, 255));
  return img;
}

uint32_t rgba(const Image& img, int x, int y) { return img.get_rgba8(x, y); }
// Packs a wanted colour into the same 32-bit form that rgba() reads back. Alpha defaults to
// opaque, so an expected 0u elsewhere means a pixel nothing was drawn on.
uint32_t colour(int r, int g, int b, int a = 255) { return Color::from_rgba8(r, g, b, a).to_rgba8(); }

TEST(CharSheetLook, KeysGearTownAndAttackTables) {
  // A key has eleven slots joined by dots, with a dash for an empty one. Body is the first slot
  // and hair the seventh, hence five dashes between them and four after.
  const std::string dashes5 = "-.-.-.-.-";
  EXPECT_EQ(CharSheet::look_key(Json{{"body", "male"}, {"hair", "bob"}}), "lpc_male." + dashes5 + ".bob.-.-.-.-");
  // Glow and aura stay out of the key, so looks that differ only in those share one walking sheet.
  EXPECT_EQ(CharSheet::look_key(Json{{"body", "male"}, {"hair", "bob"}, {"gw", {{"w", {9, "epic"}}}}, {"aura", "holy"}}),
            CharSheet::look_key(Json{{"body", "male"}, {"hair", "bob"}}));
  // A look that is no object, an empty string and a null part all count as nothing worn.
  EXPECT_EQ(CharSheet::look_key(Json::array()), "lpc_-.-.-.-.-.-.-.-.-.-.-");
  EXPECT_EQ(CharSheet::look_key(Json{{"body", ""}, {"head", nullptr}}), "lpc_-.-.-.-.-.-.-.-.-.-.-");

  const Json look{{"body", "male"}, {"hair", "bob"}, {"gw", {{"a", {8, "common"}}}}};
  // A null in the gear takes the part away, here the hair, while the gear's gw neither replaces
  // nor removes the one the look already has. Other entries are added or overwrite.
  const Json geared = CharSheet::with_gear(look, Json{{"torso", "robe_blue"}, {"hair", nullptr}, {"gw", {}}, {"aura", "holy"}});
  EXPECT_EQ(geared, (Json{{"body", "male"}, {"gw", {{"a", {8, "common"}}}}, {"torso", "robe_blue"}, {"aura", "holy"}}));
  // A base that is no object counts as an empty look, and gear that is no object changes nothing.
  EXPECT_EQ(CharSheet::with_gear(Json("nope"), Json{{"body", "female"}, {"gw", {}}}), (Json{{"body", "female"}}));
  EXPECT_EQ(CharSheet::with_gear(look, Json(3)), look);

  const Json armed{{"body", "male"}, {"weapon", "sword"}, {"back", "quiver"}};
  // In town the weapon moves to the back and displaces the quiver. The weapon key stays with a
  // null value, so a comparison with a look lacking the key would fail.
  EXPECT_EQ(CharSheet::town_look(armed, true), (Json{{"body", "male"}, {"weapon", nullptr}, {"back", "sword"}}));
  EXPECT_EQ(CharSheet::town_look(armed, false), armed);
  // With an empty weapon there is nothing to move: the value stays an empty string and no back
  // entry appears.
  EXPECT_EQ(CharSheet::town_look(Json{{"body", "male"}, {"weapon", ""}}, true), (Json{{"body", "male"}, {"weapon", ""}}));

  struct Case {
    Json look;
    const char* kind;
    const char* want;
  };
  // The weapon can outrank the requested kind: a bow shoots even for a cast, and a wand casts even
  // for melee. A longsword follows the kind, and an empty look falls back to the slash.
  const std::vector<Case> cases = {
      {Json{{"weapon", "bow_great"}}, "cast", "shoot"}, {Json{{"weapon", "bow_great"}}, "melee", "shoot"},
      {Json{{"weapon", "longsword"}}, "cast", "spellcast"}, {Json{{"weapon", "longsword"}}, "spell", "spellcast"},
      {Json{{"weapon", "longsword"}}, "melee", "slash"}, {Json::object(), "melee", "slash"},
      {Json{{"weapon", "hoe"}}, "gather", "thrust"}, {Json{{"weapon", "wand"}}, "melee", "spellcast"},
  };
  for (const auto& c : cases) EXPECT_EQ(CharSheet::attack_anim_for(c.look, c.kind), c.want) << c.look.dump() << c.kind;

  EXPECT_EQ(CharSheet::dir_row("north"), 0);
  EXPECT_EQ(CharSheet::dir_row("west"), 1);
  EXPECT_EQ(CharSheet::dir_row("east"), 3);
  // Unknown and empty directions fall back to row 2, the south row of the sheet.
  EXPECT_EQ(CharSheet::dir_row("up"), 2);
  EXPECT_EQ(CharSheet::dir_row(""), 2);
}

TEST(CharSheetLook, PartValuesStayInsideTheirPathSegment) {
  EXPECT_EQ(CharSheet::layer_url("south", "hair", "bob"), "/static/avatars/anim/south/hair_bob.png?v=3");
  EXPECT_EQ(CharSheet::attack_url("weapon", "bow_great"), "/static/avatars/anim/attack/weapon_bow_great.png?v=2");
  // Slashes, the question mark and the equals sign are percent-encoded while dots stay as they
  // are. Without slashes the dots cannot climb out of the folder, and the only query left is the
  // version.
  EXPECT_EQ(CharSheet::layer_url("north", "body", "../../../api/me?x=1"),
            "/static/avatars/anim/north/body_..%2F..%2F..%2Fapi%2Fme%3Fx%3D1.png?v=3");
  EXPECT_EQ(CharSheet::attack_url("hat", "a/b#c d"), "/static/avatars/anim/attack/hat_a%2Fb%23c%20d.png?v=2");
}

TEST(CharSheetNative, ExactPixelMap) {
  const Image src = coordinate_picture(9, 6);
  const Image out = CharSheet::_native(src);
  ASSERT_EQ(out.width(), 6);
  ASSERT_EQ(out.height(), 4);
  const int want_col[6] = {0, 2, 3, 5, 6, 8};
  // The wanted positions equal floor((i + 0.5) * 1.5): output column 3 gives 5.25 and reads source
  // column 5. Source columns 1, 4 and 7 are skipped, as are rows 1 and 4.
  const int want_row[4] = {0, 2, 3, 5};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(rgba(out, x, y), colour(want_col[x], want_row[y], 7)) << x << "," << y;

  // Rounding of odd sizes and the clamp at the last column: 10 wide gives 7, column 6 reads 9.
  const Image odd = CharSheet::_native(coordinate_picture(10, 4));
  EXPECT_EQ(odd.width(), 7);
  EXPECT_EQ(odd.height(), 3);
  EXPECT_EQ(rgba(odd, 6, 2), colour(9, 3, 7));

  // It undoes a one-and-a-half-times nearest-neighbour enlargement exactly.
  const Image native = coordinate_picture(64, 64);
  // Dividing by 1.5 and cutting gives native pixels 0, 0, 1, 2, 2, 3 for big pixels 0 to 5.
  // Reading big pixels 0, 2, 3 and 5 therefore meets each native pixel exactly once.
  Image big(96, 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) big.set_pixel(x, y, native.get_pixel(int(x / 1.5), int(y / 1.5)));
  EXPECT_EQ(CharSheet::_native(big).pixels(), native.pixels());
}

TEST(CharSheetCompose, FramePlacementInTheCells) {
  std::array<std::vector<std::shared_ptr<const Image>>, 4> rows;
  // Layers are drawn in list order, so the later strip covers the earlier one where it has frames.
  // Frames 0 to 4 show tag 22, and 5 to 8, which the short strip lacks, still show tag 11.
  rows[1] = {strip(64, 9, 11), strip(64, 5, 22)};  // a full strip under a 5-frame one
  rows[2] = {strip(96, 9, 33)};
  const Image sheet = CharSheet::compose_sheet(rows);
  ASSERT_EQ(sheet.width(), 864);
  ASSERT_EQ(sheet.height(), 384);
  for (int k = 0; k < 9; ++k) {
    const int tag = k < 5 ? 22 : 11;
    // A 64-pixel frame is centred in its 96-pixel cell: (96 - 64) / 2 = 16, so it covers 16 to 79.
    // The checks take both inner corners and the first clear pixel on each side.
    EXPECT_EQ(rgba(sheet, 96 * k + 16, 96 + 16), colour(tag, 10 * k, 200)) << k;
    EXPECT_EQ(rgba(sheet, 96 * k + 79, 96 + 79), colour(tag, 10 * k, 200)) << k;
    EXPECT_EQ(rgba(sheet, 96 * k + 15, 96 + 40), 0u) << "64 frames sit 16 in: " << k;
    EXPECT_EQ(rgba(sheet, 96 * k + 80, 96 + 40), 0u) << k;
    EXPECT_EQ(rgba(sheet, 96 * k, 192), colour(33, 10 * k, 200)) << "96 frames sit at 0: " << k;
    EXPECT_EQ(rgba(sheet, 96 * k + 95, 287), colour(33, 10 * k, 200)) << k;
  }
  EXPECT_EQ(rgba(sheet, 48, 48), 0u);   // north: nothing drawn
  EXPECT_EQ(rgba(sheet, 48, 336), 0u);  // east
}

TEST(CharSheetCompose, AFrameLargerThanItsCellIsClippedToTheCell) {
  // 128-pixel frames whose four edges carry other colours than their middle: the cell shows the
  // middle 96 pixels of its own frame and nothing reaches the neighbouring cells.
  auto big = std::make_shared<Image>(128 * 9, 128);
  for (int k = 0; k < 9; ++k) {
    // The red border is 16 pixels wide, exactly what centring cuts off: (128 - 96) / 2 = 16. Red
    // in any checked corner would mean the crop had shifted.
    big->fill_rect(engine::Rect2i{128 * k, 0, 128, 128}, Color::from_rgba8(250, 0, 0, 255));
    big->fill_rect(engine::Rect2i{128 * k + 16, 16, 96, 96}, Color::from_rgba8(44, 10 * k, 200, 255));
  }
  std::array<std::vector<std::shared_ptr<const Image>>, 4> rows;
  rows[1] = {big};
  const Image sheet = CharSheet::compose_sheet(rows);
  for (int k = 0; k < 9; ++k) {
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{95, 0}, std::pair{0, 95}, std::pair{95, 95}, std::pair{48, 48}})
      EXPECT_EQ(rgba(sheet, 96 * k + x, 96 + y), colour(44, 10 * k, 200)) << k << " " << x << "," << y;
  }
  // Row 95 is the last line of the north cells and row 192 the first of the south ones, so these
  // are the lines an unclipped west frame would spill into first.
  for (int x = 0; x < 864; x += 7) {
    EXPECT_EQ(rgba(sheet, x, 95), 0u) << "north row untouched at " << x;
    EXPECT_EQ(rgba(sheet, x, 192), 0u) << "south row untouched at " << x;
  }
}

TEST(CharSheetCompose, AttackCellsWithALargeWeapon) {
  const auto anim = *CharSheet::attack_anim("slash");
  auto body = std::make_shared<Image>(64 * 13, 64 * 16);
  // Each animation block is four direction rows of 64 pixels, so block 2 starts at row 8. Green 20
  // + r marks the direction, which lets the later checks tell the rows apart.
  for (int r = 0; r < 4; ++r)  // only the slash block (2) is filled
    body->fill_rect(engine::Rect2i{0, 64 * (8 + r), 64 * 6, 64}, Color::from_rgba8(10, 20 + r, 30, 255));
  auto weapon = std::make_shared<Image>(128 * 6, 128 * 4);
  weapon->fill_rect(engine::Rect2i{0, 0, 128 * 6, 128 * 4}, Color::from_rgba8(250, 0, 0, 255));
  // The hole is as large as a body frame and lies where that frame is centred: (128 - 64) / 2 =
  // 32, so 32 to 95. The fill has to replace pixels, since blending a transparent colour would
  // leave the red in place.
  for (int k = 0; k < 6; ++k)  // a hole in each weapon frame shows what lies below
    weapon->fill_rect(engine::Rect2i{128 * k + 32, 32, 64, 64}, Color::transparent());
  auto [img, F] = CharSheet::compose_attack(anim, nullptr, nullptr, {body}, weapon);
  EXPECT_EQ(F, 128);
  EXPECT_EQ(img.width(), 6 * 128);
  EXPECT_EQ(img.height(), 4 * 128);
  EXPECT_EQ(rgba(img, 128 * 3 + 32, 32), colour(10, 20, 30)) << "the body sits 32 pixels in";
  EXPECT_EQ(rgba(img, 128 * 3 + 95, 95), colour(10, 20, 30));
  EXPECT_EQ(rgba(img, 128 * 3 + 10, 10), colour(250, 0, 0));

  // With no weapon the cell falls back to the 64 pixels of the body frame, and the body starts at
  // the cell's corner. Green 23 shows that the last row came from the block's fourth direction.
  auto [plain, F2] = CharSheet::compose_attack(anim, nullptr, nullptr, {body}, nullptr);
  EXPECT_EQ(F2, 64);
  EXPECT_EQ(plain.width(), 6 * 64);
  EXPECT_EQ(rgba(plain, 64 * 5, 64 * 3), colour(10, 23, 30));
}

TEST(CharSheetPortrait, HalosByGearLevelTierAndAura) {
  struct Case {
    Json gw;
    const char* aura;
    std::vector<std::string> want;  // what, radius, strength
  };
  // Levels 8, 9 and 10 give radius 3, 4, 5 and strength 2, 3, 4. Level 12 counts as 10, and below
  // 8 there is no halo. A known aura replaces the gear halos, an unknown one is ignored, and an
  // entry without a tier is left out.
  const std::vector<Case> cases = {
      {Json{{"w", {7, "epic"}}}, "", {}},
      {Json{{"w", {12, "mythic"}}}, "", {"w 5 4", "w_rim 1 1"}},
      {Json{{"w", {12, "mythic"}}}, "holy", {"aura 3 2"}},
      {Json{{"w", {12, "mythic"}}}, "sparkles", {"w 5 4", "w_rim 1 1"}},
      {Json{{"a", {8, "odd"}}, {"h", {9, "common"}}, {"w", {9}}}, "", {"a 3 2", "h 4 3"}},
      {Json("nope"), "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& h : CharSheet::halo_plan(c.gw, c.aura))
      got.push_back(h.what + " " + std::to_string(h.radius) + " " + std::to_string(int(h.strength)));
    EXPECT_EQ(got, c.want) << c.gw.dump() << " " << c.aura;
  }
  const auto mythic = CharSheet::halo_plan(Json{{"w", {10, "mythic"}}}, "");
  EXPECT_EQ(mythic[0].colour.to_rgba8(), colour(255, 106, 61));
  // An unknown tier still gets its halo, in this fallback colour.
  EXPECT_EQ(CharSheet::halo_plan(Json{{"a", {8, "odd"}}}, "")[0].colour.to_rgba8(), colour(255, 193, 7));

  // The halo spreads round the piece and leaves the far corners alone.
  Image piece(32, 32);
  piece.fill_rect(engine::Rect2i{12, 12, 8, 8}, Color::from_rgba8(0, 0, 0, 255));
  Image out(32, 32);
  // The piece covers 12 to 19, so column 10 lies two pixels outside it, within the radius of 3.
  // The piece is black yet the middle comes out red: only its shape counts, and the piece itself
  // is not copied.
  CharSheet::_halo(piece, out, Color::from_rgba8(255, 0, 0), 3, 2.0);
  EXPECT_GT(out.get_pixel(10, 16).a, 0.5f);
  EXPECT_GT(out.get_pixel(16, 16).r, 0.9f);
  EXPECT_EQ(out.get_pixel(0, 0).a, 0.0f);
  std::vector<float> v{0, 0, 3, 0, 0};
  // Radius 1 averages three neighbours, so a single 3 spreads into three ones and the sum is kept.
  CharSheet::_box(v, 1);
  EXPECT_EQ(v, (std::vector<float>{0, 1, 1, 1, 0}));
}

TEST(CharSheetBlink, EyeBoxesSkinToneAndPaintedLids) {
  Image eyes(144, 96);
  eyes.fill_rect(engine::Rect2i{40, 40, 3, 3}, Color::from_rgba8(20, 20, 200, 255));
  eyes.set_pixel(46, 40, Color::from_rgba8(255, 255, 255, 255));  // 3 pixels off: the same eye
  eyes.fill_rect(engine::Rect2i{56, 40, 3, 3}, Color::from_rgba8(20, 20, 200, 255));
  eyes.set_pixel(43, 43, Color::from_rgba8(20, 20, 200, 255));  // touches diagonally
  eyes.fill_rect(engine::Rect2i{100, 10, 3, 3}, Color::from_rgba8(1, 1, 1, 255));  // outside the 96 square
  // Boxes are left, top, right, bottom, with both ends included. The near pixel at 46 and the
  // diagonal one at (43, 43) stretch the first box to 46 and 43, while the second eye, nine clear
  // pixels further on, stays separate.
  const auto boxes = CharSheet::_eye_boxes(eyes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (std::array<int, 4>{40, 40, 46, 43}));
  EXPECT_EQ(boxes[1], (std::array<int, 4>{56, 40, 58, 42}));

  Image head(144, 96);
  head.fill_rect(engine::Rect2i{20, 30, 56, 26}, Color::from_rgba8(220, 170, 130, 255));
  head.fill_rect(engine::Rect2i{20, 30, 56, 5}, Color::from_rgba8(250, 250, 250, 255));
  head.fill_rect(engine::Rect2i{20, 40, 56, 5}, Color::from_rgba8(30, 30, 30, 255));  // too dark to count
  // Skin keeps 16 of the head's 26 rows. The result must be the exact skin colour, so neither the
  // light band nor the dark one may be averaged in.
  auto skin = CharSheet::_skin_tone(head);
  ASSERT_TRUE(skin);
  EXPECT_EQ(*skin, (std::array<uint8_t, 4>{220, 170, 130, 255}));
  // A head with nothing but dark pixels has no skin tone to offer, and the result is empty.
  EXPECT_FALSE(CharSheet::_skin_tone(Image(144, 96, Color::from_rgba8(10, 10, 10, 255))));

  std::array<CharSheet::BlinkRow, 4> rows;
  auto body = std::make_shared<Image>(144, 96, Color::from_rgba8(100, 100, 100, 255));
  auto head_p = std::make_shared<const Image>(head);
  auto eyes_p = std::make_shared<const Image>(eyes);
  // All four rows get the same input, so any difference between directions comes from
  // compose_blink itself. The eyes are passed apart from the layers to be drawn.
  for (int r = 0; r < 4; ++r) rows[r] = {{{"body", body}, {"head", head_p}}, eyes_p, head_p};
  const Image out = CharSheet::compose_blink(rows);
  ASSERT_EQ(out.width(), 96);
  ASSERT_EQ(out.height(), 384);
  // Eye box 40..46 x 40..43 sits at 64..70, 64..67 of the 144 cell; the lid rows are 66 and 67.
  // Native pixel 44 shows served pixel 66, native 43 served 65.
  EXPECT_EQ(out.get_rgba8(44, 192 + 44), colour(110, 85, 65)) << "the lid, half the skin";
  EXPECT_EQ(out.get_rgba8(44, 192 + 43), colour(220, 170, 130)) << "skin over the eye";
  // Native 44 reads served pixel 66, which is 42 in the head picture after the 24-pixel inset.
  // That lies in the dark band of rows 40 to 44, so the head shows unpainted, and the eyes' blue
  // is missing because they are not among the layers.
  EXPECT_EQ(out.get_rgba8(44, 44), colour(30, 30, 30)) << "north is not painted";
}

// The asynchronous builds against fixture part images served by a scripted transport.
class CharSheetBuild : public test::CharPartsFixture {};

TEST_F(CharSheetBuild, OneLookAskedTwiceInAFrameIsBuiltOnce) {
  files["/anim/south/body_fixture_a.png?v=3"] = png(Image(864, 96, Color::from_rgba8(1, 2, 3, 255)));
  const Json look{{"body", "fixture_a"}, {"hair", "fixture_missing"}};
  // The counter is shared by the whole class and may already have moved in earlier tests, so only
  // the difference is compared.
  const int before = CharSheet::builds_started();
  auto first = CharSheet::sheet(look);
  // Asked before the first build has finished. The aura is not part of the key, so this request
  // joins that build.
  auto second = CharSheet::sheet(Json{{"body", "fixture_a"}, {"hair", "fixture_missing"}, {"aura", "holy"}});
  auto a = wait(first);
  auto b = wait(second);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->width(), 864);
  EXPECT_EQ(a->height(), 384);
  EXPECT_EQ(CharSheet::builds_started(), before + 1);
  // Each direction's strip is fetched once for both callers.
  EXPECT_EQ(http.calls_to("/south/body_fixture_a.png?v=3").size(), 1u);
  // One request for each direction. Only the south strip is served; the other three fail and leave
  // their rows without a body.
  EXPECT_EQ(http.calls_to("body_fixture_a.png?v=3").size(), 4u);
  // The failed hair layer is remembered: a later look using it does not ask again.
  const std::size_t hair_calls = http.calls_to("hair_fixture_missing.png?v=3").size();
  EXPECT_EQ(hair_calls, 4u);
  // This look has another key and needs a build of its own, so the unchanged count shows that the
  // failure is kept for the layer and not just for the finished sheet. A look whose only part
  // fails still yields a texture.
  auto again = wait(CharSheet::sheet(Json{{"hair", "fixture_missing"}}));
  EXPECT_TRUE(again);
  EXPECT_EQ(http.calls_to("hair_fixture_missing.png?v=3").size(), hair_calls);
  EXPECT_EQ(wait(CharSheet::sheet(look)), a);  // from the cache
}

TEST_F(CharSheetBuild, ABuildThatOutlivesForgetAllIsNotStored) {
  http.responder = nullptr;  // every request waits for a hand-made answer
  const Json look{{"body", "fixture_b"}};
  auto pending = CharSheet::sheet(look);
  tree->step();
  // Forgets everything while the build is still waiting for its parts; the answers come only
  // afterwards.
  CharSheet::forget_all();
  for (const auto& call : http.calls) call->answer(testing_support::http_reply(404));
  auto stale = wait(pending);
  ASSERT_TRUE(stale);  // its caller still gets a picture
  auto fresh = CharSheet::sheet(look);
  // Had the late build been stored after the reset, the same look would return that very texture.
  EXPECT_NE(wait(fresh), stale);
}

TEST_F(CharSheetBuild, PortraitCutsTheRegionOfTheSheet) {
  files["/anim/south/body_fixture_c.png?v=3"] = png(Image(864, 96, Color::from_rgba8(40, 50, 60, 255)));
  // The region is in sheet pixels: y 200 to 283 lies within the south row, 192 to 287, and x 0 to
  // 95 is its first cell, the standing frame.
  auto tex = wait(CharSheet::portrait(Json{{"body", "fixture_c"}, {"aura", "frost"}}, engine::Rect2i{0, 200, 96, 84}));
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width(), 96);
  EXPECT_EQ(tex->height(), 84);
  auto again = CharSheet::portrait(Json{{"body", "fixture_c"}, {"aura", "frost"}}, engine::Rect2i{0, 200, 96, 84});
  // Ready without a single step of the tree, so the portrait came from the store and not from a
  // quick rebuild.
  EXPECT_TRUE(again.ready());  // kept
  EXPECT_EQ(again.value(), tex);
}

TEST_F(CharSheetBuild, TwoPortraitRequestsInAFrameShareOneBuild) {
  files["/anim/south/body_fixture_d.png?v=3"] = png(Image(864, 96, Color::from_rgba8(40, 50, 60, 255)));
  const Json look{{"body", "fixture_d"}, {"gw", {{"a", {9, "epic"}}}}};
  const engine::Rect2i region{0, 200, 96, 84};
  const int before = CharSheet::builds_started();
  auto first = CharSheet::portrait(look, region);
  auto second = CharSheet::portrait(look, region);
  auto a = wait(first);
  auto b = wait(second);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b) << "the second request waits for the first build";
  EXPECT_EQ(CharSheet::builds_started(), before + 2);  // the portrait and its walking sheet
  // Another region is another portrait.
  auto other = wait(CharSheet::portrait(look, engine::Rect2i{16, 200, 64, 72}));
  ASSERT_TRUE(other);
  EXPECT_NE(other, a);
  EXPECT_EQ(other->width(), 64);
}

TEST_F(CharSheetBuild, AttackSheetUsesTheWeaponOnlyForItsOwnAnimation) {
  // Weapon frames are served at one and a half times their size, so 192 pixels become the 128
  // expected as the cell size below.
  files["/anim/attack/weapon_greatsword.png?v=2"] = png(Image(6 * 192, 4 * 192, Color::from_rgba8(9, 9, 9, 255)));
  auto slash = wait(CharSheet::attack(Json{{"weapon", "greatsword"}}, "slash"));
  ASSERT_TRUE(slash.tex);
  EXPECT_EQ(slash.f, 128);
  EXPECT_EQ(slash.n, 6);
  EXPECT_DOUBLE_EQ(slash.fps, 15.0);
  EXPECT_EQ(slash.tex->width(), 6 * 128);
  auto cast = wait(CharSheet::attack(Json{{"weapon", "greatsword"}}, "spellcast"));
  // A weapon in use would have raised the cell to 128. Staying at 64, with still one request for
  // the weapon, shows that the spell sheet neither draws nor fetches it.
  EXPECT_EQ(cast.f, 64);
  EXPECT_EQ(cast.n, 7);
  EXPECT_EQ(http.calls_to("weapon_greatsword.png?v=2").size(), 1u);
}

}  // namespace
}  // namespace nadrel
