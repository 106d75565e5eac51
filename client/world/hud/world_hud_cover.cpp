// The loading and teleport cover (a plain black cover for map loads nobody announced, an iris that
// closes on the hero and opens at the destination for teleports, the area title and rising motes
// on it), the area title shown once a map is entered, and the death screen with its countdown.
#include "client/world/hud/world_hud.h"

#include "client/main_shell.h"
#include "client/ui/menu_screen.h"
#include "client/ui/quest_ui.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/fx/vfx.h"
#include "client/world/hud/dungeon_load.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/shader_rect.h"
#include "client/world/sound/sfx.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/core/tween.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"

#include <array>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

namespace {

// These values go to the shader's float uniform "mode", which tells them apart at the halves 0.5,
// 1.5 and 2.5. Constants and thresholds have to change together.
constexpr int IRIS_FULL = 0, IRIS_CLOSING = 1, IRIS_OPENING = 2, IRIS_PLAIN = 3;
constexpr double IRIS_FIRST_STEP_S = 0.1;

// The closing mode is opaque within r of the centre and thins out over the next 70 px, so a
// growing r spreads the dark outwards from the hero. The opening mode is the reverse: clear within
// r and opaque from r + 90 on. With r at 100, a pixel 135 px away is half covered while closing,
// and one 145 px away while opening. Full and plain modes ignore r and the centre.
const char* IRIS_CODE = R"(
uniform vec2 center;
uniform float r;
uniform float mode;
uniform vec2 res;
vec4 shade(vec2 uv, vec4 color) {
  vec2 p = uv * res;
  float d = length(p - res * 0.5) / max(1.0, 0.5 * length(res));
  vec3 col = mix(vec3(0.082, 0.071, 0.149), vec3(0.039, 0.035, 0.078), smoothstep(0.0, 0.55, d));
  col = mix(col, vec3(0.012, 0.012, 0.02), smoothstep(0.55, 1.0, d));
  float dc = length(p - center);
  float a = 1.0;
  if (mode > 2.5) {
    col = vec3(0.0);
  } else if (mode > 1.5) {
    a = clamp((dc - r) / 90.0, 0.0, 1.0);
  } else if (mode > 0.5) {
    a = 1.0 - clamp((dc - r) / 70.0, 0.0, 1.0);
  }
  return vec4(col, a * color.a);
}
)";

// Created at the first call and then shared, so the source is compiled for no more than one shader
// object.
const std::shared_ptr<engine::Shader>& iris_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(IRIS_CODE);
  return s;
}

// A 1 px line in the accent colour, clear at both ends and 80 % opaque in the middle.
class CoverRule : public engine::Control {
 public:
  // The rule has no width of its own; _tp_title widens it by raising the minimum width and
  // _tp_title_clear sets that back to zero.
  CoverRule() : engine::Control("Rule") { set_custom_minimum_size({0, 1}); }

 protected:
  void _draw(engine::DrawList& list) override {
    const Vec2 s = get_size();
    if (s.x <= 0) return;
    Color mid = Style::ACCENT;
    mid.a = 0.8f;
    Color end = Style::ACCENT;
    end.a = 0;
    const float h = std::max(1.0f, s.y);
    // Two quads meet in the middle, each blending from clear to the middle colour through its
    // corner colours. One quad could not be clear at both ends and bright between them.
    const Vec2 left[] = {{0, 0}, {s.x / 2, 0}, {s.x / 2, h}, {0, h}};
    const Color lc[] = {end, mid, mid, end};
    const Vec2 right[] = {{s.x / 2, 0}, {s.x, 0}, {s.x, h}, {s.x / 2, h}};
    const Color rc[] = {mid, end, end, mid};
    list.add_polygon(left, lc);
    list.add_polygon(right, rc);
  }
};

