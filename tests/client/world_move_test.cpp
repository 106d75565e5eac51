// The local player's movement on the hand-stepped clock: held keys, stamina, sliding along walls,
// the position sends, the camera and the render plan.
#include "tests/client/world_screen_fixture.h"

#include "client/keys.h"
#include "client/settings.h"
#include "client/world/entities/char_ent.h"
#include "client/world/fx/dust.h"
#include "client/world/world_collision.h"

#include "engine/platform/input.h"
#include "engine/render/camera_2d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

// Adds real key input and a wall to the world fixture. The input, the camera shake and the display
// scale are reached through static members that outlive a test, so TearDown has to put each of
// them back.
class WorldMoveTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Keys keeps pointing at this fixture's input, so it must be detached in TearDown before the
    // member goes away.
    Keys::attach_input(&input);
    // A wall column at tile x = 10 (x 320..352) from row 0 to 9 of the field.
    std::string grid(30 * 20, '0');
    // The grid is one string read row by row, 30 tiles wide, so tile (10, y) is at y * 30 + 10.
    // Ten rows of 32 px make the wall end at y = 320.
    for (int y = 0; y < 10; ++y) grid[std::size_t(y * 30 + 10)] = '1';
    docs["field"]["properties"] = Json::array({{{"name", "collision"}, {"value", grid}}});
  }
  void TearDown() override {
    Keys::attach_input(nullptr);
    Dust::shake = 0.0;
    Dust::shake_k = 0.008;
    WorldScreen::display_scale_source = nullptr;
    WorldFixture::TearDown();
  }
  // Dispatches at once, so the key counts as held from the very next frame.
  void key(int scancode, bool down) {
    engine::InputEvent e;
    e.type = engine::InputEventType::key;
    e.pressed = down;
    e.physical = scancode;
    input.push_event(e);
    input.dispatch_pending();
  }
  // Takes the fixture's own player entry and changes just the position, so the other fields stay
  // valid.
  void enter_at(double x, double y) {
    Json me = testing_world::entry("field")["me"];
    me["x"] = x;
    me["y"] = y;
    enter("field", Json{{"me", me}});
    ASSERT_TRUE(world->active());
  }
  Vec2 hero() const { return {float(world->me->x), float(world->me->y)}; }
  // Holds the keys for n frames of 16 ms, then lets them go.
  Vec2 walk(std::initializer_list<int> keys, int n) {
    const Vec2 from = hero();
    for (int k : keys) key(k, true);
    frames(n);
    for (int k : keys) key(k, false);
    // No frame runs after the keys are released, so `moving` and the facing still show the last
    // walking frame when the caller looks.
    return hero() - from;
  }

  engine::Input input;
};

double len(Vec2 v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y); }

TEST_F(WorldMoveTest, StaminaLastsThreeSecondsAndReturnsAfterAPause) {
  enter_at(300, 400);
  MeState& m = *world->me;
  // Stamina is stepped by hand, without frames, in steps small enough for the 0.01 s tolerance
  // below.
  const double dt = 1.0 / 120.0;
  double t = 0;
  // The ten second limit ends the loop even if the player is never winded.
  while (!m.winded && t < 10) {
    world->_stamina(true, dt);
    t += dt;
  }
  EXPECT_NEAR(t, 100.0 / 33.0, 0.01) << "a full sprint lasts about 3.03 s";
  // An exact zero, so the last drain must be clamped and not run below it.
  EXPECT_EQ(m.stamina, 0.0);
  world->_stamina(true, dt);
  EXPECT_FALSE(m.sprinting) << "no sprinting while winded";

  // Released: nothing for 0.8 s, then 20 a second; sprinting again at 35.
  t = 0;
  double first_gain = -1;
  while (m.winded && t < 10) {
    world->_stamina(false, dt);
    t += dt;
    if (first_gain < 0 && m.stamina > 0) first_gain = t;
  }
  EXPECT_NEAR(first_gain, 0.8, 0.02);
  // 35 points at 20 a second take 1.75 s. `t` counts from the release, so the 0.8 s pause is taken
  // off first.
  EXPECT_NEAR(t - 0.8, 1.75, 0.02) << "1.75 s of regeneration to 35";
  world->_stamina(true, dt);
  EXPECT_TRUE(m.sprinting);
}

