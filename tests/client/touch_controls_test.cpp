// The touch controls on the real world screen (NADREL_TOUCH set): the layout at factor 2, the
// joystick's reach, dead zone and cut, touch order and several fingers at once, aim at the nearest
// monster or ahead, held attacks repeating, sprint, the system's mouse events from a taken touch,
// and a game pad hiding the controls and letting go of everything.
#include "tests/client/world_screen_fixture.h"

#include "client/pad.h"
#include "client/settings.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/hud/world_hud.h"

#include "engine/platform/input_event.h"
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Consumed;
using engine::InputEvent;
using engine::InputEventType;
using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

InputEvent finger(InputEventType type, int id, Vec2 p, bool pressed = true) {
  InputEvent e;
  e.type = type;
  e.finger = id;
  e.pressed = pressed;
  e.x = p.x;
  e.y = p.y;
  return e;
}

class TouchControlsTest : public WorldFixture {
 protected:
  void SetUp() override {
    engine::env_override("NADREL_TOUCH", "1");
    Pad::reset_run_state();
    WorldFixture::SetUp();
    settings()->set_value("ui_auto", false);
    enter("field");
    touch = world->hud ? world->hud->touch : nullptr;
    ASSERT_TRUE(touch);
    world->me->x = 400;
    world->me->y = 300;
    world->me->f = "east";
  }
  void TearDown() override {
    Pad::reset_run_state();
    WorldFixture::TearDown();
  }
  Settings* settings() { return Settings::inst(); }
  // A point of the controls in window coordinates.
  Vec2 screen(Vec2 local) const { return touch->transform_to_root().xform(local); }
  Vec2 centre_of(const std::string& id) const {
    const engine::Button* b = touch->_buttons.at(id);
    return b->get_position() + b->get_size() * b->scale().x * 0.5f;
  }
  Consumed down(int id, Vec2 local) { return touch->touch(finger(InputEventType::touch, id, screen(local))); }
  Consumed drag(int id, Vec2 local) { return touch->touch(finger(InputEventType::touch_drag, id, screen(local))); }
  Consumed up(int id, Vec2 local = {}) { return touch->touch(finger(InputEventType::touch, id, screen(local), false)); }
  void mobs(const Json& rows) { world->_on_snap({{"t", world->server_now()}, {"m", rows}}); }
  static Json mob(const std::string& id, double x, double y) {
    return Json{{"id", id}, {"x", x}, {"y", y}, {"hp", 10}, {"mhp", 10}, {"n", "Rat"}};
  }

  TouchControls* touch = nullptr;
};

TEST_F(TouchControlsTest, LayoutAtFactorTwoAndTheClickSchemeOff) {
  settings()->set_value("ui_scale", 200);
  frames(2);
  touch->_layout();
  const Vec2 size = touch->get_size();
  EXPECT_EQ(touch->_joy->get_position(), Vec2(52, size.y - 436));
  EXPECT_EQ(touch->_joy_home, Vec2(52 + 148, size.y - 436 + 148));
  const Vec2 attack = centre_of("attack");
  EXPECT_FLOAT_EQ(attack.x, size.x - 212);
  EXPECT_FLOAT_EQ(attack.y, size.y - 200);
  settings()->set_value("control_scheme", "click");
  EXPECT_FALSE(world->click_mode()) << "no click-to-move with touch controls";
}

