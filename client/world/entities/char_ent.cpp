/*
 * Draws one character of the world and animates it from the state other code sets on it. Each
 * update() measures how far the entity, or the node it tracks, has moved, picks the body's frame
 * from that (attack before walk before standing), and then works out scale, rotation and tint. The
 * cast shadow follows, since it copies the frame, offset and scale the body has just been given.
 * Sheets load in coroutines, so the look key and the attack token decide after each wait whether
 * the result is still wanted. Labels and the speech bubble are children made on demand.
 */
#include "client/world/entities/char_ent.h"

#include "client/world/fx/fx.h"
#include "client/world/map/shadows.h"
#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/render/frame_style.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/frame_box.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

namespace {
constexpr float BLOB_W = 30.0f;
constexpr float BLOB_H = 11.0f;
constexpr float BLOB_ALPHA = 0.5f;
constexpr float CELL = float(CharSheet::CELL);
constexpr double PI = std::numbers::pi;
constexpr float DEG = float(PI / 180.0);
// How far a jump goes before it no longer counts as walking (pixels per second).
constexpr double JUMP_SPEED = 600.0;
// Pixels per update, not per second: smaller shifts count as standing still.
constexpr double MOVED_EPS = 0.05;
constexpr double DOWN_DEG = 0.9 * 90.0;
constexpr double BLINK_DOUBLE_P = 0.18;
constexpr double BLINK_DOUBLE_S = 0.16;
constexpr double TELE_IN_S = 0.6;
constexpr double BUBBLE_IN_S = 0.22;
constexpr double BUBBLE_OUT_S = 0.4;
constexpr float BUBBLE_RISE = 4.0f;
constexpr float BUBBLE_ALPHA = 0.95f;

// UTF-8 code points, so a cut never splits a character.
std::vector<std::size_t> char_starts(const std::string& s) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so every other byte starts one. The two
    // bytes C3 A9 of "é" give a single entry.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  return out;
}

