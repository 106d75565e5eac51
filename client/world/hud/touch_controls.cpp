/*
 * Turns touches into play: a joystick at the lower left sets the world's touch_move, and round
 * buttons at the lower right attack, use potions, interact or toggle sprinting. A hook on the
 * input, put in place on entering the tree, sees events before the controls do and passes them to
 * touch(), which tracks fingers by number. Finger touches and real mouse clicks on the buttons
 * both end in press(). Each frame, _process repeats held attacks and hides everything while a
 * gamepad is in use.
 */
#include "client/world/hud/touch_controls.h"

#include "client/game.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/render/draw_list.h"
#include "engine/ui/button.h"

#include <cmath>
#include <memory>

namespace nadrel {

using engine::Color;
using engine::Rect2;
using engine::Vec2;

namespace {

const Color DARK{0.03f, 0.04f, 0.08f, 0.55f};

Color lightened(Color c, float by) { return Color{c.r + (1 - c.r) * by, c.g + (1 - c.g) * by, c.b + (1 - c.b) * by, c.a}; }

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

engine::FrameBox disc(Color fill, Color border, float d) { return Style::box(fill, border, d / 2, 2, 0); }

// The joystick, drawn in its own unscaled coordinates around (JOY_R, JOY_R).
class JoyView : public engine::Control {
 public:
  explicit JoyView(TouchControls* owner) : engine::Control("Joystick"), _owner(owner) {
    // The joystick takes no pointer input itself; the owner's hook handles its finger.
    set_mouse_filter(engine::MouseFilter::ignore);
    set_custom_minimum_size({2 * TouchControls::JOY_R, 2 * TouchControls::JOY_R});
    set_size({2 * TouchControls::JOY_R, 2 * TouchControls::JOY_R});
  }

 protected:
  void _draw(engine::DrawList& list) override {
    constexpr float R = TouchControls::JOY_R, K = TouchControls::KNOB_R;
    const Vec2 c{R, R};
    list.add_circle(c, R, Color{0.03f, 0.04f, 0.08f, 0.35f});
    list.add_arc(c, R - 1, 0, 6.2831853f, Style::ACCENT.with_alpha(0.55f), 2);
    // The knob is drawn from the very value the world moves by. Its length is at most 1 when set
    // by _joy_at, so the factor R - K keeps the knob inside the ring.
    const Vec2 m = _owner->world ? _owner->world->touch_move : Vec2{};
    const Vec2 knob = c + m * (R - K);
    list.add_circle(knob, K, Style::ACCENT.with_alpha(0.55f));
    list.add_arc(knob, K, 0, 6.2831853f, Style::ACCENT_LIGHT.with_alpha(0.9f), 2);
  }