// The motes, drawn with additive blending from the HUD's list.
class MoteLayer : public engine::Control {
 public:
  // Keeps pointers and no copies, so each draw sees the current motes and the card's current
  // state. The vector and the card must outlive this layer.
  MoteLayer(const std::vector<CoverMote>* motes, const DungeonLoad* card)
      : engine::Control("Motes"), _motes(motes), _card(card) {
    set_material(engine::Material::create(engine::Shader::default_shader(), engine::BlendMode::add));
  }

 protected:
  void _draw(engine::DrawList& list) override {
    for (const CoverMote& m : *_motes) {
      // The brightness follows half a sine wave over the mote's life: zero at birth, 0.55 at half
      // its life and zero again at the end, so motes neither pop in nor vanish. The floor on m.max
      // avoids a division by zero.
      const double a = 0.55 * std::sin(std::numbers::pi * m.life / std::max(1e-6, m.max));
      Color c = m.gold ? Color::hex("#f0c878") : Color::hex("#beaaff");
      double k = 1.0;
      if (_card && _card->visible()) {
        // While the dungeon card shows, the motes take its light.
        c = _card->glow;
        // Gold motes stay distinct under the card's light by moving 30 % towards white, with the
        // alpha unchanged.
        if (m.gold) c = c.lerp(Color{1, 1, 1, c.a}, 0.3f);
        k = 1.3;
      }
      // Four circles of shrinking size each add a quarter of the brightness. They overlap fully in
      // the middle and the outermost stands alone at the rim, which gives a soft glow. At a
      // brightness of 0.55 each circle adds 0.1375.
      for (float f : {1.0f, 0.78f, 0.56f, 0.34f}) {
        Color d = c;
        d.a = float(std::clamp(k * a / 4.0, 0.0, 1.0));
        list.add_circle(m.p, float(4 * m.r * f), d);
      }
    }
  }

 private:
  const std::vector<CoverMote>* _motes;
  const DungeonLoad* _card;
};

}  // namespace

// --- construction ---

void WorldHud::_build_cover() {
  // One quad through the iris shader over the whole rectangle.
  _cover = make_child<ShaderRect>("Cover", "res");
  _cover->set_full_rect();
  // While it is visible, the cover takes the mouse input, so clicks do not reach what lies below
  // it.
  _cover->set_mouse_filter(engine::MouseFilter::stop);
  _tp_mat = engine::Material::create(iris_shader());
  _tp_mat->set_param("center", Vec2{0, 0});
  _tp_mat->set_param("r", 0.0f);
  _tp_mat->set_param("mode", 0.0f);
  _tp_mat->set_param("res", Vec2{1, 1});
  _cover->set_material(_tp_mat);

  // The dungeon card lies first, under the motes and the title card.
  _dg = _cover->make_child<DungeonLoad>();

  _tp_motes = _cover->make_child<MoteLayer>(&_tp_parts, _dg);
  _tp_motes->set_full_rect();
  _tp_motes->set_mouse_filter(engine::MouseFilter::ignore);

  _tp_card = _cover->make_child<engine::BoxContainer>(engine::Orientation::vertical, "TitleCard");
  _tp_card->set_alignment(engine::Alignment::center);
  _tp_card->set_separation(4);
  _tp_card->set_mouse_filter(engine::MouseFilter::ignore);
  _tp_card->set_dock(engine::Dock::center);
  // The middle pass makes the title and the other two make the rules above and below it, stored as
  // 0 and 1. All three start clear and are revealed by _tp_title.
  for (int i = 0; i < 3; ++i) {
    if (i == 1) {
      _cover_label = _tp_card->make_child<engine::Label>("", "CoverTitle");
      _cover_label->set_font(Style::display(30, 600).with_extra_spacing(5));
      _cover_label->set_font_size(30);
      _cover_label->set_color(Color::hex("#efe6d2"));
      Color glow = Style::ACCENT;
      glow.a = 0.22f;
      _cover_label->set_shadow(glow, {0, 0}, 3);
      _cover_label->set_align(engine::TextAlign::center, engine::VAlign::center);
      _cover_label->set_custom_minimum_size({0, 66});
      _cover_label->set_mouse_filter(engine::MouseFilter::ignore);
      _cover_label->set_modulate(Color{1, 1, 1, 0});
      continue;
    }
    auto* rule = _tp_card->make_child<CoverRule>();
    rule->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
    rule->set_mouse_filter(engine::MouseFilter::ignore);
    rule->set_modulate(Color{1, 1, 1, 0});
    _tp_rules[i == 0 ? 0 : 1] = rule;
  }
  _cover->hide();
}