// Strips ASCII white space at both ends. For blank text the first loop runs up to b, so the result
// is empty, which say() takes as no bubble.
std::string trimmed(const std::string& s) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = s.size();
  while (a < b && blank(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && blank(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
}  // namespace

// The health bar (and, for the local hero, the stamina row) over the head.
class CharBar : public engine::CanvasItem {
 public:
  CharBar() : engine::CanvasItem("Bar") {}
  void set_values(double hp_frac, bool stamina_row, double stamina, bool winded) {
    // Called every frame while the bar shows, so it asks for a redraw only when a value differs.
    // The fields start at -1, outside the 0 to 1 range passed in, which makes the first call draw.
    if (hp_frac == _hp && stamina_row == _row && stamina == _st && winded == _winded) return;
    _hp = hp_frac, _row = stamina_row, _st = stamina, _winded = winded;
    queue_redraw();
  }

 protected:
  void _draw(engine::DrawList& list) override {
    static const engine::Color back{5 / 255.0f, 7 / 255.0f, 12 / 255.0f, 0.9f};
    list.add_rect({-13, -1, 26, 5}, back);
    list.add_rect({-12, 0, 24, 3}, engine::Color::from_rgba8(58, 20, 20));
    if (_hp > 0) {
      // A living character keeps at least one pixel of health: 0.01 of 24 rounds to 0 and is
      // raised to 1, while 0.5 gives 12.
      const float w = std::max(1.0f, float(std::lround(24.0 * _hp)));
      list.add_rect({-12, 0, w, 3}, engine::Color::hex(_hp < 0.3 ? "#d0493d" : "#4fb36b"));
    }
    if (!_row) return;
    list.add_rect({-13, 4, 26, 4}, back);
    list.add_rect({-12, 5, 24, 2}, engine::Color::from_rgba8(42, 36, 16));
    if (_st > 0) {
      const float w = std::max(1.0f, float(std::lround(24.0 * _st)));
      list.add_rect({-12, 5, w, 2}, engine::Color::hex(_winded ? "#9a8f70" : "#f0c94a"));
    }
  }

 private:
  double _hp = -1, _st = -1;
  bool _row = false, _winded = false;
};

CharEnt::CharEnt() : engine::CanvasItem("CharEnt") {
  _blob = make_child<engine::Sprite>("Blob");
  _blob->set_texture(Shadows::blob_tex());
  _blob->set_position({2.0f, -1.0f});
  _blob->set_scale({BLOB_W / float(Shadows::BLOB_PX), BLOB_H / float(Shadows::BLOB_PX)});
  _blob->set_modulate(engine::Color{1, 1, 1, BLOB_ALPHA});

  _cast = make_child<engine::Sprite>("CastShadow");
  _cast->set_centered(engine::Centered::no);
  // Puts the feet at the entity's origin, so that rotation and scale pivot there. _attack_step
  // derives the same point for attack cells of other sizes.
  _cast->set_offset({-48.0f, -78.0f});
  _cast->hide();

  _body = make_child<engine::Sprite>("Body");
  _body->set_centered(engine::Centered::no);
  _body->set_offset({-48.0f, -78.0f});
  _body->set_material(CharSheet::smooth_material());

  _name = _world_label(NAME_SIZE);
  _name->set_name("Name");
  _name->hide();

  _bar = make_child<CharBar>();
  _bar->set_position({0.0f, BAR_Y});
  _bar->hide();

  // The cell and the labels above it: outside the view the whole entity is skipped.
  set_subtree_bounds(engine::Rect2{-64, -130, 128, 150});
  set_process(true);
}

CharEnt::~CharEnt() = default;

engine::CanvasItem* CharEnt::bar() const { return _bar; }

// Writes the offset only on a change, as this runs for each sprite every frame; _region does the
// same for texture and rectangle.
void CharEnt::_offset(engine::Sprite* s, engine::Vec2 offset) {
  if (!(s->offset() == offset)) s->set_offset(offset);
}

void CharEnt::_region(engine::Sprite* s, const std::shared_ptr<engine::Texture>& tex, engine::Rect2 rect) {
  const auto& r = s->region();
  if (r.texture != tex || !(r.region.position == rect.position) || !(r.region.size == rect.size))
    s->set_region({tex, rect});
}

double CharEnt::_now() const {
  auto* tree = get_tree();
  return tree ? tree->time_s() : 0.0;
}

double CharEnt::_rand(double lo, double hi) {
  auto* tree = get_tree();
  return tree ? tree->rng().range(lo, hi) : engine::default_rng().range(lo, hi);
}

engine::Label* CharEnt::_world_label(float size) {
  // The text is made LABEL_SHARPNESS times too large and scaled back down, so it keeps its world
  // size but is drawn from finer glyphs. Font size and outline must both carry the factor.
  auto owned = Fx::world_label(size * LABEL_SHARPNESS);
  owned->set_outline((size <= 9.0f ? 3.0f : 4.0f) * LABEL_SHARPNESS, engine::Color::hex(Fx::OUTLINE_HEX));
  owned->set_scale({1.0f / LABEL_SHARPNESS, 1.0f / LABEL_SHARPNESS});
  // Over the props and characters standing in front: a name is read over whatever covers it.
  owned->set_z_index(LABEL_Z);
  return static_cast<engine::Label*>(add_child(std::move(owned)));
}

void CharEnt::_center(engine::Label* label, float y) { Fx::center_label(label, y); }

// --- look ---

void CharEnt::set_look(const engine::Json& l) {
  std::string key = CharSheet::look_key(l);
  if (key == _look_key) return;
  // Stored before the load starts: _compose compares its own key with this one after each wait and
  // gives up once another look has been set. The old sheet stays on the body until the new one
  // arrives.
  _look_key = key;
  look = l.is_object() ? l : engine::Json::object();
  _glow_held = true;
  for (auto& g : _glows) {
    if (g.sprite) g.sprite->hide();
  }
  engine::spawn(this, _compose(std::move(key), look));
}

engine::Task<void> CharEnt::_compose(std::string key, engine::Json l) {
  engine::Future<std::shared_ptr<engine::Texture>> sheet_f = CharSheet::sheet(l);
  std::shared_ptr<engine::Texture> sheet = co_await sheet_f;
  // The look may have changed during the wait, so a late sheet must not replace a newer one. The
  // same test follows each co_await below.
  if (key != _look_key || !sheet) co_return;
  _sheet = sheet;
  // These belong to the former look. Without the reset the shadow or a blink could show the old
  // clothes while the new sheets are still loading.
  _nb_sheet = nullptr;
  _blink_tex = nullptr;
  _showing = Showing::none;
  _set_frame(0);
  if (!CharSheet::part(l, "back").empty()) {
    // A second sheet without the "back" part, which _cast_step uses for the shadow of walk-sheet
    // frames.
    engine::Json no_back = l;
    no_back["back"] = nullptr;
    engine::Future<std::shared_ptr<engine::Texture>> nb_f = CharSheet::sheet(no_back);
    std::shared_ptr<engine::Texture> nb = co_await nb_f;
    if (key != _look_key) co_return;
    _nb_sheet = nb;
  }
  // set_look hid the glows and held them back; they are released once the new body is in place,
  // and the last glow received meanwhile is applied now.
  _glow_held = false;
  if (_glow_received || glow_override) set_glow(_glow_last);
  engine::Future<std::shared_ptr<engine::Texture>> blink_f = CharSheet::blink(l);
  std::shared_ptr<engine::Texture> blink = co_await blink_f;
  if (key != _look_key) co_return;
  _blink_tex = blink;
}

void CharEnt::_set_frame(int col) {
  if (!_sheet) return;
  _offset(_body, {-48.0f, -78.0f});
  const int row = CharSheet::dir_row(facing);
  _region(_body, _sheet, engine::Rect2{CELL * col, CELL * row, CELL, CELL});
  // Column 0, the standing pose, also counts as `walk`, because what matters to _cast_step is
  // which sheet the frame comes from.
  _showing = Showing::walk;
  _frame_col = col;
}

void CharEnt::_show_blink(int row) {
  // The blink sheet has one column, with a row per facing in the same order as the walk sheet.
  _region(_body, _blink_tex, engine::Rect2{0, CELL * row, CELL, CELL});
  _offset(_body, {-48.0f, -78.0f});
  _showing = Showing::blink;
  _frame_col = 0;
}

// --- labels, mark, prompt ---

void CharEnt::set_name_text(const std::string& n, const std::string& col, const std::string& title,
                            const std::string& guild) {
  _name->set_text(n);
  _name->set_color(engine::Color::hex(col));
  _name->set_visible(!n.empty());
  _center(_name, NAME_Y);

  // The guild and title labels are made on the first non-empty text and kept; an empty text later
  // just hides them.
  if (!guild.empty() && !_guild) {
    _guild = _world_label(SMALL_SIZE);
    _guild->set_name("Guild");
    _guild->set_color(engine::Color::hex(GUILD_COL));
  }
  if (_guild) {
    _guild->set_text(guild.empty() ? "" : "«" + guild + "»");
    _guild->set_visible(!guild.empty());
    _center(_guild, GUILD_Y);
  }
  if (!title.empty() && !_title) {
    _title = _world_label(SMALL_SIZE);
    _title->set_name("Title");
    _title->set_color(engine::Color::hex(TITLE_COL));
  }
  if (_title) {
    _title->set_text(title);
    _title->set_visible(!title.empty());
    // Without a guild the title moves down into the guild's row, leaving no gap above the name.
    _center(_title, guild.empty() ? GUILD_Y : TITLE_Y_WITH_GUILD);
  }
}

void CharEnt::set_mark(const std::string& m, bool story) {
  if (m.empty()) {
    if (_mark) _mark->hide();
    return;
  }
  if (!_mark) {
    _mark = _world_label(20);
    _mark->set_name("Mark");
  }
  _mark_story = story;
  // A story "!" is shown as "*", and "…" is shown as "?". The colour below is chosen from the mark
  // passed in, so "…" is pale blue just like "?".
  const std::string shown = story && m == "!" ? "*" : (m == "…" ? "?" : m);
  _mark->set_text(shown);
  // The quest layer's mark colours: gold for a quest to take, pale blue for one to hand in, the
  // story's own warm white for its marks.
  const std::string style = story && m == "!" ? "*" : m;
  const char* col = style == "*" ? "#fff1c4" : (style == "?" || style == "…" ? "#9fdcff" : "#ffd24a");
  _mark->set_color(engine::Color::hex(col));
  _mark->show();
  _center(_mark, MARK_Y);
}

void CharEnt::set_prompt(bool on, const std::string& text) {
  if (!on) {
    if (_prompt) _prompt->hide();
    return;
  }
  if (!_prompt) {
    _prompt = _world_label(8);
    _prompt->set_name("Prompt");
    _prompt->set_color(engine::Color::hex(PROMPT_COL));
  }
  _prompt->set_text(text);
  _prompt->set_modulate(engine::Color{1, 1, 1, bubble() ? 0.0f : 1.0f});  // a bubble hides it
  _prompt->show();
  _center(_prompt, PROMPT_Y);
}

// --- speech bubble ---

engine::PanelContainer* CharEnt::bubble() const {
  return static_cast<engine::PanelContainer*>(_bubble.get());
}
// _bubble_text is a plain pointer into the panel, so it is handed out only while the weak
// reference shows that the panel still lives.
engine::Label* CharEnt::bubble_label() const { return _bubble.get() ? _bubble_text : nullptr; }

void CharEnt::say(const std::string& text, bool chat) {
  // The old bubble goes first, and the prompt it hid comes back, before the text is looked at.
  // Saying blank text is therefore a way to clear the bubble.
  if (auto* old = _bubble.get()) old->queue_free();
  _bubble = {};
  _bubble_text = nullptr;
  _bubble_age = -1;
  if (_prompt) _prompt->set_modulate(engine::Color::white());
  std::string t = trimmed(text);
  if (t.empty()) return;
  const auto starts = char_starts(t);
  // Keeps BUBBLE_MAX_CHARS - 1 characters and adds the ellipsis, so a cut text is exactly
  // BUBBLE_MAX_CHARS long. The index is the byte where the first dropped character starts.
  if (starts.size() > BUBBLE_MAX_CHARS) t = t.substr(0, starts[BUBBLE_MAX_CHARS - 1]) + "…";

  // A chat line sits above the labels that show: 4 above the title, just above the guild or the name.
  float y0 = -84.0f;
  if (chat) {
    if (_title && _title->visible() && !_title->text().empty()) {
      y0 = _title->position().y - 4.0f;
    } else if (_guild && _guild->visible() && !_guild->text().empty()) {
      y0 = CHAT_OVER_GUILD_Y;
    } else {
      y0 = CHAT_OVER_NAME_Y;
    }
  }
  const float k = LABEL_SHARPNESS;
  auto panel = std::make_unique<engine::PanelContainer>("Bubble");
  panel->set_mouse_filter(engine::MouseFilter::ignore);
  engine::FrameBox frame = engine::FrameBox::flat(engine::Color::hex(BUBBLE_BG));
  frame.with_margins(4 * k, 2 * k, 4 * k, 2 * k);
  panel->set_frame_override("panel", frame);
  panel->set_scale({1.0f / k, 1.0f / k});
  panel->set_z_index(BUBBLE_Z);
  // Invisible until _bubble_step has its size; otherwise it would flash up unplaced for a frame.
  panel->set_modulate(engine::Color{1, 1, 1, 0});
  auto* label = panel->make_child<engine::Label>(t, "BubbleText");
  label->set_font(Fx::label_font());
  label->set_font_size(8 * k);
  label->set_color(engine::Color::hex(BUBBLE_INK));
  label->set_align(engine::TextAlign::center);
  label->set_mouse_filter(engine::MouseFilter::ignore);
  // Measured before wrapping is turned on, to get the width of the text on one line. Short texts
  // get a panel that fits them, long ones wrap at 120 world pixels.
  const float natural = label->get_minimum_size().x;
  label->set_wrap(engine::TextWrap::word);
  label->set_custom_minimum_size({std::min(120.0f * k, natural + 2.0f * k), 0.0f});
  auto* node = add_child(std::move(panel));
  _bubble = engine::Weak<engine::Node>(node);
  _bubble_text = label;
  _bubble_y0 = y0;
  _bubble_age = -1;
  _bubble_frames = 0;
  // Reading time: 20 characters stay 3.2 s, and from 115 on the cap of 7 s holds. The count is
  // that of the text before the cut.
  _bubble_stay = std::min(7.0, 2.4 + 0.04 * double(starts.size()));
  if (_prompt) _prompt->set_modulate(engine::Color{1, 1, 1, 0});
}

void CharEnt::_bubble_step(double dt) {
  auto* panel = bubble();
  if (!panel) return;
  const float k = LABEL_SHARPNESS;
  if (_bubble_frames < 1) {
    ++_bubble_frames;
    return;  // laid out first
  }
  // A negative age means the size has not been taken yet. The clock starts here, so the frame
  // spent on layout does not shorten the fade-in.
  if (_bubble_age < 0) {
    panel->set_size(panel->get_minimum_size());
    _bubble_age = 0;
  }
  _bubble_age += dt;
  const engine::Vec2 size = panel->get_size() / k;
  float alpha = BUBBLE_ALPHA;
  float rise = BUBBLE_RISE;
  if (_bubble_age < BUBBLE_IN_S) {
    // Cubic ease-out: halfway through, at 0.11 s, e is 0.875, so the bubble is at 0.83 alpha and
    // has risen 3.5 of its 4 pixels.
    const double e = 1.0 - std::pow(1.0 - _bubble_age / BUBBLE_IN_S, 3.0);
    alpha = float(BUBBLE_ALPHA * e);
    rise = float(BUBBLE_RISE * e);
  } else if (_bubble_age > BUBBLE_IN_S + _bubble_stay) {
    const double f = (_bubble_age - BUBBLE_IN_S - _bubble_stay) / BUBBLE_OUT_S;
    if (f >= 1.0) {
      panel->queue_free();
      _bubble = {};
      _bubble_text = nullptr;
      if (_prompt) _prompt->set_modulate(engine::Color::white());
      return;
    }
    alpha = float(BUBBLE_ALPHA * (1.0 - f));
  }
  // Anchored by its bottom edge, so longer texts grow upwards. With y0 -84, height 20 and rise 4
  // the top is at -108 and the bottom at -88.
  panel->set_position({-size.x * 0.5f, _bubble_y0 - size.y - rise});
  panel->set_modulate(engine::Color{1, 1, 1, alpha});
}

// --- interpolation ---

void CharEnt::push(double t, engine::Vec2 p) { _samples.push(t, p); }

void CharEnt::snap_to(engine::Vec2 p) {
  // Old samples would pull the character back to where it was. Moving the reference point too
  // keeps the jump from counting as steps or lean when the entity's own position is measured.
  _samples.clear();
  set_position(p);
  _ref_point = p;
  _ref_set = true;
}

void CharEnt::interpolate(double t) {
  if (auto p = _samples.at(t, INTERP)) set_position(*p);
}

// --- attacks ---

void CharEnt::attack(const std::string& kind, const engine::Json& look_override, bool hold) {
  if (down || !look.is_object() || look.empty()) return;
  // Outdates any attack sheet still loading. An attack already playing goes on until the new sheet
  // has arrived.
  const int token = ++_atk_token;
  const engine::Json l = look_override.is_object() && !look_override.empty() ? look_override : look;
  const std::string anim = CharSheet::attack_anim_for(l, kind);
  _atk_anim = anim;
  for (std::size_t i = 0; i < _glows.size(); ++i) _load_glow_attack(i, anim);
  engine::spawn(this, _run_attack(token, l, anim, hold));
}

engine::Task<void> CharEnt::_run_attack(int token, engine::Json l, std::string anim, bool hold) {
  engine::Future<CharSheet::AttackSheet> f = CharSheet::attack(l, anim);
  CharSheet::AttackSheet sheet = co_await f;
  // Besides a newer attack or end_attack(), the character may have gone down during the wait.
  if (token != _atk_token || down || !sheet.tex || sheet.n <= 0) co_return;
  _atk_sheet = sheet;
  _atk_playing = true;
  _atk_hold = hold;
  // Counted from the arrival of the sheet, not from the call, so a slow load does not skip the
  // first frames.
  _atk_start = _now();
  _atk_col = 0;
  attacking = true;
}

void CharEnt::end_attack() {
  // Also cancels an attack that is still loading; the body is reset only if one was playing.
  ++_atk_token;
  const bool was = _atk_playing;
  _atk_playing = false;
  attacking = false;
  _atk_anim.clear();
  if (was) {
    _showing = Showing::none;
    _set_frame(0);
  }
}

void CharEnt::_attack_step(double now) {
  const auto& s = _atk_sheet;
  // At 10 fps, 0.25 s gives column 2. With 6 frames, 0.6 s gives 6, which ends the attack or, when
  // held, stays on column 5.
  int k = int(std::floor((now - _atk_start) * s.fps));
  if (k >= s.n) {
    if (!_atk_hold) {
      end_attack();
      return;
    }
    k = s.n - 1;
  }
  k = std::max(0, k);
  const float F = float(s.f);
  const int row = CharSheet::dir_row(facing);
  _region(_body, s.tex, engine::Rect2{k * F, row * F, F, F});
  // Cells are F wide around a 64 pixel figure whose feet lie at 0.97 of its height. F = 96 gives
  // about (-48, -78), the walk offset; F = 128 gives (-64, -94), so the feet do not shift between
  // sheets.
  _offset(_body, {-F / 2.0f, -((F - 64.0f) / 2.0f + 0.97f * 64.0f)});
  _showing = Showing::attack;
  _atk_col = k;
  _frame_col = -1;
}

// --- teleport ---

void CharEnt::ghost(bool out) {
  if (out) {
    // Repeated calls do not restart a fade that is running.
    if (_tout_t < 0) _tout_t = 0;
  } else {
    _tout_t = -1;
  }
}

void CharEnt::condense() {
  _tout_t = -1;
  auto m = modulate();
  m.a = 1.0f;
  set_modulate(m);
  flash = 1.0;
  _body_scale = {0.15f, 1.6f};
  // Applied at once as well, so the full-sized body is not seen before the next update().
  _body->set_scale(_body_scale);
  _tin_t = 0;
}

// --- blink ---

void CharEnt::_blink_step(double now) {
  // Negative means not yet scheduled. Random delays keep characters from blinking in step.
  if (_blink_at < 0) _blink_at = now + _rand(1.0, 5.0);
  const int row = CharSheet::dir_row(facing);
  if (now >= _blink_at && now < _blink_at + CharSheet::BLINK_S) {
    if (_blink_tex && row != 0) {
      _show_blink(row);
      return;
    }
  } else if (now >= _blink_at + CharSheet::BLINK_S) {
    const double end = _blink_at + CharSheet::BLINK_S;
    // About one blink in five is followed by another 0.16 s later; otherwise the next comes after
    // 2.4 to 6.6 s.
    _blink_at = _rand(0.0, 1.0) < BLINK_DOUBLE_P ? end + BLINK_DOUBLE_S : end + _rand(2.4, 6.6);
  }
  _set_frame(0);
}

// --- frame ---

void CharEnt::_process(double delta_s) { update(delta_s); }

void CharEnt::update(double dt) {
  const double now = _now();
  // 1. Movement reference.
  engine::Vec2 ref = position();
  if (auto* t = dynamic_cast<engine::CanvasItem*>(track.get())) ref = t->position();
  if (!_ref_set) {
    _ref_point = ref;
    _ref_set = true;
  }
  const engine::Vec2 d = ref - _ref_point;
  _ref_point = ref;
  const double moved = std::hypot(double(d.x), double(d.y));
  double ivx = dt > 0 ? d.x / dt : 0.0, ivy = dt > 0 ? d.y / dt : 0.0;
  // Clears only the speed used for leaning: 32 pixels in 0.016 s is 2000 per second, which would
  // tilt the body hard. `moved` keeps the full distance.
  if (std::hypot(ivx, ivy) > JUMP_SPEED) ivx = ivy = 0.0;
  // A quarter of the difference per frame at 60 fps and half at 30; the cap keeps long frames from
  // overshooting.
  const double kv = std::min(1.0, 0.25 * dt * 60.0);
  _vel_x += (ivx - _vel_x) * kv;
  _vel_y += (ivy - _vel_y) * kv;
  if (moved > MOVED_EPS) {
    // Time since the last real movement. The walk goes on while this is below STILL_GRACE, so
    // single frames without a new position do not make the legs stutter.
    _still = 0;
  } else {
    _still += dt;
  }

  // 2. Animation.
  const bool walking = moving && (moved > MOVED_EPS || _still < STILL_GRACE);
  if (_atk_playing) {
    _walked = 0;
    _attack_step(now);
    // Pushes the blink back by the time spent attacking, as the walk branch does, so the remaining
    // wait resumes on standing still.
    if (_blink_at >= 0) _blink_at += dt;
  } else if (walking) {
    _walked += moved;
    // The frame follows distance, not time, so the feet keep pace with the speed. Columns run from
    // 1 to 8: after 9.5 strides it is 1 + 9 % 8 = 2.
    _set_frame(1 + int(std::floor(_walked / STRIDE)) % 8);
    if (_blink_at >= 0) _blink_at += dt;
  } else {
    _walked = 0;
    _blink_step(now);
  }

  // 3. Breathing.
  if (_phase == 0) _phase = _rand(0.0, 2.0 * PI);
  if (moving) {
    _body_scale = {1, 1};
  } else {
    _body_scale = {1, float(1.0 + CharSheet::BREATH_AMP * std::sin(now * CharSheet::BREATH_RATE + _phase))};
  }

  // 4. Teleports.
  if (_tin_t >= 0) {
    _tin_t += dt;
    const double k = std::min(1.0, _tin_t / 0.22);
    const double c = 1.70158;
    // Ease-out with overshoot: e is 0 at the start (scale 0.15 by 1.6), about 1.09 halfway (1.07
    // by 0.95) and 1 at the end. The shape settles in 0.22 s while the flash lasts up to 0.6 s.
    const double e = 1.0 + (c + 1.0) * std::pow(k - 1.0, 3.0) + c * std::pow(k - 1.0, 2.0);
    _body_scale = {float(0.15 + 0.85 * e), float(1.6 - 0.6 * e)};
    flash = std::max(flash, 1.0 - _tin_t / TELE_IN_S);
    if (_tin_t >= TELE_IN_S) {
      _tin_t = -1;
      _body_scale = {1, 1};
    }
  } else if (_tout_t >= 0) {
    _tout_t += dt;
    flash = 1.0;
    // Flashes for 0.14 s, then narrows, stretches and fades over 0.26 s. At 0.27 s, e is 0.125 and
    // alpha 0.875; from 0.4 s on it stays at alpha 0 until ghost(false) or condense() stops the
    // clock.
    const double k = std::clamp((_tout_t - 0.14) / 0.26, 0.0, 1.0);
    const double e = k * k * k;
    _body_scale = {float(1.0 - 0.9 * e), float(1.0 + 0.7 * e)};
    auto m = modulate();
    m.a = float(1.0 - e);
    set_modulate(m);
  }
  _body->set_scale(_body_scale);

  // 5. Down, lean and tint.
  if (down) {
    _rot_deg += float((DOWN_DEG - _rot_deg) * std::min(1.0, dt * 6.0));
    // Kept equal to the fall angle, so that on getting up the lean eases back from lying instead
    // of snapping upright.
    _lean = _rot_deg;
    _tint = engine::Color{0.6f, 0.6f, 0.7f, 0.8f};
  } else {
    const double ax = std::abs(_vel_x), ay = std::abs(_vel_y);
    double target = 0;
    // The lean is strongest on diagonals and zero along an axis: velocity (100, 50) gives half of
    // LEAN_DEG, (0, 80) gives none.
    if (std::hypot(_vel_x, _vel_y) > 25.0 && !_atk_playing && std::max(ax, ay) > 0)
      target = LEAN_DEG * sign(_vel_x) * std::min(ax, ay) / std::max(ax, ay);
    // Independent of the frame rate: whatever the step size, a thousandth of the difference is
    // left after one second.
    _lean += (target - _lean) * (1.0 - std::pow(0.001, dt));
    _rot_deg = std::abs(_lean) < 0.05 ? 0.0f : float(_lean);
    _tint = stunned ? engine::Color::hex(STUN_COL) : light_tint;
  }
  _body->set_rotation(_rot_deg * DEG);
  _apply_tint();

  // 6. The flash fades.
  flash = std::max(0.0, flash - 6.0 * dt);

  // 7. Cast shadow.
  _cast_step();

  // 8. Glow, aura, flames, then the mark's bob.
  _flame_age(dt);
  _glow_step(now);
  _aura_step(now);
  _flame_step();
  if (_mark && _mark->visible()) {
    const double p = std::fmod(now * 1000.0 / 700.0, 2.0);
    const double k = p < 1.0 ? p : 2.0 - p;
    // Centred afresh each frame, because the bob is subtracted from the position and would
    // otherwise add up. The mark rises 5 pixels and returns in 1.4 s.
    _center(_mark, MARK_Y);
    auto pos = _mark->position();
    pos.y -= float(5.0 * (0.5 - 0.5 * std::cos(PI * k)));
    _mark->set_position(pos);
  }

  // 9. Bar.
  _update_bar();
  _bubble_step(dt);
}

void CharEnt::_apply_tint() {
  const float f = float(std::clamp(flash, 0.0, 1.0));
  _body->set_self_modulate(_tint);
  if (f > 0.0f) {
    // Each entity has its own flash material, made on first need. The smooth material is shared,
    // so a flash set there would show on every character using it.
    if (!_flash_material) _flash_material = engine::Material::create(CharSheet::smooth_shader());
    _flash_material->set_param("flash_k", f);
    if (_body->material() != _flash_material) _body->set_material(_flash_material);
  } else if (_body->material() != CharSheet::smooth_material()) {
    _body->set_material(CharSheet::smooth_material());
  }
}

float CharEnt::body_flash() const {
  if (_body->material() == CharSheet::smooth_material() || !_body->material()) return 0.0f;
  const auto* v = _body->material()->param("flash_k");
  return v ? std::get<float>(*v) : 0.0f;
}

void CharEnt::_cast_step() {
  const auto& region = _body->region();
  if (down || !region.texture || !sun_shadow) {
    _cast->hide();
    return;
  }
  const Sun& sun = Shadows::sun;
  _cast->show();
  _cast->set_rotation(float(sun.angle) * DEG);
  // The negative height flips the figure about its feet, so it lies on the ground, turned by the
  // sun's angle. The body's own scale goes in, so the shadow breathes and stretches with it.
  _cast->set_scale({_body_scale.x, float(-_body_scale.y * Shadows::SHADOW_SQUASH * sun.len)});
  _offset(_cast, _body->offset());
  // Walk-sheet frames have a twin without the back part, with the same cells. Until it has loaded,
  // and for attacks and blinks, the body's own texture serves.
  _region(_cast, _showing == Showing::walk && _nb_sheet ? _nb_sheet : region.texture, region.region);
  _cast->set_modulate(engine::Color{0, 0, 0, float(Shadows::CAST_ALPHA * sun.alpha)});
}

void CharEnt::_update_bar() {
  // Others show a bar only once hurt; the local hero shows it at full health too.
  const bool visible = kind != "npc" && mhp > 0 && !down && (is_me || hp < mhp);
  _bar->set_visible(visible);
  if (!visible) return;
  const double frac = std::clamp(hp / std::max(1.0, mhp), 0.0, 1.0);
  // A little below 1, so rounding in a refilled value does not keep the stamina row on screen.
  const bool row = is_me && stamina < 0.9999;
  _bar->set_values(frac, row, std::clamp(stamina, 0.0, 1.0), winded);
}

}  // namespace nadrel
