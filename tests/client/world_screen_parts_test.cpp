// The pieces the world screen stands on: the HUD's cover and input questions and its number
// format, the world labels and floating texts, the character entity's look, labels and position
// buffer, the blob shadow, the world tables file, and the clock's hour and light.
#include "client/ui/chat_dock.h"
#include "client/ui/game_window.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/fx.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/shadows.h"
#include "client/world/world_screen.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "engine/render/sprite.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nadrel {
namespace {

using engine::Json;

// The UI stands in the tree before a test adds the HUD, the chat or the world screen. Overrides of
// the environment, such as the NADREL_HOUR of the last test here, outlive a test body, so they are
// cleared after it and cannot fix the hour for a later one.
class WorldPartsTest : public engine::test::UiTest {
 protected:
  void SetUp() override { ui = tree.root()->make_child<UI>(); }
  void TearDown() override { engine::env_clear_overrides(); }
  UI* ui = nullptr;
};

// The limits matter most: the smallest 64-bit value has a magnitude one above the largest, so a
// formatter that simply flips the sign and groups the digits would overflow on it. -999999 checks
// that no comma lands right behind the minus sign.
TEST(WorldHudNumbers, ThousandsAreGroupedWithCommas) {
  const std::vector<std::pair<std::int64_t, std::string>> cases{
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {-1000, "-1,000"},
      {12345, "12,345"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {-999999, "-999,999"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(WorldHud::_thousands(n), text) << n;
}

TEST_F(WorldPartsTest, TheLoadingCoverShowsTheTitleAndFadesAwayWhenLifted) {
  auto* hud = root->make_child<WorldHud>();
  step();
  EXPECT_FALSE(hud->cover()->visible());
  hud->loading("Brightwater");
  EXPECT_TRUE(hud->covered());
  EXPECT_TRUE(hud->cover()->visible());
  EXPECT_EQ(hud->cover_title(), "Brightwater");
  step();
  EXPECT_EQ(hud->cover()->get_rect().size, engine::Vec2(800, 600));
  hud->loading("");
  EXPECT_FALSE(hud->covered());
  step(0.1);
  EXPECT_TRUE(hud->cover()->visible());  // still fading
  EXPECT_LT(hud->cover()->modulate().a, 1.0f);
  for (int i = 0; i < 20; ++i) step(0.05);
  EXPECT_FALSE(hud->cover()->visible());
  // A cover raised again during the fade stays up.
  hud->loading("One");
  // Lifting and raising 0.1 s apart leaves a fade half done. The second title has to end that fade
  // and put the alpha back to 1; a fade still running would hide the new cover within the second
  // stepped below.
  hud->loading("");
  step(0.1);
  hud->loading("Two");
  for (int i = 0; i < 20; ++i) step(0.05);
  EXPECT_TRUE(hud->cover()->visible());
  EXPECT_EQ(hud->cover()->modulate().a, 1.0f);
}

TEST_F(WorldPartsTest, BlockingFollowsOpenWindowsAndTypingTheChatInput) {
  auto* hud = root->make_child<WorldHud>();
  auto* chat = root->make_child<ChatDock>();
  ui->chat = engine::Weak<engine::Node>(chat);
  step();
  EXPECT_FALSE(hud->blocking());
  EXPECT_FALSE(hud->typing());
  chat->set_enabled(true);
  chat->focus();
  step();
  // Comparing the two answers alone would pass with both false, so the true value is asked for as
  // well; the window check below does the same.
  EXPECT_EQ(hud->typing(), chat->typing());
  EXPECT_TRUE(hud->typing());
  auto* win = ui->open(std::make_unique<GameWindow>(), "stash");
  win->build("Stash", 300, 200, BodyScroll::no);
  step();
  EXPECT_EQ(hud->blocking(), ui->any_open());
  EXPECT_TRUE(hud->blocking());
  win->close();
  step();
  EXPECT_FALSE(hud->blocking());
}

TEST_F(WorldPartsTest, WorldLabelsAreOutlinedAndCentredOverTheirNode) {
  EXPECT_EQ(Fx::world_label(8)->mouse_filter(), engine::MouseFilter::ignore);
  auto* node = root->make_child<engine::Control>();
  auto* label = static_cast<engine::Label*>(node->add_child(Fx::world_label(8)));
  label->set_text("Bran the Smith");
  Fx::center_label(label, -66);
  const engine::Rect2 r = label->get_rect();
  EXPECT_GT(r.size.x, 20.0f);
  EXPECT_NEAR(r.position.x + r.size.x / 2, 0.0f, 0.51f);
  EXPECT_NEAR(r.position.y + r.size.y / 2, -66.0f, 0.51f);
  label->set_scale({2, 2});
  Fx::center_label(label, -66);
  // Scaled by 2, the label is drawn twice as wide, so half its drawn width equals r.size.x and its
  // left edge belongs at minus that: a 60-wide label starts at -60. A centring that ignored the
  // scale would start it at -30.
  EXPECT_NEAR(label->get_rect().position.x + r.size.x, 0.0f, 1.01f);
}

TEST_F(WorldPartsTest, FloatingTextClimbsFadesAndFreesItself) {
  auto* parent = root->make_child<engine::CanvasItem>();
  engine::Label* a = Fx::float_text(parent, {100, 200}, "+3 Ore", engine::Color::hex("#8ee89a"));
  engine::Label* big = Fx::float_text(parent, {0, 0}, "CRIT", engine::Color::white(), true);
  engine::Label* pop = Fx::float_text(parent, {0, 0}, "LEVEL", engine::Color::white(), false, -80, 16);
  ASSERT_TRUE(a && big && pop);
  // The labels free themselves, so the raw pointers dangle after the last steps; weak references
  // tell when they are gone.
  engine::Weak<engine::Node> wa(a), wbig(big), wpop(pop);
  EXPECT_EQ(a->text(), "+3 Ore");
  EXPECT_EQ(a->z_index(), Fx::FLOAT_Z);
  const engine::Rect2 start = a->get_rect();
  const float mid_x = start.position.x + start.size.x / 2;
  // The text may start up to 8 to either side of the point, so x is checked as a range. The height
  // is fixed at 54 above the point: 200 - 54 = 146.
  EXPECT_GE(mid_x, 100 - 8.01f);
  EXPECT_LE(mid_x, 100 + 8.01f);
  EXPECT_NEAR(start.position.y + start.size.y / 2, 200 - 54, 0.51f);
  EXPECT_GT(big->get_minimum_size().y, a->get_minimum_size().y);
  EXPECT_GT(pop->scale().x, 1.0f);
  step(0.45);
  EXPECT_LT(a->get_rect().position.y, start.position.y - 5);
  EXPECT_LT(a->modulate().a, 1.0f);
  EXPECT_NEAR(pop->scale().x, 1.0f, 1e-4);
  for (int i = 0; i < 10; ++i) step(0.1);
  EXPECT_EQ(wa.get(), nullptr);
  EXPECT_EQ(wbig.get(), nullptr);
  EXPECT_EQ(wpop.get(), nullptr);
  EXPECT_EQ(Fx::float_text(nullptr, {0, 0}, "x", engine::Color::white()), nullptr);
}

TEST_F(WorldPartsTest, ACharacterKeepsItsLookLabelsAndShadow) {
  auto* ent = root->make_child<CharEnt>();
  const Json look{{"body", "light"}, {"hair", "red"}, {"gw", {{"w", {9, "epic"}}}}};
  ent->set_look(look);
  EXPECT_EQ(ent->look, look);
  // Body and hair fill the first and seventh places of the key; the others show a dash. The glow
  // in "gw" has no place in it, so two looks that differ in glow alone have the same key.
  EXPECT_EQ(ent->look_key(), "lpc_light.-.-.-.-.-.red.-.-.-.-");
  // A change of glow alone recomposes nothing: the look stays as it was taken.
  ent->set_look(Json{{"body", "light"}, {"hair", "red"}, {"aura", "holy"}});
  EXPECT_EQ(ent->look, look);
  ent->set_look(Json{{"body", "dark"}});
  EXPECT_EQ(engine::jstr(ent->look, "body"), "dark");
  ent->set_look(Json("not a look"));
  EXPECT_EQ(ent->look, Json::object());

  ent->set_name_text("Aria");
  ASSERT_NE(ent->name_label(), nullptr);
  EXPECT_EQ(ent->name_label()->text(), "Aria");
  // The guild and title labels are not made until a text calls for them, so callers must expect
  // null.
  EXPECT_EQ(ent->guild_label(), nullptr);
  EXPECT_EQ(ent->title_label(), nullptr);
  ent->set_name_text("Aria", "#fbf5e6", "Slayer", "Owls");
  ASSERT_TRUE(ent->guild_label() && ent->title_label());
  EXPECT_EQ(ent->guild_label()->text(), "«Owls»");
  // Labels are laid out large and drawn scaled down: their middle allows for the scale.
  const auto mid_y = [](engine::Label* l) {
    return l->get_rect().position.y + l->get_rect().size.y * l->scale().y / 2;
  };
  EXPECT_NEAR(mid_y(ent->name_label()), CharEnt::NAME_Y, 0.51);
  EXPECT_NEAR(mid_y(ent->guild_label()), CharEnt::GUILD_Y, 0.51);
  EXPECT_NEAR(mid_y(ent->title_label()), CharEnt::TITLE_Y_WITH_GUILD, 0.51);
  // An empty guild hides its label but keeps it, and the title moves into the freed row. A
  // non-null pointer therefore does not mean that a guild shows.
  ent->set_name_text("Aria", "#fbf5e6", "Slayer", "");
  EXPECT_FALSE(ent->guild_label()->visible());
  EXPECT_NEAR(mid_y(ent->title_label()), CharEnt::GUILD_Y, 0.51);

  engine::Sprite* blob = ent->blob();
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->get_parent()->child_at(0), blob);  // drawn behind everything else
  EXPECT_EQ(blob->position(), engine::Vec2(2, -1));
  EXPECT_NEAR(blob->scale().x * Shadows::BLOB_PX, 30, 1e-4);
  EXPECT_NEAR(blob->scale().y * Shadows::BLOB_PX, 11, 1e-4);
  EXPECT_FLOAT_EQ(blob->modulate().a, 0.5f);
  EXPECT_EQ(ent->bar()->position(), engine::Vec2(0, -58));
}

TEST_F(WorldPartsTest, ACharactersPositionBufferSnapsAndInterpolates) {
  auto* ent = root->make_child<CharEnt>();
  ent->push(10.0, {0, 0});
  ent->push(10.0, {50, 50});  // not later: ignored
  ent->push(11.0, {100, 0});
  EXPECT_EQ(ent->sample_count(), 2u);
  // Characters are shown 0.12 s in the past: 10.62 - 0.12 = 10.5, halfway between the samples at
  // 10 and 11, so x is 50. Drawing late leaves a newer sample to move towards.
  ent->interpolate(10.62);
  EXPECT_NEAR(ent->position().x, 50, 1e-3);
  ent->interpolate(20.0);
  EXPECT_EQ(ent->position(), engine::Vec2(100, 0));
  ent->interpolate(5.0);
  EXPECT_EQ(ent->position(), engine::Vec2(0, 0));
  for (int i = 0; i < 25; ++i) ent->push(20.0 + i, {float(i), 0});
  EXPECT_EQ(ent->sample_count(), CharEnt::INTERP_SAMPLES);
  // Snapping must empty the buffer as well; samples left in it would pull the character back to
  // its old course at the next interpolate. With no samples interpolate leaves the position alone.
  ent->snap_to({7, 8});
  EXPECT_EQ(ent->sample_count(), 0u);
  EXPECT_EQ(ent->position(), engine::Vec2(7, 8));
  ent->interpolate(100.0);
  EXPECT_EQ(ent->position(), engine::Vec2(7, 8));
}

TEST(WorldLooks, TownLookCarriesTheWeaponOnTheBackAndGearOverlays) {
  const Json armed{{"body", "light"}, {"weapon", "sword"}, {"back", "cape"}};
  EXPECT_EQ(CharSheet::town_look(armed, false), armed);
  // The sword takes the cape's place on the back, and "weapon" stays as an explicit null instead
  // of vanishing.
  EXPECT_EQ(CharSheet::town_look(armed, true),
            Json({{"body", "light"}, {"weapon", nullptr}, {"back", "sword"}}));
  const Json bare{{"body", "light"}};
  EXPECT_EQ(CharSheet::town_look(bare, true), bare);
  EXPECT_EQ(CharSheet::look_key(Json::object()), "lpc_-.-.-.-.-.-.-.-.-.-.-");
  EXPECT_EQ(CharSheet::look_key(Json("x")), CharSheet::look_key(Json::object()));
  // In the overlay a null takes the part off, so "back" disappears, while the axe replaces the
  // sword and the aura is added. The number under "gw" is not carried over.
  EXPECT_EQ(
      CharSheet::with_gear(armed, Json{{"weapon", "axe"}, {"back", nullptr}, {"gw", 1}, {"aura", "frost"}}),
      Json({{"body", "light"}, {"weapon", "axe"}, {"aura", "frost"}}));
  EXPECT_EQ(CharSheet::with_gear(Json(3), Json{{"hat", "cap"}}), Json({{"hat", "cap"}}));
}

TEST(WorldShadows, TheBlobIsASoftBlackDisc) {
  const engine::Image img = Shadows::blob_image();
  ASSERT_EQ(img.width(), 64);
  ASSERT_EQ(img.height(), 64);
  const auto alpha_at = [&](float frac) {
    // Turns a fraction of the radius into the pixel whose centre is nearest: 0.55 gives 17.6 - 0.5
    // = 17.1, so column 49, with its centre 17.5 from the middle. A fraction of 1 gives column 64,
    // just outside the image, hence the clamp.
    const int x = 32 + int(std::lround(frac * 32.0f - 0.5f));
    return img.get_pixel(std::clamp(x, 0, 63), 32).a;
  };
  EXPECT_NEAR(alpha_at(0.0f), 1.0f, 0.05f);
  EXPECT_NEAR(alpha_at(0.55f), 0.6f, 0.05f);
  EXPECT_NEAR(alpha_at(1.0f), 0.0f, 0.05f);
  EXPECT_EQ(img.get_pixel(0, 0).a, 0.0f);
  EXPECT_EQ(img.get_pixel(32, 32).r, 0.0f);
  ASSERT_NE(Shadows::blob_tex(), nullptr);
  EXPECT_EQ(Shadows::blob_tex().get(), Shadows::blob_tex().get());
  EXPECT_EQ(Shadows::blob_tex()->width(), 64);
  // The default sun.
  Shadows::sun = Sun{0, 0, 0, 0, 0};
  // The sun is static and shared, so it is zeroed first; the values below can then come from setup
  // alone.
  Shadows().setup(nullptr, nullptr);
  EXPECT_DOUBLE_EQ(Shadows::sun.shear, 0.5);
  EXPECT_DOUBLE_EQ(Shadows::sun.squash, 0.42);
  EXPECT_DOUBLE_EQ(Shadows::sun.angle, -42.0);
  EXPECT_DOUBLE_EQ(Shadows::sun.len, 1.0);
  EXPECT_DOUBLE_EQ(Shadows::sun.alpha, 1.0);
}

TEST(WorldTables, AMissingFileLeavesThemEmptyUntilItIsThere) {
  testing_support::TempDir dir;
  engine::data_files::set_packaged_dir(dir.path());
  ASSERT_TRUE(engine::files::make_dirs(dir.path() / "data").ok);
  // load_tables leaves filled tables as they are, so they must be empty for the file to be looked
  // at.
  MobEnt::tables = Json::object();
  const auto file = dir.path() / MobEnt::TABLES_FILE;

  EXPECT_FALSE(MobEnt::load_tables());
  EXPECT_TRUE(MobEnt::tables.empty());
  // Nothing, an array, cut-off JSON, a string and null: what is not an object is refused and
  // leaves the tables empty, so the next call tries the file again.
  for (const char* bad : {"", "[1, 2]", "{\"NPC_LOOKS\": ", "\"text\"", "null"}) {
    ASSERT_TRUE(engine::files::write_atomic(file, bad).ok);
    EXPECT_FALSE(MobEnt::load_tables()) << bad;
    EXPECT_TRUE(MobEnt::tables.empty()) << bad;
  }
  const Json tables{{"NPC_LOOKS", {{"merchant", {{"body", "light"}}}}},
                    {"NPC_ROAM_KINDS", Json::array({"walker"})}};
  ASSERT_TRUE(engine::files::write_atomic(file, engine::json_dump(tables)).ok);
  EXPECT_TRUE(MobEnt::load_tables());
  EXPECT_EQ(MobEnt::tables, tables);
  // Loaded once: a later change of the file is not read again.
  ASSERT_TRUE(engine::files::write_atomic(file, "{\"NPC_LOOKS\": {}}").ok);
  EXPECT_TRUE(MobEnt::load_tables());
  EXPECT_EQ(MobEnt::tables, tables);

  // The tables and the packaged directory are global: left as they are, later tests would read
  // this test's tables and look into its temporary folder.
  MobEnt::tables = Json::object();
  engine::data_files::set_packaged_dir({});
}

TEST(WorldTables, TheProjectsTablesHaveTheNpcLooksAndRoamingKinds) {
  engine::data_files::set_packaged_dir({});
  MobEnt::tables = Json::object();
  ASSERT_TRUE(MobEnt::load_tables());
  EXPECT_TRUE(engine::jobj(MobEnt::tables, "NPC_LOOKS").contains("merchant"));
  EXPECT_TRUE(engine::jfind(MobEnt::tables, "NPC_ROAM_KINDS")->is_array());
  MobEnt::tables = Json::object();
}

TEST(WorldClock, DayLightRampsAtDawnAndDusk) {
  struct Case {
    double h, night, warm;
    const char* phase;
  };
  // The warm values fit two triangles: a peak of 1 at 6.2 falling to 0 over 1.3 hours, and one at
  // 18.8 falling over 1.7. At 5.75 that is 1 - 0.45 / 1.3 = 0.6538, at 17.5 it is 1 - 1.3 / 1.7 =
  // 0.2353. The phase name goes its own way: 4.5 is already Dawn though the night is still full.
  const std::vector<Case> cases{
      {0.0, 1.0, 0.0, "Night"},    {4.5, 1.0, 0.0, "Dawn"},     {5.75, 0.5, 0.6538, "Dawn"},
      {6.2, 0.2417, 1.0, "Dawn"},  {7.0, 0.0, 0.3846, "Dawn"},  {7.5, 0.0, 0.0, "Day"},
      {12.0, 0.0, 0.0, "Day"},     {17.0, 0.0, 0.0, "Day"},     {17.5, 0.0, 0.2353, "Dusk"},
      {18.8, 0.1754, 1.0, "Dusk"}, {19.5, 0.5, 0.5882, "Dusk"}, {21.0, 1.0, 0.0, "Night"},
      {23.9, 1.0, 0.0, "Night"},
  };
  for (const auto& c : cases) {
    const DayLight d = WorldScreen::day_light(c.h);
    EXPECT_NEAR(d.night, c.night, 1e-3) << c.h;
    EXPECT_NEAR(d.warm, c.warm, 1e-3) << c.h;
    EXPECT_EQ(d.phase, c.phase) << c.h;
  }
}

TEST(WorldClock, ZoomComesInQuarterSteps) {
  EXPECT_DOUBLE_EQ(WorldScreen::css_zoom(1280, 720), 1.5);
  EXPECT_DOUBLE_EQ(WorldScreen::css_zoom(800, 500), 1.0);
  EXPECT_DOUBLE_EQ(WorldScreen::css_zoom(2050, 1300), 2.5);
  EXPECT_DOUBLE_EQ(WorldScreen::css_zoom(4000, 4000), 2.5);
}

TEST_F(WorldPartsTest, TheHourFollowsTheServerClockUnlessFixed) {
  auto* world = root->make_child<WorldScreen>();
  step();
  engine::env_override("NADREL_HOUR", "17");
  EXPECT_DOUBLE_EQ(world->world_hour(), 17.0);
  engine::env_override("NADREL_HOUR", "not a number");
  const double h = world->world_hour();
  EXPECT_GE(h, 0.0);
  EXPECT_LT(h, 24.0);
  engine::env_override("NADREL_HOUR", std::nullopt);
  const double t = world->server_now();
  // The fraction of the current day, times 24. The clock is read a second time inside world_hour,
  // and the tolerance of 0.01 h covers the time between the two readings.
  const double expect = std::fmod(t / WorldScreen::DAY_SECONDS, 1.0) * 24.0;
  EXPECT_NEAR(world->world_hour(), expect, 0.01);
}

}  // namespace
}  // namespace nadrel