void WorldHud::_build_misc() {
  _down = make_child<engine::Control>("Down");
  _down->set_full_rect();
  // The death screen also holds back mouse input from what lies below it.
  _down->set_mouse_filter(engine::MouseFilter::stop);
  auto* veil = _down->make_child<engine::ColorRect>(Color{0.12f, 0.01f, 0.01f, 0.62f}, "Veil");
  veil->set_full_rect();
  veil->set_mouse_filter(engine::MouseFilter::ignore);
  auto* col = _down->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Text");
  col->set_dock(engine::Dock::center);
  col->set_alignment(engine::Alignment::center);
  col->set_separation(8);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  auto* head = col->make_child<engine::Label>("You have fallen", "Heading");
  head->set_font(Style::display(34, 700));
  head->set_font_size(34);
  head->set_color(Color::hex("#ff6a5a"));
  head->set_outline(4, Color{0, 0, 0, 0.8f});
  head->set_align(engine::TextAlign::center);
  _down_label = col->make_child<engine::Label>("Returning to the village…", "Countdown");
  _down_label->set_font_size(15);
  _down_label->set_color(Style::ACCENT_PALE);
  _down_label->set_align(engine::TextAlign::center);
  _down->hide();
}

// --- the iris ---

Vec2 WorldHud::_hero_point() const {
  // The point is 24 map pixels above the hero's position, converted to the screen. Without a hero
  // entity on the map the iris uses the middle of the HUD.
  if (world && !world->me_id.empty()) {
    auto it = world->ents.find(world->me_id);
    if (it != world->ents.end())
      if (auto* e = dynamic_cast<engine::CanvasItem*>(it->second.get()))
        return world->world_to_screen(e->position() - Vec2{0, 24});
  }
  return get_size() * 0.5f;
}

float WorldHud::_diagonal() const {
  const Vec2 s = get_size();
  return std::hypot(s.x, s.y);
}

// Keeps the stored mode, radius and centre equal to the shader parameters. The stored copies let a
// later step change one value and pass the others on.
void WorldHud::_set_iris(int mode, float r, Vec2 center) {
  _iris_mode = mode;
  _iris_r = r;
  _iris_center = center;
  if (_tp_mat) {
    _tp_mat->set_param("mode", float(mode));
    _tp_mat->set_param("r", r);
    _tp_mat->set_param("center", center);
  }
  if (_cover) _cover->queue_redraw();
}

// Starts a timed change of the radius around the stored centre and replaces any iris still
// running; the done step of a replaced iris is never called. Raising _tp_iris marks older runs as
// outdated, and the floor on the duration keeps the division in _iris_step valid.
void WorldHud::_iris(float from, float to, double dur, int mode, bool ease_in, std::function<void()> done) {
  IrisRun run;
  run.gen = ++_tp_iris;
  run.from = from;
  run.to = to;
  run.dur = std::max(1e-3, dur);
  run.start = _now();
  run.ease_in = ease_in;
  run.done = std::move(done);
  _iris_run = std::move(run);
  _set_iris(mode, from, _iris_center);
}