 private:
  TouchControls* _owner;
};

}  // namespace

// The last pair is the distance of the button's centre from the bottom-right corner, before
// scaling. An empty colour means the accent. press() matches the ids, and _style_sprint takes
// entry 5, so sprint must keep that place.
const std::array<TouchControls::ButtonLayout, 6> TouchControls::BUTTONS{{
    {"attack", "\u2694", 92, "#e0673a", {106, 100}},
    {"skill", "\u2726", 66, "#b98cf0", {210, 72}},
    {"interact", "E", 56, "", {382, 124}},
    {"hp", "\u2764", 50, "#e05555", {296, 52}},
    {"mp", "\u271a", 50, "#6aa6e8", {296, 124}},
    {"sprint", "\u00bb", 50, "", {378, 52}},
}};

TouchControls::TouchControls() : engine::Control("TouchControls") {
  set_full_rect();
  set_mouse_filter(engine::MouseFilter::ignore);
  auto joy = std::make_unique<JoyView>(this);
  _joy = static_cast<engine::Control*>(add_child(std::move(joy)));
  for (const ButtonLayout& layout : BUTTONS) {
    auto b = std::make_unique<engine::Button>(std::string(layout.glyph));
    b->set_name(std::string(layout.id));
    // Without this a click would move the keyboard focus to the button.
    b->set_focus_mode(engine::FocusMode::none);
    b->set_custom_minimum_size({layout.diameter, layout.diameter});
    b->set_size({layout.diameter, layout.diameter});
    b->set_font_size(std::floor(0.42f * layout.diameter));
    const Color col = _colour_of(layout);
    const engine::FrameBox normal = disc(DARK, col.with_alpha(0.75f), layout.diameter);
    for (const char* state : {"normal", "hover", "focus", "disabled"}) b->set_frame_override(state, normal);
    b->set_frame_override("pressed", disc(col.with_alpha(0.35f), col, layout.diameter));
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"}) b->set_color_override(c, lightened(col, 0.25f));
    // A mouse press works too (a desktop with NADREL_TOUCH); touches are taken before the button.
    const std::string id(layout.id);
    // The id is captured by value, because the loop's variable is gone when the signal fires.
    b->pressed.connect(this, [this, id] { press(id); });
    _buttons[id] = static_cast<engine::Button*>(add_child(std::move(b)));
  }
  set_process(true);
  // Must come last: _layout uses the joystick and looks up all the buttons made above.
  _layout();
}

TouchControls::~TouchControls() {
  if (_input && _hook) _input->remove_handler(_hook);
}

bool TouchControls::wanted() { return engine::env_has("NADREL_TOUCH") || Settings::is_mobile(); }

Color TouchControls::_colour_of(const ButtonLayout& b) const {
  return b.colour.empty() ? Style::ACCENT : Color::hex(b.colour);
}

float TouchControls::_k() const { return UI::inst() ? float(UI::inst()->ui_factor()) : 1.0f; }

void TouchControls::_enter_tree() {
  engine::Control::_enter_tree();
  UI* ui = UI::inst();
  engine::Input* input = ui ? ui->input() : nullptr;
  // With the same input the hook is already in place; with another one it is taken off the old
  // input first.
  if (!input || input == _input) return;
  if (_input && _hook) _input->remove_handler(_hook);
  _input = input;
  // The hook holds only a weak reference, so a call after the control is gone leaves the event to
  // others.
  _hook = _input->add_pre_hook([w = engine::Weak<TouchControls>(this)](const engine::InputEvent& e) {
    TouchControls* self = w.get();
    return self ? self->touch(e) : engine::Consumed::no;
  });
  resized.connect(this, [this] { _layout(); });
  _layout();
}

void TouchControls::_exit_tree() {
  if (_input && _hook) _input->remove_handler(_hook);
  _input = nullptr;
  _hook = 0;
  // Letting go here keeps the player from walking on with the last joystick direction after the
  // controls have left.
  _release();
  engine::Control::_exit_tree();
}

void TouchControls::_layout() {
  const float k = _k();
  const Vec2 size = get_size();
  // The joystick's top-left corner: at scale 1 it leaves 26 pixels on the left and 70 below.
  const Vec2 corner{26 * k, size.y - (2 * JOY_R + 70) * k};
  _joy->set_scale({k, k});
  _joy->set_position(corner);
  // The centre in this control's coordinates, from which _joy_at measures the finger.
  _joy_home = corner + Vec2{JOY_R, JOY_R} * k;
  for (const ButtonLayout& layout : BUTTONS) {
    engine::Button* b = _buttons[std::string(layout.id)];
    b->set_scale({k, k});
    // At scale 1 on 1280 x 720, the attack button is centred at (1174, 620).
    const Vec2 centre{size.x - layout.from_corner.x * k, size.y - layout.from_corner.y * k};
    b->set_position(centre - Vec2{layout.diameter, layout.diameter} * (k / 2));
  }
  _joy->queue_redraw();
}

Rect2 TouchControls::_joy_rect() const {
  const float k = _k();
  // Sizes are kept unscaled, so the hit area has to apply the factor itself, as _button_at does
  // too.
  return Rect2{_joy->get_position(), Vec2{2 * JOY_R, 2 * JOY_R} * k};
}

std::string TouchControls::_button_at(Vec2 p) const {
  const float k = _k();
  for (const ButtonLayout& layout : BUTTONS) {
    const engine::Button* b = _buttons.at(std::string(layout.id));
    // The whole square around a button counts, corners included; the first match in BUTTONS wins.
    if (Rect2{b->get_position(), Vec2{layout.diameter, layout.diameter} * k}.has_point(p)) return std::string(layout.id);
  }
  return {};
}

bool TouchControls::_on_controls(Vec2 p) const {
  const float k = _k();
  return _joy_rect().grown(JOY_GRAB_PX * k).has_point(p) || !_button_at(p).empty();
}

engine::Consumed TouchControls::touch(const engine::InputEvent& e) {
  using T = engine::InputEventType;
  if (!world || !is_visible_in_tree()) return engine::Consumed::no;
  const Vec2 p = to_local({e.x, e.y});
  // The mouse events the system makes from touches follow the touch they came from.
  if (e.device == engine::DEVICE_TOUCH_MOUSE && (e.type == T::mouse_button || e.type == T::mouse_motion)) {
    // A touch is followed by mouse events made from it. If their press lands on the controls, they
    // are taken up to the release, even after sliding off; otherwise one tap would also click the
    // button underneath and act twice.
    if (e.type == T::mouse_button && e.pressed && _on_controls(p)) _touch_mouse = true;
    // Read before the release clears the flag, so the release is taken as well.
    const bool mine = _touch_mouse;
    if (e.type == T::mouse_button && !e.pressed) _touch_mouse = false;
    return mine ? engine::Consumed::yes : engine::Consumed::no;
  }
  if (e.type == T::touch && e.pressed) {
    // One finger owns the joystick until it lifts. A second one there is tested against the
    // buttons instead.
    if (_joy_finger < 0 && _joy_rect().grown(JOY_GRAB_PX * _k()).has_point(p)) {
      _joy_finger = e.finger;
      _joy_at(p);
      return engine::Consumed::yes;
    }
    const std::string id = _button_at(p);
    if (id.empty()) return engine::Consumed::no;
    // Remembered by finger, so that _process can repeat the action until this finger lifts.
    _held[e.finger] = id;
    press(id);
    return engine::Consumed::yes;
  }
  if (e.type == T::touch && !e.pressed) {
    if (e.finger == _joy_finger) {
      _joy_finger = -1;
      _move({0, 0});
    }
    _held.erase(e.finger);
    // Lifting a finger is passed on even when its press was taken here.
    return engine::Consumed::no;
  }
  if (e.type == T::touch_drag && e.finger == _joy_finger) {
    _joy_at(p);
    return engine::Consumed::yes;
  }
  return engine::Consumed::no;
}

void TouchControls::_joy_at(Vec2 p) {
  // Measured in joystick radii, then cut to length 1: a finger two radii to the right gives (1,
  // 0). Inside the dead zone the player stands still; beyond it the value is used as it is.
  Vec2 d = (p - _joy_home) / (JOY_R * _k());
  const float len = length(d);
  if (len > 1) d = d / len;
  _move(length(d) > DEAD_ZONE ? d : Vec2{0, 0});
}

void TouchControls::_move(Vec2 v) {
  if (world) world->touch_move = v;
  _joy->queue_redraw();
}

std::optional<Vec2> TouchControls::_aim() const {
  if (!world || !world->me) return std::nullopt;
  const Vec2 me{float(world->me->x), float(world->me->y)};
  const MobEnt* best = nullptr;
  // Starting at the range makes one comparison do both jobs: a monster must be within reach and
  // nearer than the best so far.
  float best_d = AIM_RANGE;
  for (const auto& [id, w] : world->ents) {
    const auto* m = dynamic_cast<const MobEnt*>(w.get());
    if (!m || m->dying || m->is_queued_for_deletion()) continue;
    const float d = length(m->position() - me);
    if (d < best_d) best = m, best_d = d;
  }
  // Aims 20 pixels above the monster's position. With no monster in range, the aim is a point
  // ahead of the player, south for any facing not named.
  if (best) return best->position() - Vec2{0, 20};
  const std::string& f = world->me->f;
  const Vec2 dir = f == "north" ? Vec2{0, -1} : f == "west" ? Vec2{-1, 0} : f == "east" ? Vec2{1, 0} : Vec2{0, 1};
  return me + dir * AHEAD_PX;
}

// Attacks are skipped when there is no player to aim from, and an unknown id does nothing.
void TouchControls::press(const std::string& id) {
  if (!world) return;
  if (id == "attack" || id == "skill") {
    if (const auto aim = _aim()) world->use(id == "attack" ? "lmb" : "rmb", *aim);
  } else if (id == "interact") {
    if (Game* g = Game::inst()) g->emit("world_interact", engine::Json::object());
  } else if (id == "hp" || id == "mp") {
    world->use_potion(id);
  } else if (id == "sprint") {
    sprint_on = !sprint_on;
    // The world's flag and the button's look change together with sprint_on, so the three stay in
    // step.
    world->touch_sprint = sprint_on;
    _style_sprint();
  }
}

void TouchControls::_style_sprint() {
  engine::Button* b = _buttons["sprint"];
  const ButtonLayout& layout = BUTTONS[5];
  const Color glyph = sprint_on ? Style::ACCENT_LIGHT : lightened(Style::ACCENT, 0.25f);
  for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"}) b->set_color_override(c, glyph);
  const engine::FrameBox look =
      disc(sprint_on ? Style::ACCENT.with_alpha(0.35f) : DARK, Style::ACCENT.with_alpha(0.75f), layout.diameter);
  // The pressed look is left alone; only the resting states show whether sprinting is on.
  for (const char* state : {"normal", "hover", "focus", "disabled"}) b->set_frame_override(state, look);
}

void TouchControls::_release() {
  _held.clear();
  _touch_mouse = false;
  // The world is touched only if a finger held the joystick or a movement is still set.
  if (_joy_finger >= 0 || (world && (world->touch_move.x != 0 || world->touch_move.y != 0))) _move({0, 0});
  _joy_finger = -1;
}

void TouchControls::_process(double) {
  const bool pad = Pad::is_using() && Pad::connected();
  if (pad) {
    // Runs once, on the change to the pad. Held fingers are dropped too, so no attack goes on
    // repeating when the controls come back.
    if (visible()) {
      hide();
      _release();
      // Hiding for a pad ends touch sprinting too: the pad has its own sprint.
      if (sprint_on) press("sprint");
    }
    return;
  }
  if (!visible()) show();
  // Only attack and skill repeat each frame while held. Repeating sprint would flip it on and off,
  // and potions and interact act once per touch.
  for (const auto& [finger, id] : _held)
    if (id == "attack" || id == "skill") press(id);
}

}  // namespace nadrel