TEST_F(WorldMoveTest, DiagonalsAndDoubledKeysMoveAtOneSpeed) {
  enter_at(400, 500);
  const double one = len(walk({Keys::KEY_D}, 30));
  // 30 frames of 16 ms are 0.48 s, which at 150 px/s gives 72 px.
  EXPECT_NEAR(one, 150.0 * 30 * 0.016, 0.5) << "the map's default speed of 150 px/s";
  // Without scaling the direction to length one this would be 72 * 1.41, about 102 px.
  const double diag = len(walk({Keys::KEY_W, Keys::KEY_D}, 30));
  EXPECT_NEAR(diag, one, 0.5) << "up and right together move as fast as one key";
  const double both = len(walk({Keys::KEY_A, Keys::KEY_LEFT}, 30));
  EXPECT_NEAR(both, one, 0.5) << "a bound key and its arrow count once";
  const double arrow = len(walk({Keys::KEY_DOWN}, 30));
  EXPECT_NEAR(arrow, one, 0.5);
  EXPECT_EQ(world->me->f, "south");
  const double opposite = len(walk({Keys::KEY_A, Keys::KEY_D}, 10));
  // Exactly zero, as opposite keys must leave no remainder.
  EXPECT_EQ(opposite, 0.0) << "left and right cancel";

  // Shift is pressed outside walk(), which measures only the distance. The 0.48 s run costs about
  // 16 stamina, far from enough to end the sprint.
  key(Keys::KEY_SHIFT, true);
  const double run = len(walk({Keys::KEY_D}, 30));
  key(Keys::KEY_SHIFT, false);
  EXPECT_NEAR(run, one * 1.6, 0.5);
}

TEST_F(WorldMoveTest, WalkingIntoAWallSlidesAlongIt) {
  // The wall column is x 320..352; the foot box reaches 10 px right of the feet.
  enter_at(300, 100);
  // 40 frames are 0.64 s, so each axis of the diagonal would cover about 68 px. The wall stops x
  // after 10, while y ends near 168, still beside the wall.
  const Vec2 moved = walk({Keys::KEY_D, Keys::KEY_S}, 40);
  EXPECT_LE(world->me->x, 310.0) << "the wall stops the box's right edge at 320";
  // A diagonal frame moves about 1.7 px on each axis, so the player has to stop less than that
  // short of 310.
  EXPECT_GT(world->me->x, 308.0);
  EXPECT_GT(moved.y, 60.0) << "the blocked diagonal goes on along y";
  // Up against the wall on x alone: nothing moves, the player still faces the wall.
  const Vec2 stuck = walk({Keys::KEY_D}, 10);
  // One frame straight right is 2.4 px, more than the gap left, and a step that does not fit is
  // refused whole, not shortened.
  EXPECT_EQ(stuck.x, 0.0);
  EXPECT_EQ(stuck.y, 0.0);
  EXPECT_EQ(world->me->f, "east");
  // `moving` follows the held keys, not the distance covered.
  EXPECT_TRUE(world->me->moving);
}