void WorldHud::_iris_step() {
  if (!_iris_run) return;
  if (_iris_run->gen != _tp_iris) {
    _iris_run.reset();  // a newer iris, or the cover was shut at once
    return;
  }
  // A long frame just as the iris starts (the last step of a map's build often is one) would
  // finish it unseen: the first step that moves it counts at most IRIS_FIRST_STEP_S.
  const double now = _now();
  // For example, if the iris starts at 10.0 and the first later step comes at 10.5, the start
  // moves to 10.4 and the step counts as 0.1 seconds. The moved flag limits this to one correction
  // per run.
  if (!_iris_run->moved && now > _iris_run->start) {
    _iris_run->moved = true;
    _iris_run->start = std::max(_iris_run->start, now - IRIS_FIRST_STEP_S);
  }
  const double k = std::min(1.0, (now - _iris_run->start) / _iris_run->dur);
  // Easing in starts slowly and easing out ends slowly: halfway through the time, the first has
  // covered 0.125 of the way and the second 0.875.
  const double e = _iris_run->ease_in ? k * k * k : 1.0 - std::pow(1.0 - k, 3.0);
  _set_iris(_iris_mode, float(_iris_run->from + (_iris_run->to - _iris_run->from) * e), _iris_center);
  if (k >= 1.0) {
    // The done step is taken out and the run cleared before the call, so a done step may start
    // another iris without having it wiped afterwards.
    auto done = std::move(_iris_run->done);
    _iris_run.reset();
    if (done) done();
  }
}

// Fades the title and its rules in for a real text, and out for an empty text or "…". When fading
// out, the old words stay in the label so they remain readable until they are gone.
void WorldHud::_tp_title(const std::string& text) {
  const bool on = !text.empty() && text != "…";
  if (on) _cover_label->set_text(engine::to_upper_utf8(text));
  if (_title_tw) _title_tw->kill();
  _title_tw = engine::create_tween(this);
  _title_tw->set_parallel(true);
  // The tween starts from the present alpha and width, so a change in the middle of a fade
  // continues without a jump.
  const float a0 = _cover_label->modulate().a;
  _title_tw->tween_method<float>([this](float a) { _cover_label->set_modulate(Color{1, 1, 1, a}); }, a0,
                                 on ? 1.0f : 0.0f, 0.5);
  for (engine::Control* rule : _tp_rules) {
    const float ra = rule->modulate().a, rw = rule->custom_minimum_size().x;
    _title_tw->tween_method<float>([rule](float a) { rule->set_modulate(Color{1, 1, 1, a}); }, ra, on ? 1.0f : 0.0f,
                                   0.6);
    _title_tw->tween_method<float>([rule](float w) { rule->set_custom_minimum_size({w, 1}); }, rw,
                                   on ? RULE_W : 0.0f, 0.6);
  }
}

// Resets the title at once, with no fade. The running tween is killed first, or it would go on
// writing its own values over these.
void WorldHud::_tp_title_clear() {
  if (_title_tw) _title_tw->kill();
  _title_tw.reset();
  _cover_label->set_modulate(Color{1, 1, 1, 0});
  for (engine::Control* rule : _tp_rules) {
    rule->set_modulate(Color{1, 1, 1, 0});
    rule->set_custom_minimum_size({0, 1});
  }
}

void WorldHud::_show_waiting_card() {
  // Does nothing when no card is waiting or one is already up, so the steps that complete the
  // cover can call it freely.
  if (_dg && !_dg_card.empty() && !_dg->active) _dg->show_card(_dg_card);
}

// A negative _plain_left means that no plain fade is running.
void WorldHud::_stop_plain_fade() { _plain_left = -1.0; }

void WorldHud::_plain_step(double dt) {
  if (_plain_left < 0 || !_cover) return;
  // The first steps after a map load can be very long. Capping them keeps the fade from being used
  // up in a single frame.
  if (_plain_short_steps > 0) {
    --_plain_short_steps;
    dt = std::min(dt, PLAIN_SHORT_STEP_S);
  }
  _plain_left = std::max(0.0, _plain_left - dt);
  _cover->set_modulate(Color{1, 1, 1, float(_plain_left / PLAIN_FADE_S)});
  if (_plain_left > 0) return;
  _plain_left = -1.0;
  // The cover is hidden with its alpha left at zero, which is why tp_out and loading set the
  // modulate back to white before they show it again.
  _cover->hide();
  _lifting = false;
}

// A cover that is lifting no longer counts, although it can still be seen.
bool WorldHud::covered() const { return _cover && _cover->visible() && !_lifting; }