TEST_F(TouchControlsTest, TheJoysticksReachDeadZoneAndCut) {
  const Vec2 home = touch->_joy_home;
  struct Case {
    Vec2 at;
    Consumed taken;
    Vec2 move;
    const char* why;
  };
  const Case cases[] = {
      {home + Vec2{-74 - 20, 0}, Consumed::yes, {-1, 0}, "20 px outside the drawn circle, inside the grown square"},
      {home + Vec2{-74 - 31, -74 - 31}, Consumed::no, {0, 0}, "outside the grown square"},
      {home + Vec2{10, 0}, Consumed::yes, {0, 0}, "less than 0.18 of the radius: standing"},
      {home + Vec2{0, 37}, Consumed::yes, {0, 0.5f}, "half the radius down"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(down(0, c.at), c.taken) << c.why;
    EXPECT_NEAR(world->touch_move.x, c.move.x, 1e-4) << c.why;
    EXPECT_NEAR(world->touch_move.y, c.move.y, 1e-4) << c.why;
    up(0, c.at);
    EXPECT_EQ(world->touch_move, Vec2(0, 0)) << "released: " << c.why;
    EXPECT_EQ(touch->_joy_finger, -1);
  }
  // A drag of the joystick's finger steers, cut to length 1 beyond the radius; another
  // finger's drag is not the joystick's.
  ASSERT_EQ(down(3, home), Consumed::yes);
  EXPECT_EQ(drag(3, home + Vec2{300, 400}), Consumed::yes);
  EXPECT_NEAR(world->touch_move.x, 0.6f, 1e-4);
  EXPECT_NEAR(world->touch_move.y, 0.8f, 1e-4);
  EXPECT_EQ(drag(3, home + Vec2{74, 0}), Consumed::yes);
  EXPECT_NEAR(world->touch_move.x, 1, 1e-4);
  EXPECT_EQ(drag(4, home), Consumed::no);
  EXPECT_EQ(down(4, home), Consumed::no) << "the joystick has its finger; nothing else is under it";
  frames(3);
  EXPECT_GT(world->me->x, 400) << "the stick walks the hero east";
}

TEST_F(TouchControlsTest, ButtonsAimRepeatAndTakeTheirMouseEvents) {
  mobs(Json::array({mob("near", 700, 300), mob("far", 400, 800)}));
  // Nearest live monster in reach, 20 px up its body; beyond reach the point ahead.
  auto aim = touch->_aim();
  ASSERT_TRUE(aim);
  EXPECT_NEAR(aim->x, 700, 1.0);
  EXPECT_NEAR(aim->y, 280, 1.0);
  world->me->x = 0;
  world->me->y = 300;  // "near" is 700 away, "far" about 640: neither in reach
  aim = touch->_aim();
  EXPECT_EQ(*aim, Vec2(150, 300));
  world->me->f = "";
  EXPECT_EQ(*touch->_aim(), Vec2(0, 450)) << "no facing counts as south";
  world->me->x = 400;

  // Steering with one finger while another holds the skill: both at once.
  ASSERT_EQ(down(0, touch->_joy_home + Vec2{60, 0}), Consumed::yes);
  ASSERT_EQ(down(1, centre_of("skill")), Consumed::yes);
  EXPECT_EQ(touch->_held, (std::map<int, std::string>{{1, "skill"}}));
  EXPECT_GT(world->touch_move.x, 0.5f);
  up(1);
  EXPECT_TRUE(touch->_held.empty());

  // Buttons are matched in table order; "hp" sits under nothing else.
  EXPECT_EQ(down(2, centre_of("hp")), Consumed::yes);
  EXPECT_EQ(touch->_held.at(2), "hp");
  up(2);
  EXPECT_EQ(down(5, {touch->get_size().x / 2, 10}), Consumed::no) << "a touch elsewhere goes on to the world";

  // Sprint flips with each press.
  down(6, centre_of("sprint"));
  EXPECT_TRUE(touch->sprint_on);
  EXPECT_TRUE(world->touch_sprint);
  up(6);
  down(6, centre_of("sprint"));
  EXPECT_FALSE(world->touch_sprint);
  up(6);

  // The mouse events the system makes from a touch on a button are the controls' too.
  InputEvent m = InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, screen(centre_of("mp")).x,
                                                screen(centre_of("mp")).y);
  m.device = engine::DEVICE_TOUCH_MOUSE;
  EXPECT_EQ(touch->touch(m), Consumed::yes);
  m.pressed = false;
  EXPECT_EQ(touch->touch(m), Consumed::yes);
  InputEvent real = InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, screen(centre_of("mp")).x,
                                                   screen(centre_of("mp")).y);
  EXPECT_EQ(touch->touch(real), Consumed::no) << "a real mouse reaches the button itself";
  m = InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, 640, 20);
  m.device = engine::DEVICE_TOUCH_MOUSE;
  EXPECT_EQ(touch->touch(m), Consumed::no);
}

TEST_F(TouchControlsTest, HeldAttackRepeatsAndAPadHidesEverything) {
  world->_on_self(Json{{"binds", {{"lmb", "attack"}, {"rmb", "attack"}}}, {"atk_cd", 0.5}});
  mobs(Json::array({mob("rat", 700, 300)}));
  ASSERT_EQ(down(1, centre_of("attack")), Consumed::yes);
  const std::size_t first = sent("world_use").size();
  for (int i = 0; i < 90; ++i) frames(1);  // about 1.4 s
  const std::size_t later = sent("world_use").size();
  EXPECT_GE(later, first + 2) << "holding attack keeps attacking as the cool-down allows";
  EXPECT_LE(later, first + 4);

  down(0, touch->_joy_home + Vec2{70, 0});
  down(2, centre_of("sprint"));
  ASSERT_TRUE(world->touch_sprint);
  Pad::switch_fake_on();
  Pad::set_using(true);
  frames(2);
  EXPECT_FALSE(touch->visible());
  EXPECT_TRUE(touch->_held.empty());
  EXPECT_EQ(touch->_joy_finger, -1);
  EXPECT_EQ(world->touch_move, Vec2(0, 0));
  EXPECT_FALSE(world->touch_sprint) << "hiding for a pad ends touch sprinting";
  EXPECT_EQ(down(4, centre_of("attack")), Consumed::no) << "hidden controls take no touches";
  Pad::set_using(false);
  frames(2);
  EXPECT_TRUE(touch->visible());
}

}  // namespace
}  // namespace nadrel