TEST_F(WorldMoveTest, SendsAreThrottledRoundedAndOnlyOnChange) {
  enter_at(200, 200);
  frames(20);  // the first send of the standing player
  const std::size_t standing = sent("world_move").size();
  frames(30);
  EXPECT_EQ(sent("world_move").size(), standing) << "standing still sends nothing";

  // Forgets the last send and its time, so the table below starts from nothing on its own clock.
  world->_sent = {};
  world->_last_send = 0;
  MeState& m = *world->me;
  struct Step {
    const char* what;
    std::int64_t now;
    double x, y;
    std::string f;
    bool moving, sprinting;
    std::optional<Json> sends;
  };
  // The rows share state and must stay in order, as each is judged against the last send: 1000,
  // 1400, 1433, 1533, 1566. A change of position alone waits 100 ms, a change of moving or
  // sprinting 33 ms, and turning alone sends nothing. Halves round away from zero, so 100.5
  // becomes 101 and -2.5 becomes -3, and 100.6 and -2.6 are then the same place.
  const std::vector<Step> steps{
      {"the first position", 1000, 100.5, -2.5, "south", false, false,
       Json{{"x", 101}, {"y", -3}, {"f", "south"}, {"m", 0}, {"sp", 0}}},
      {"the same rounded place", 1200, 100.6, -2.6, "south", false, false, std::nullopt},
      {"turning alone", 1300, 100.6, -2.6, "west", false, false, std::nullopt},
      {"a step while standing", 1400, 110.2, -2.6, "west", false, false,
       Json{{"x", 110}, {"y", -3}, {"f", "west"}, {"m", 0}, {"sp", 0}}},
      {"a start 20 ms after the last send waits", 1420, 110.2, -2.6, "west", true, false, std::nullopt},
      {"a start sends after 33 ms", 1433, 110.2, -2.6, "west", true, false,
       Json{{"x", 110}, {"y", -3}, {"f", "west"}, {"m", 1}, {"sp", 0}}},
      {"a step 99 ms later waits", 1532, 98.4, -2.6, "west", true, false, std::nullopt},
      {"a step 100 ms later sends", 1533, 98.4, -2.6, "west", true, false,
       Json{{"x", 98}, {"y", -3}, {"f", "west"}, {"m", 1}, {"sp", 0}}},
      {"a sprint start after 33 ms", 1566, 98.4, -2.6, "west", true, true,
       Json{{"x", 98}, {"y", -3}, {"f", "west"}, {"m", 1}, {"sp", 1}}},
      {"a stop long after sends at once", 5000, 98.4, -2.6, "west", false, false,
       Json{{"x", 98}, {"y", -3}, {"f", "west"}, {"m", 0}, {"sp", 0}}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    const std::size_t before = sent("world_move").size();
    // The state is written straight into the player, so no collision or movement interferes with
    // the timing.
    m.x = s.x, m.y = s.y, m.f = s.f, m.moving = s.moving, m.sprinting = s.sprinting;
    world->_send_move(s.now);
    const auto all = sent("world_move");
    if (s.sends) {
      ASSERT_EQ(all.size(), before + 1);
      EXPECT_EQ(all.back(), *s.sends);
    } else {
      EXPECT_EQ(all.size(), before);
    }
  }
}

TEST_F(WorldMoveTest, HeldKeysSendAtMostEveryHundredMilliseconds) {
  enter_at(200, 300);
  frames(10);
  const std::size_t before = sent("world_move").size();
  walk({Keys::KEY_S}, 63);  // about a second
  // Leaves 320 ms for the stop to go out before the sends are counted.
  frames(20);
  const auto all = sent("world_move");
  const std::size_t n = all.size() - before;
  EXPECT_GE(n, 9u);
  EXPECT_LE(n, 12u) << "a second of walking at 100 ms apart, plus the start and the stop";
  for (std::size_t i = before; i < all.size(); ++i) {
    EXPECT_TRUE(all[i]["x"].is_number_integer());
    EXPECT_TRUE(all[i]["y"].is_number_integer());
  }
  EXPECT_EQ(all.back()["m"], 0) << "the stop is sent";
  // The last send must agree with where the player really stands, or others would see it resting
  // somewhere else.
  EXPECT_EQ(all.back()["y"].get<int>(), int(std::lround(world->me->y)));
}

TEST_F(WorldMoveTest, CameraClampsCentresSnapsAndShakes) {
  // The field is 960 × 640 px; at 1280 × 800 the view shows 853 × 533 world px (zoom 1.5).
  Settings::inst()->set_value("smooth", false);
  enter_at(100, 120);
  ASSERT_EQ(world->zoom, 1.5);
  auto* cam = world->cam;
  // Half the view is 1280 / 1.5 / 2 = 426.67 px wide, so a camera centred on x = 100 would show
  // ground beyond the left edge.
  EXPECT_NEAR(cam->position().x, 1280 / 3.0, 0.01) << "clamped to the map's left edge";
  EXPECT_NEAR(cam->position().y, 800 / 3.0, 0.01);

  world->me->x = 500.3, world->me->y = 330.1;
  // NO_POINT makes the camera jump to its target instead of easing towards it from the old place.
  world->_cam_pos = {WorldScreen::NO_POINT, WorldScreen::NO_POINT};
  world->_follow_camera(0.0);
  // 500.3 * 1.5 = 750.45 is snapped to 750, and 330.1 * 1.5 = 495.15 to 495.
  EXPECT_FLOAT_EQ(cam->position().x, 750.0f / 1.5f) << "snapped to whole viewport pixels";
  EXPECT_FLOAT_EQ(cam->position().y, 495.0f / 1.5f);

  // Smoothing: 18 % of the way per sixtieth of a second.
  world->me->x = 400.0;
  world->_cam_pos = {500, 330};
  world->_follow_camera(1.0 / 60.0);
  // 18 % of the 100 px to the player. The target is the player's own x of 400, although the clamp
  // would not let the camera nearer than 426.67, so `_cam_pos` is kept unclamped.
  EXPECT_NEAR(world->_cam_pos.x, 482.0, 0.01);
  world->_cam_pos = {500, 330};
  world->_follow_camera(2.0 / 60.0);
  // A double step leaves 0.82 * 0.82 of the distance, the same as two single ones, so the easing
  // does not depend on the frame rate.
  EXPECT_NEAR(world->_cam_pos.x, 500 - 100 * (1 - 0.82 * 0.82), 0.01);

  // Shake: the amplitude holds while it lasts, within shake_k of the viewport.
  world->_cam_pos = {480, 330};
  world->me->x = 480, world->me->y = 330;
  Dust::shake_cam(0.3, 0.01);
  Dust::shake_cam(0.1, 0.02);
  EXPECT_EQ(Dust::shake, 0.3) << "the longer shake stays, the last amplitude wins";
  float most = 0;
  // 20 steps of 0.01 s use up 0.2 of the 0.3 s, which leaves the 0.1 checked below.
  for (int i = 0; i < 20; ++i) {
    world->_follow_camera(0.01);
    most = std::max(most, std::fabs(cam->position().x - 480.0f));
    // The limit is 0.02 of the viewport's 1280 px, turned into world px by the zoom: about 17.
    EXPECT_LE(std::fabs(cam->position().x - 480.0f), 0.02f * 1280 / 1.5f + 0.01f);
  }
  EXPECT_GT(most, 1.0f);
  EXPECT_NEAR(Dust::shake, 0.1, 1e-9);
  for (int i = 0; i < 20; ++i) world->_follow_camera(0.01);
  EXPECT_EQ(Dust::shake, 0.0);
  // Once the shake is over the camera is exactly back, so the shake must not have leaked into
  // `_cam_pos`.
  EXPECT_FLOAT_EQ(cam->position().x, 480.0f);

  // A map smaller than the view is centred wherever the player stands.
  Json me = testing_world::entry("house")["me"];
  me["x"] = 20;
  me["y"] = 150;
  enter("house", Json{{"me", me}});
  EXPECT_FLOAT_EQ(cam->position().x, 128.0f);
  EXPECT_FLOAT_EQ(cam->position().y, 96.0f);

  // The camera override wins over the player.
  enter_at(100, 120);
  world->cam_override = {500, 400};
  world->_cam_pos = {WorldScreen::NO_POINT, WorldScreen::NO_POINT};
  world->_follow_camera(0.0);
  EXPECT_NEAR(cam->position().x, 500.0, 0.01);
  // The map is 640 px high and half the view 266.67, so y can be 373.33 at most and the override's
  // 400 is cut. An override is clamped like the player.
  EXPECT_NEAR(cam->position().y, 1120 / 3.0, 0.01) << "clamped at the bottom";
}

TEST(WorldZoom, CssZoomInQuarterSteps) {
  struct Case {
    double w, h, zoom;
  };
  // The rows at 3840 x 2160 and 320 x 200 show the bounds: the zoom stays at 2.5 on the one and at
  // 1.0 on the other.
  for (const Case& c : {Case{1280, 720, 1.5}, Case{800, 500, 1.0}, Case{2050, 1300, 2.5}, Case{3840, 2160, 2.5},
                        Case{1640, 1040, 2.0}, Case{320, 200, 1.0}, Case{1280, 800, 1.5}}) {
    EXPECT_EQ(WorldScreen::css_zoom(c.w, c.h), c.zoom) << c.w << " x " << c.h;
  }
}

TEST_F(WorldMoveTest, RenderPlanFollowsTheScreenAndTheSettings) {
  struct Case {
    const char* what;
    float w, h;
    bool smooth, perf;
    double scale;
    double zoom, k;
    Vec2 viewport;
    bool linear;
  };
  // `k` is viewport pixels per screen pixel. Smooth picks it so that zoom * k is whole: at scale 1
  // the zoom of 1.5 becomes 2, so k is 2 / 1.5 and 1280 grows to 1707. The large screen stops at
  // 2.5 * 1.2 = 3, since 4 would need 4096 x 2304, over the cap. Perf halves the viewport instead.
  const Case cases[] = {
      {"plain", 1280, 720, false, false, 1, 1.5, 1.0, {1280, 720}, false},
      {"smooth at scale 1 supersamples to whole pixels", 1280, 720, true, false, 1, 1.5, 2 / 1.5, {1707, 960}, true},
      {"smooth on a large screen at scale 2 stays under 8.3 Mpx", 2560, 1440, true, false, 2, 2.5, 1.2,
       {3072, 1728}, true},
      {"smooth with the scale clamped to 3, then held under the cap", 1280, 720, true, false, 9, 1.5, 4 / 1.5,
       {3413, 1920}, true},
      {"perf wins over smooth", 1640, 1040, true, true, 2, 2.0, 0.5, {820, 520}, false},
      {"smooth at zoom 1 and scale 1 needs no supersampling", 800, 500, true, false, 1, 1.0, 1.0, {800, 500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied so that the lambda owns its value; the source is static and outlives this row.
    const double scale = c.scale;
    WorldScreen::display_scale_source = [scale] { return scale; };
    Settings::inst()->set_value("smooth", c.smooth);
    Settings::inst()->set_value("perf", c.perf);
    page->set_viewport_size({c.w, c.h});
    frames(2);
    world->_render_plan(true);
    EXPECT_EQ(world->zoom, c.zoom);
    EXPECT_NEAR(world->_k, c.k, 1e-9);
    EXPECT_EQ(world->viewport_size().x, c.viewport.x);
    EXPECT_EQ(world->viewport_size().y, c.viewport.y);
    // The camera makes up for the larger or smaller viewport, so the player sees the same stretch
    // of world.
    EXPECT_NEAR(world->cam->zoom().x, c.zoom * c.k, 1e-5);
    EXPECT_LE(world->viewport_size().x * world->viewport_size().y, WorldScreen::SS_MAX_PX);
    EXPECT_EQ(world->view_linear, c.linear);
  }
}

TEST_F(WorldMoveTest, MouseAndWorldMapThroughTheCamera) {
  // With smooth on, viewport and screen pixels differ in size, so a conversion that forgets the
  // factor between them fails here.
  Settings::inst()->set_value("smooth", true);
  enter_at(480, 320);
  world->_render_plan(true);
  frames(2);
  const Vec2 p{500, 300};
  const Vec2 s = world->world_to_screen(p);
  // The camera sits on the map's middle; the screen's middle is (640, 400).
  const Vec2 c = world->cam->position();
  // The expected place uses the plain zoom of 1.5, as screen coordinates must not depend on
  // supersampling. The tolerance leaves room for rounding to whole pixels.
  EXPECT_NEAR(s.x, 640 + (p.x - c.x) * 1.5, 0.2);
  EXPECT_NEAR(s.y, 400 + (p.y - c.y) * 1.5, 0.2);
  engine::InputEvent e;
  e.type = engine::InputEventType::mouse_motion;
  e.x = s.x;
  e.y = s.y;
  input.push_event(e);
  input.dispatch_pending();
  const Vec2 back = world->get_global_mouse_world();
  // Far tighter than above: this is a round trip, and the way back has to undo the way there.
  EXPECT_NEAR(back.x, p.x, 0.01);
  EXPECT_NEAR(back.y, p.y, 0.01);
}

TEST(WorldFacing, MoveFaceLeansTowardTheCurrentSide) {
  struct Case {
    Vec2 v;
    const char* from;
    const char* to;
  };
  // At (0.5, 0.8) a player facing east keeps east although the downward part is larger, which
  // stops the sprite flickering on diagonals. From north, which is neither of the two sides in
  // question, the larger part wins and gives south. A vector as short as (0.005, 0.005) keeps the
  // old facing.
  for (const Case& c : {Case{{0.005f, 0.005f}, "west", "west"}, Case{{1, 0}, "north", "east"},
                        Case{{-1, 0}, "south", "west"}, Case{{0.5f, 0.8f}, "east", "east"},
                        Case{{0.5f, 0.8f}, "north", "south"}, Case{{0.5f, -0.8f}, "south", "north"},
                        Case{{0.8f, 0.6f}, "north", "east"}}) {
    EXPECT_EQ(WorldScreen::_move_face(c.v, c.from), c.to) << c.v.x << "," << c.v.y << " from " << c.from;
  }
  // _face has no such lean: the larger part decides, a tie goes to the vertical, and a tiny vector
  // keeps the old facing.
  EXPECT_EQ(WorldScreen::_face({3, 2}, "north"), "east");
  EXPECT_EQ(WorldScreen::_face({2, 2}, "north"), "south");
  EXPECT_EQ(WorldScreen::_face({0, -0.005f}, "west"), "west");
  EXPECT_EQ(WorldScreen::_face({-0.5f, -2}, "east"), "north");
}

}  // namespace
}  // namespace nadrel