void WorldHud::_hero_fx(bool out) {
  if (!world || world->me_id.empty()) return;
  auto it = world->ents.find(world->me_id);
  engine::Node* hero = it != world->ents.end() ? it->second.get() : nullptr;
  // The visual effect needs the hero's entity, while the sound plays as long as the hero's id is
  // known.
  if (world->vfx && hero) {
    if (out) world->vfx->tp_out(hero);
    else world->vfx->tp_in(hero);
  }
  if (world->sfx) world->sfx->teleport(out ? "out" : "in");
}

// Begins a teleport: shows the cover around the hero, cancels whatever an earlier teleport or load
// left running, and after a short delay closes the iris. The waiting card has to be in _dg_card
// before this call, since an empty one hides the card at once.
void WorldHud::tp_out() {
  const Vec2 at = _hero_point();
  _stop_plain_fade();
  _cover->set_modulate(Color::white());
  _cover->show();
  _plain = false;
  _tp_out = true;
  _tp_covered = false;
  _tp_titled = false;
  _lifting = false;
  _dg_hold = false;
  if (_dg && _dg_card.empty()) _dg->hide_card(0);
  // Delayed steps compare their own number with _open_gen, so raising it turns those of an earlier
  // teleport into no-ops.
  const std::uint64_t gen = ++_open_gen;
  // An opening iris of an earlier teleport must not lift this teleport's cover.
  ++_tp_iris;
  _iris_run.reset();
  _set_iris(IRIS_CLOSING, 0, at);
  _tp_title_clear();
  _hero_fx(true);
  if (auto* sch = _sched())
    sch->after(this, TP_CLOSE_DELAY_S, [this, gen] {
      // Besides a newer teleport, the delay may have been overtaken by the opening or by loading,
      // which covers the screen at once. In each case this iris must not start.
      if (gen != _open_gen || !_tp_out || _tp_covered) return;
      // The farthest corner is at most one diagonal away from a centre on the screen, so with the
      // extra 100 px the dark covers everything when the iris ends.
      _iris(0, _diagonal() + 100, 0.38, IRIS_CLOSING, true, [this] {
        _tp_covered = true;
        _show_waiting_card();
      });
    });
}

// Ends a teleport. With a dungeon card up, the order is: wait out hold_left, hide the card, wait
// 0.3 seconds, then open. Without a card the opening starts directly.
void WorldHud::tp_in() {
  // The card's wait is already running and will open the cover, so a second request must not start
  // another.
  if (_dg_hold) return;
  if (_dg && _dg->active) {
    // The card stays up for the rest of its minimum time, then fades before the iris opens.
    const std::uint64_t gen = _open_gen;
    auto* sch = _sched();
    if (!sch) {
      _dg_card = Json::object();
      _dg->hide_card();
    } else {
      _dg_hold = true;
      sch->after(this, _dg->hold_left(), [this, gen] {
        // If a new teleport began during the wait, the hold flag and the card belong to it now and
        // are left alone.
        if (gen != _open_gen) return;
        _dg_hold = false;
        _dg_card = Json::object();
        _dg->hide_card();
        if (auto* s2 = _sched())
          s2->after(this, 0.3, [this, gen] {
            if (gen != _open_gen) return;
            _open_after_card();
          });
      });
      return;
    }
  }
  _open_after_card();
}

// Marks the cover as lifting right away, so covered() turns false before the iris moves. The
// hero's place is read again here because it has changed since the closing.
void WorldHud::_open_after_card() {
  _dg_card = Json::object();
  _tp_out = false;
  _lifting = true;
  _iris_center = _hero_point();
  _hero_fx(false);
  const std::uint64_t gen = _open_gen;
  if (auto* sch = _sched())
    sch->after(this, TP_OPEN_DELAY_S, [this, gen] {
      // Clearing _lifting is how loading takes back an opening that has not started its iris yet;
      // without this test the cover would open over the new load.
      if (gen != _open_gen || _tp_out || !_lifting) return;
      _tp_title("");
      _iris(0, _diagonal() + 120, 0.65, IRIS_OPENING, false, [this] {
        _cover->hide();
        _lifting = false;
        // Leaves the hidden cover in full mode with a radius of zero.
        _set_iris(IRIS_FULL, 0, _iris_center);
      });
    });
}

// A title raises or keeps the cover and an empty one lifts it. A cover raised here with no
// teleport under way is plain black and shows no title; a teleport's cover gets the title and
// opens through tp_in.
void WorldHud::loading(const std::string& title) {
  StandInLog::record("hud.loading " + title);
  if (!title.empty()) _cover_title = title;
  if (!_cover) return;
  if (title.empty()) {
    if (_plain && _cover->visible()) {
      _plain = false;
      _lifting = true;
      _cover->set_modulate(Color::white());
      _plain_left = PLAIN_FADE_S;
      // Read by _plain_step, which shortens that many steps of the fade.
      _plain_short_steps = 2;
    } else if (_cover->visible() && !_lifting) {
      tp_in();
    }
    return;
  }
  // The cover going up again ends a lift still under way: the plain fade, or an opening iris.
  if (_plain_left >= 0) {
    // The fading cover is hidden first so that the code below treats it as down and raises a fresh
    // plain cover at full alpha.
    _stop_plain_fade();
    _cover->hide();
    _lifting = false;
  }
  if (_lifting && _cover->visible()) {
    // Outdating the iris and dropping its run also drops its done step, which would have hidden
    // the cover under the new load.
    ++_tp_iris;
    _iris_run.reset();
    _lifting = false;
    _set_iris(IRIS_FULL, 0, _iris_center);
  }
  if (_plain && _cover->visible()) return;
  if (!_cover->visible()) {
    _cover->set_modulate(Color::white());
    _cover->show();
    _plain = true;
    _tp_title_clear();
    _set_iris(IRIS_PLAIN, 0, get_size() * 0.5f);
    return;
  }
  if (_tp_out && !_tp_covered) {
    // The load has begun before the closing iris was done, so the screen is covered at once. The
    // dropped run would have set _tp_covered and shown the waiting card, so both are done here.
    ++_tp_iris;
    _iris_run.reset();
    _tp_covered = true;
    _set_iris(IRIS_FULL, _iris_r, _iris_center);
    _show_waiting_card();
  }
  // A real title means that a load is under way, and set_paused then leaves the opening to the
  // call of loading with an empty title.
  if (title != "…") _tp_titled = true;
  // While a dungeon card is set, it takes the place of the title.
  if (_dg_card.empty()) _tp_title(title);
}

void WorldHud::set_paused(bool p, bool fade, bool text_ui, const Json& dungeon) {
  StandInLog::record(std::string("hud.set_paused ") + (p ? "1" : "0") + (fade ? " fade" : "") +
                     (text_ui ? " text_ui" : "") + (dungeon.is_object() ? " dungeon" : ""));
  if (p && fade) {
    // Stored before tp_out, which reads it to decide whether a card still up is hidden.
    _dg_card = dungeon.is_object() ? dungeon : Json::object();
    tp_out();
  } else if (!p && _cover && _cover->visible() && _tp_out && !_tp_titled) {
    // Resuming opens the cover for a teleport that never received a title, such as one without a
    // load. With a title, opening here could show an unfinished map.
    tp_in();
  }
  // The menu screen lies over the world only while a map shows: without one it is the page itself.
  if (!world || !world->active()) return;
  auto* ui = UI::inst();
  auto* shell = ui ? dynamic_cast<Main*>(ui->main.get()) : nullptr;
  if (!shell || !shell->menu) return;
  // A pause brings up the menu only when text_ui is set, while resuming hides it in either case.
  if (p && text_ui) shell->menu->show();
  else if (!p) shell->menu->hide();
}

// --- the area title ---

void WorldHud::entered(const Json& d) {
  if (_area_title) {
    _area_title->set_text(engine::to_upper_utf8(engine::jstr(d, "title")));
    // Without the kill, two tweens would write the same alpha when areas are entered in quick
    // succession.
    if (_area_tw) _area_tw->kill();
    _area_title->set_modulate(Color{1, 1, 1, 0});
    _area_tw = engine::create_tween(this);
    const auto set = [this](float a) { _area_title->set_modulate(Color{1, 1, 1, a}); };
    _area_tw->tween_method<float>(set, 0.0f, 1.0f, 0.6);
    _area_tw->tween_interval(2.4);
    _area_tw->tween_method<float>(set, 1.0f, 0.0f, 1.2);
  }
  // The panel belongs to a boss of the area just left.
  if (_boss) _boss->hide();
  if (quests) quests->entered(d);
  if (minimap) minimap->build(world ? world->map : nullptr, engine::jstr(d, "title"), d);
  _show_help();
  StandInLog::record("hud.entered " + engine::jstr(d, "area"));
}

// --- the death screen ---

void WorldHud::show_down(double secs) {
  StandInLog::record("hud.show_down " + std::to_string(int(secs)));
  is_down = true;
  // Stores the end time instead of a remainder, so the countdown does not depend on frame rate. A
  // duration that is not finite counts as 10 seconds.
  _down_until = _now() + (std::isfinite(secs) ? secs : 10.0);
  if (_down_label)
    _down_label->set_text("Returning to the village… " +
                          std::to_string(int(std::max(0.0, std::ceil(_down_until - _now())))) + "s");
  if (_down) _down->show();
}

void WorldHud::hide_down(std::int64_t gold_lost) {
  StandInLog::record("hud.hide_down " + std::to_string(gold_lost));
  is_down = false;
  if (_down) _down->hide();
  // The message appears for a real loss; zero or a negative amount adds no line.
  if (gold_lost > 0) feed("[color=#e05555]You lost " + std::to_string(gold_lost) + " gold.[/color]", "loss");
}

// --- motes ---

void WorldHud::_tick_motes(double dt) {
  // Motes are dropped when the cover is hidden, so the next cover starts with a fresh set.
  if (!_cover || !_cover->visible()) {
    if (!_tp_parts.empty()) {
      _tp_parts.clear();
      if (_tp_motes) _tp_motes->queue_redraw();
    }
    return;
  }
  const Vec2 size = _cover->get_size();
  // The number of motes grows with the area of the cover, one for each MOTE_AREA_PX square pixels,
  // so the density is the same on all screens. The loop fills up to that number, which also
  // replaces those that ended in the step before.
  const std::size_t want = std::size_t(std::lround(double(size.x) * double(size.y) / MOTE_AREA_PX));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  while (_tp_parts.size() < want) {
    CoverMote m;
    // Motes start anywhere across the width and from 0.3 to 1.1 of the height, so some begin below
    // the lower edge and rise into view.
    m.p = {float(u(rng) * size.x), float(size.y * (0.3 + u(rng) * 0.8))};
    m.v = 8 + u(rng) * 18;
    m.r = 0.8 + u(rng) * 1.6;
    // A random offset of up to 6.3, about one full turn of the sine, keeps the motes from swaying
    // in step.
    m.ph = u(rng) * 6.3;
    m.max = 4 + u(rng) * 5;
    m.gold = u(rng) < 0.35;
    _tp_parts.push_back(m);
  }
  const double t = _now();
  for (CoverMote& m : _tp_parts) {
    m.life += dt;
    m.p.y -= float(m.v * dt);
    // The sideways drift swings between -6 and 6 px per second and is scaled by dt like the rise.
    m.p.x += float(6 * std::sin(t / 1.4 + m.ph) * dt);
  }
  // A mote ends after its life of 4 to 9 seconds, or once it is 10 px above the upper edge.
  std::erase_if(_tp_parts, [](const CoverMote& m) { return m.life >= m.max || m.p.y <= -10; });
  if (_tp_motes) _tp_motes->queue_redraw();
}

}  // namespace nadrel
