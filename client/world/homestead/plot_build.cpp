// Build mode of the homestead layer: holding, placing, moving, mirroring, putting away and
// throwing away pieces, the ghost, the build panel with its store tiles, and the house tools
// (floor boxes, doors and windows, wall and roof styles) with the homestead's minimap drawing.
#include "client/game.h"
#include "client/keys.h"
#include "client/settings_file.h"
#include "client/ui/game_window.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/world_hud.h"
#include "client/world/sound/sfx.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/platform/input.h"
#include "engine/render/sprite.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/text_painter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

// Reads a loosely typed JSON flag: booleans as they are, numbers as true unless zero, and null,
// strings or containers as false. A record that lacks the field thus reads as not mirrored or not
// folded.
bool flag(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

Color alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Draws text by its baseline, while the painter places a layout by its top-left corner, so the
// first line's baseline is subtracted from y. Text that yields no lines returns early, because
// front() needs at least one.
void text_at(engine::DrawList& list, const engine::Font& font, const std::string& text, float size, Vec2 baseline_at,
             Color col, float outline = 0) {
  const engine::TextLayout layout = engine::TextLayout::build(text, font, size);
  if (layout.lines().empty()) return;
  engine::TextStyle s;
  s.color = {col.r, col.g, col.b, col.a};
  if (outline > 0) {
    s.outline_px = outline;
    s.outline_color = {0, 0, 0, 1};
  }
  engine::TextPainter::shared().draw(list, layout, {baseline_at.x, baseline_at.y - layout.lines().front().baseline}, s);
}

float text_width(const engine::Font& font, const std::string& text, float size) {
  return engine::TextLayout::build(text, font, size).width();
}

// Draws a frame wholly inside r. The two side bars start below the top bar and end above the
// bottom one, so no corner is painted twice and a translucent colour stays even. For a 100 by 40
// box with w 2, the side bars are 36 tall.
void outline(engine::DrawList& list, Rect2 r, float w, Color c) {
  list.add_rect({r.position.x, r.position.y, r.size.x, w}, c);
  list.add_rect({r.position.x, r.end().y - w, r.size.x, w}, c);
  list.add_rect({r.position.x, r.position.y + w, w, r.size.y - 2 * w}, c);
  list.add_rect({r.end().x - w, r.position.y + w, w, r.size.y - 2 * w}, c);
}

// The format must hold exactly one %s. snprintf cuts the result at 511 characters, so a long name
// shortens the message and does not overrun the buffer.
std::string fmt(const char* f, const std::string& a) {
  char b[512];
  std::snprintf(b, sizeof b, f, a.c_str());
  return b;
}

// The format must hold exactly one %lld, to match the long long argument.
std::string fmt(const char* f, long long n) {
  char b[512];
  std::snprintf(b, sizeof b, f, n);
  return b;
}

// The picture tile: a 64 px square drawn by its painter, with a badge, a selection rim and a
// hover rim; a left press calls its action.
class BuildTile : public engine::Control {
 public:
  BuildTile() : engine::Control("TileArt") {
    set_custom_minimum_size({64, 64});
    set_mouse_filter(engine::MouseFilter::stop);
    set_cursor_shape(engine::CursorShape::pointing_hand);
    // Acts on the press, not on the release. The event is accepted before the action runs, because
    // the action may rebuild the panel and queue this very tile for deletion.
    gui_input.connect(this, [this](const engine::InputEvent& e) {
      if (e.type != engine::InputEventType::mouse_button || !e.pressed || e.button != engine::MOUSE_LEFT) return;
      accept_event();
      if (on_press) on_press();
    });
  }
  std::function<void(engine::DrawList&, Rect2)> painter;
  std::function<void()> on_press;
  std::string badge;
  bool selected = false;
  bool hover = false;

 protected:
  // Only entering and leaving change the rim, so every other event returns before asking for a
  // redraw.
  void _ui_event(engine::UiEvent what) override {
    if (what == engine::UiEvent::mouse_entered) hover = true;
    else if (what == engine::UiEvent::mouse_exited) hover = false;
    else return;
    queue_redraw();
  }
  void _draw(engine::DrawList& list) override {
    const Rect2 area{{0, 0}, {64, 64}};
    // The clip keeps whatever the painter draws within the 64 px square. It has to be popped at
    // the end of the method, so no return may be added in between.
    list.push_clip(area);
    engine::FrameStyle back;
    back.bg = Color{0, 0, 0, 0.4f};
    back.border = Color{1, 1, 1, 0.08f};
    back.set_border_width_all(1);
    back.set_corner_radius_all(8);
    list.add_frame(area, back);
    if (painter) painter(list, area);
    if (!badge.empty()) {
      const engine::Font& font = theme_font();
      // The badge is right-aligned 4 px from the edge by measuring it first: a text 20 px wide
      // starts at x 40 with its baseline at y 60. It is drawn after the picture so that it stays
      // readable on top of it.
      const float w = text_width(font, badge, 11);
      text_at(list, font, badge, 11, {64 - 4 - w, 64 - 4}, Style::TEXT_BRIGHT, 4);
    }
    if (selected || hover) {
      engine::FrameStyle rim;
      rim.draw_center = false;
      // Selection wins over hover: a selected tile keeps its full 3 px rim under the mouse, and an
      // unselected one gets a faint 1 px rim.
      rim.border = selected ? Style::ACCENT : alpha(Style::ACCENT, 0.45f);
      rim.set_border_width_all(selected ? 3.0f : 1.0f);
      rim.set_corner_radius_all(8);
      list.add_frame(area, rim);
    }
    list.pop_clip();
  }
};

// The small red cross at a store tile's corner.
class CrossButton : public engine::Control {
 public:
  CrossButton() : engine::Control("Discard") {
    set_custom_minimum_size({16, 16});
    set_size({16, 16});
    set_mouse_filter(engine::MouseFilter::stop);
    set_cursor_shape(engine::CursorShape::pointing_hand);
  }
  std::function<void()> on_press;

 protected:
  void _gui_input(const engine::InputEvent& e) override {
    // The cross is a child of the tile's art, which has a press action of its own. Accepting the
    // press here keeps a click on the cross from counting as picking the piece too.
    if (e.type != engine::InputEventType::mouse_button || !e.pressed || e.button != engine::MOUSE_LEFT) return;
    accept_event();
    if (on_press) on_press();
  }
  void _draw(engine::DrawList& list) override {
    list.add_circle({8, 8}, 7, Style::DANGER);
    const Vec2 a[2] = {{5, 5}, {11, 11}}, b[2] = {{11, 5}, {5, 11}};
    const Color w[1] = {Color::white()};
    list.add_polyline(a, w, 1.6f);
    list.add_polyline(b, w, 1.6f);
  }
};

// The fold button: its text starts with "▴" or "▾", and the arrow is painted as a triangle, since
// the interface fonts draw those small arrows as a dot.
class FoldButton : public engine::Button {
 public:
  FoldButton(std::string text, std::function<void()> on_press) : engine::Button(std::move(text)) {
    set_name("Fold");
    set_font_size(11);
    set_focus_mode(engine::FocusMode::none);
    pressed.connect(this, [on_press = std::move(on_press)] {
      Style::play_click();
      if (on_press) on_press();
    });
  }
  // The arrow's size and the gap after it.
  static constexpr float ARROW = 8, GAP = 5;
  bool points_up() const { return text().starts_with("▴"); }
  // The text after the first space, which drops the arrow: "▾ Hide" gives "Hide". A label set on
  // this button must therefore be an arrow, a space and the words, while a text with no space
  // comes back whole.
  std::string rest() const {
    const std::string& t = text();
    const auto sp = t.find(' ');
    return sp == std::string::npos ? t : t.substr(sp + 1);
  }

 protected:
  // Measures what _draw_content paints, that is the triangle, the gap and the words without their
  // arrow character. The two must change together, or the content sits off centre in the button.
  Vec2 _content_size() const override {
    const float size = theme_font_size();
    return {ARROW + GAP + text_width(theme_font(), rest(), size), std::ceil(size * 1.3f)};
  }
  void _draw_content(engine::DrawList& list, Rect2 content) override {
    const Vec2 cs = _content_size();
    const float x = content.position.x + std::floor((content.size.x - cs.x) * 0.5f);
    const float mid = content.position.y + content.size.y * 0.5f;
    const Color col = _state_color("font_color");
    const float h = ARROW * 0.6f;
    // Both triangles are centred on mid, 8 px wide and 4.8 px high. They differ only in which side
    // the flat edge lies on.
    const Vec2 up[3] = {{x, mid + h * 0.5f}, {x + ARROW, mid + h * 0.5f}, {x + ARROW * 0.5f, mid - h * 0.5f}};
    const Vec2 down[3] = {{x, mid - h * 0.5f}, {x + ARROW, mid - h * 0.5f}, {x + ARROW * 0.5f, mid + h * 0.5f}};
    const Color cols[1] = {col};
    list.add_polygon(points_up() ? std::span<const Vec2>(up) : std::span<const Vec2>(down), cols, {}, nullptr,
                     engine::Antialias::on);
    const float size = theme_font_size();
    const engine::Font font = theme_font();
    const engine::TextLayout layout = engine::TextLayout::build(rest(), font, size);
    if (layout.lines().empty()) return;
    const float top = content.position.y + std::floor((content.size.y - layout.height()) * 0.5f);
    text_at(list, font, rest(), size, {x + ARROW + GAP, top + layout.lines().front().baseline}, col);
  }
};

// Holds `c` to the bottom centre of its parent, `at.x` to the right and `at.y` up, then moves it
// out from under the chat dock (which draws over the world screen): to the right when it still
// fits there, else up above the dock. Returns the offsets in use, in the parent's units.
Vec2 dock_clear_of_chat(engine::Control* c, Vec2 at) {
  constexpr float GAP = 8;
  // Sets the offsets only when they differ from those in use, so calling this again and again with
  // an unchanged place does not set the layout anew. at.y counts upwards while offsets count
  // downwards, hence the minus sign.
  const auto place = [c](Vec2 o) {
    c->set_grow(engine::GrowDirection::both, engine::GrowDirection::begin);
    c->set_anchors(0.5f, 1, 0.5f, 1);
    if (c->offset(engine::Side::left) != o.x || c->offset(engine::Side::top) != -o.y) c->set_offsets(o.x, -o.y, o.x, -o.y);
  };
  place(at);
  const engine::Control* parent = c->get_parent_control();
  if (!parent || !c->is_visible_in_tree()) return at;
  // Pixels of the UI root per unit of the parent. Rectangles below are compared in root units, and
  // every correction is divided by k before it goes back into an offset. A scale of zero or less
  // would make that division meaningless, so the plain placement stands.
  const float k = parent->transform_to_root().basis_xform({1, 0}).x;
  if (!(k > 0)) return at;
  const Rect2 area = parent->get_root_rect();
  Rect2 r = c->get_root_rect();
  // Moved right after something else, it still stays inside the screen.
  if (at.x > 0 && r.end().x > area.end().x - GAP) {
    // Shifts left by the overshoot, but never past the centre. With k 1, a control ending 30 px
    // beyond the allowed edge and at.x 50 ends up at 20, and with at.x 10 it stops at 0. The
    // rectangle is read again because the overlap test below needs the new place.
    at.x = std::max(0.0f, at.x - (r.end().x - (area.end().x - GAP)) / k);
    place(at);
    r = c->get_root_rect();
  }
  UI* ui = UI::inst();
  auto* chat = ui ? dynamic_cast<engine::Control*>(ui->chat.get()) : nullptr;
  // The two rectangles can only be compared when both controls live under the same UI root, and a
  // hidden chat is in nobody's way.
  if (!chat || !chat->is_visible_in_tree() || chat->get_ui_root() != c->get_ui_root()) return at;
  const Rect2 dock = chat->get_root_rect();
  const Rect2 both = r.intersection(dock);
  if (both.size.x <= 0 || both.size.y <= 0) return at;
  // The distance that brings the left edge to 8 px right of the dock. With the control at x 300 to
  // 900 and the dock ending at 340 it is 48, so the move right is taken when 948 is still at least
  // 8 px short of the parent's right edge.
  const float right = dock.end().x + GAP - r.position.x;
  Vec2 moved = at;
  if (r.end().x + right <= area.end().x - GAP) moved.x += right / k;
  else moved.y += (r.end().y - (dock.position.y - GAP)) / k;
  place(moved);
  return moved;
}

}  // namespace

// --- requests ---

void PlotLayer::_request(const std::string& name, const Json& data, std::function<void(PlotLayer&, const Json&)> done) {
  // One request is tracked at a time. The flag makes build_click swallow presses until the answer
  // is in, and the sequence number ties the answer to this request, so a newer request makes an
  // older one's reply stale and its done is not called.
  _busy = true;
  _busy_at = _t;
  const int seq = ++_busy_seq;
  // The reply may come after the homestead is gone, so the callback holds a weak reference and
  // checks it before touching the layer.
  engine::Weak<PlotLayer> self(this);
  Answer answer = [self, seq, done](const Json& reply) {
    PlotLayer* l = self.get();
    // A reply after the time-out or a reconnect is ignored: the next homestead update shows
    // the truth.
    if (!l || !l->_busy || l->_busy_seq != seq) return;
    l->_busy = false;
    if (done) done(*l, reply);
  };
  // The first channel that is set takes the request. A message through send has no way to bring an
  // answer back, so done is not called for it and the busy flag stays set until something else
  // clears it, such as _lost_answer.
  if (send_ack) {
    send_ack(name, data, std::move(answer));
  } else if (send) {
    send(name, data);
  } else if (Game* g = Game::inst()) {
    g->emit(name, data, std::move(answer));
  }
}

void PlotLayer::_lost_answer(bool tell) {
  if (!_busy) return;
  _busy = false;
  // Moving the number on means that a late reply no longer matches, even once another request has
  // set the busy flag again. A change of the connection state comes here without a toast.
  ++_busy_seq;
  if (tell) {
    if (UI* ui = UI::inst()) ui->toast(NO_ANSWER_TEXT);
  }
}

// --- switching ---

void PlotLayer::toggle_build() { toggle_build(!building); }

void PlotLayer::toggle_build(bool on) {
  StandInLog::record(std::string("PlotLayer.toggle_build ") + (on ? "on" : "off"));
  // Permission is checked only on the way in. Switching off works for anyone, so a player who
  // loses the right to build can still leave the mode.
  if (on && !can_build()) {
    if (UI* ui = UI::inst()) ui->toast(fmt("%s hasn't made you a Builder here.", owner_name));
    return;
  }
  building = on;
  if (!building) {
    // Leaving while holding something must undo both halves: the moved piece's hidden sprite is
    // shown again, and a floor box in progress is forgotten so that it is not sent later.
    _drop_carry();
    _drag_from = NO_TILE;
  }
  _render_build();
  _render_bar();
  if (building && engine::jobj(st, "store").empty() && engine::jarr(st, "objects").empty()) {
    if (UI* ui = UI::inst()) ui->toast("Nothing to place yet — buy furniture from Rur or craft it at a Crafting Table.");
  }
}

Vec2 PlotLayer::_mouse() const {
  // A set mouse_at replaces the real mouse for clicks, the ghost, drags and hints alike, since
  // they all ask here. Without a world the position is the origin.
  if (mouse_at) return *mouse_at;
  return world ? world->get_global_mouse_world() : Vec2{};
}

PlotLayer::Tile PlotLayer::_mouse_tile(Vec2 p) {
  // Rounds down and not towards zero, so a point just left of the origin falls in tile -1, where a
  // plain cast would give 0. The clamp comes before the cast because converting a float beyond
  // int's range is undefined.
  const auto cell = [](float v) { return int(std::clamp(std::floor(double(v) / T), -1e6, 1e6)); };
  return {cell(p.x), cell(p.y)};
}

// --- where a piece may stand ---

bool PlotLayer::_fits(const std::string& k, int tx, int ty, bool mirrored, long long ignore) const {
  if (!map) return false;
  auto mit = map->props_meta.find(_fur_prop(k));
  if (mit == map->props_meta.end()) return false;
  // Works in two passes: first the tiles taken by all other pieces, then each tile the new piece
  // would cover. One bad tile is enough to refuse the spot.
  std::set<Tile> taken;
  for (const Json& o : engine::jarr(st, "objects")) {
    if (!o.is_object()) continue;
    // A piece being moved passes its own id as ignore, so it may overlap the place it is leaving.
    // The ghost passes -1 for a store piece, and an object with no readable id falls back to
    // LLONG_MIN, so the two do not match by accident.
    const long long id = whole(o.value("id", Json()), LLONG_MIN);
    if (id == ignore) continue;
    const int ox = int(std::clamp(whole(o.value("x", Json()), 0), -1000000LL, 1000000LL));
    const int oy = int(std::clamp(whole(o.value("y", Json()), 0), -1000000LL, 1000000LL));
    auto om = map->props_meta.find(_fur_prop(engine::jstr(o, "k")));
    if (om == map->props_meta.end()) {
      // A piece whose picture data is unknown has no footprint to work out, so it blocks just the
      // tile it is recorded on.
      taken.insert({ox, oy});
      continue;
    }
    for (const Tile& t : _obj_tiles(om->second, ox, oy, flag(o.value("f", Json())))) taken.insert(t);
  }
  for (const Tile& t : _obj_tiles(mit->second, tx, ty, mirrored)) {
    // Every tile must lie inside the homestead and be free of soil, crops and other pieces. The
    // collision map is asked as well when there is a world.
    if (!in_land(t) || soil.count(key(t)) || crop_at.count(key(t)) || taken.count(t)) return false;
    if (world && world->col && world->col->wall(t.first, t.second)) return false;
  }
  return true;
}

long long PlotLayer::_obj_at(Vec2 p) const {
  long long best = -1;
  float best_y = -1e30f;
  for (const Json& o : engine::jarr(st, "objects")) {
    const long long id = whole(o.value("id", Json()), LLONG_MIN);
    auto it = pieces.find(id);
    if (it == pieces.end()) continue;
    engine::Sprite* spr = it->second.spr.get();
    // Skips the piece that is being carried, whose sprite is hidden, so that it cannot be picked a
    // second time or hide one that stands behind it.
    if (!spr || !spr->visible()) continue;
    const PropMeta& m = it->second.meta;
    const Placement pl = _place_rect(m, int(whole(o.value("x", Json()), 0)), int(whole(o.value("y", Json()), 0)),
                                     flag(o.value("f", Json())));
    // Tests the whole rectangle that stands on the ground line, not just the footprint, so
    // clicking the upper part of a tall piece finds it. The right and bottom edges are excluded:
    // with ground 320 and m.h 48, y runs from 272 to just under 320.
    const bool in = p.x >= pl.left && p.x < pl.left + m.w && p.y >= pl.ground - m.h && p.y < pl.ground;
    if (!in) continue;
    const float y = spr->position().y;
    // Of several hits, the one with the largest sprite y wins, as it stands furthest to the front.
    // On a tie the earlier object in the record is kept. The result stays -1 when nothing is hit.
    if (best < 0 || y > best_y) {
      best = id;
      best_y = y;
    }
  }
  return best;
}

// --- the held piece ---

void PlotLayer::_show_unheld() {
  // With empty hands or a store piece there is no oid, so held becomes LLONG_MIN, which no piece
  // is expected to use, and every sprite is shown.
  const long long held = whole(carry.value("oid", Json()), LLONG_MIN);
  for (auto& [id, p] : pieces) {
    if (auto* s = p.spr.get()) s->set_visible(id != held);
  }
}

void PlotLayer::_drop_carry() {
  // The carry must be emptied first, since _show_unheld reads it to decide which sprite stays
  // hidden.
  carry = Json::object();
  _show_unheld();
}

void PlotLayer::flip_carry() {
  StandInLog::record("PlotLayer.flip_carry");
  if (carry.empty()) return;
  // Only the carried record changes here. _tick_ghost notices that the flag differs from the one
  // its sprite was made with and makes a new sprite.
  carry["f"] = !flag(carry.value("f", Json()));
}

void PlotLayer::_tick_ghost() {
  const std::string k = engine::jstr(carry, "k");
  // Build mode off, empty hands or no map all end the ghost. Other methods therefore just change
  // the state and leave the cleaning up to the next tick.
  if (!building || carry.empty() || k.empty() || !map) {
    if (auto* g = _ghost.get()) g->queue_free();
    _ghost = {};
    return;
  }
  const bool f = flag(carry.value("f", Json()));
  const std::string prop = _fur_prop(k);
  auto mit = map->props_meta.find(prop);
  const Tile at = _mouse_tile(_mouse());
  engine::Sprite* g = _ghost.get();
  // The sprite is made anew only when the kind or the mirroring changes, or when it was freed
  // elsewhere. On other ticks the same one is moved and tinted.
  if (!g || _ghost_k != k || _ghost_f != f) {
    if (g) g->queue_free();
    _ghost = {};
    if (mit == map->props_meta.end()) return;
    g = _make_sprite(prop, mit->second, at.first, at.second, f);
    if (!g) return;
    g->set_name("BuildGhost");
    g->set_z_index(GHOST_Z);
    _ghost = engine::Weak<engine::Sprite>(g);
    _ghost_k = k;
    _ghost_f = f;
  }
  if (mit == map->props_meta.end()) return;
  const PropMeta& m = mit->second;
  const Placement pl = _place_rect(m, at.first, at.second, f);
  // The sprite's y is the top of the picture plus its ground line, and not the bottom of the
  // picture. With ground 320, m.h 48 and a ground line of 40 it is 312.
  g->set_position({pl.left, pl.ground - m.h + m.ground_line()});
  const long long ignore = whole(carry.value("oid", Json()), -1);
  // This result tints the ghost. build_click does not look at it: a click on a red spot still
  // sends the request, and the server's answer decides.
  _ghost_fits = _fits(k, at.first, at.second, f, ignore);
  g->set_modulate(_ghost_fits ? Color{0.7f, 1.0f, 0.7f, 0.72f} : Color{1.0f, 0.45f, 0.45f, 0.6f});
}

// --- clicks and keys ---

bool PlotLayer::build_click(const engine::InputEvent& e) {
  // Returns true when the click was used up by build mode. Releases return false, so the end of a
  // floor drag is found by _tick_drag and not here.
  if (!building || e.type != engine::InputEventType::mouse_button || !e.pressed) return false;
  StandInLog::record("PlotLayer.build_click");
  // While an answer is awaited, presses are swallowed. Letting them through would start a second
  // request and make the first one's reply stale.
  if (_busy) return true;
  const Vec2 m = _mouse();
  if (tab == "house") return _house_click(e, m);
  if (e.button == engine::MOUSE_LEFT) {
    if (carry.empty()) {
      const long long id = _obj_at(m);
      if (id >= 0) {
        const Json& o = pieces[id].obj;
        // The carry's form tells where the piece came from: with an oid it is a placed piece being
        // moved, without one it is a piece from the store. Placing, highlighting and discarding
        // all rely on that difference. The oid also keeps the real sprite hidden while the ghost
        // stands in for it.
        carry = {{"k", engine::jstr(o, "k")}, {"oid", id}, {"f", flag(o.value("f", Json()))}};
        if (auto* s = pieces[id].spr.get()) s->set_visible(false);
        _render_build();
      }
      return true;
    }
    const Tile t = _mouse_tile(m);
    Json data = {{"x", t.first}, {"y", t.second}, {"f", flag(carry.value("f", Json()))}};
    const bool from_store = !carry.contains("oid");
    const std::string k = engine::jstr(carry, "k");
    if (from_store) {
      data["k"] = k;
    } else {
      data["oid"] = carry["oid"];
    }
    // Remembers how many homestead updates had been applied when the request left. If the count
    // differs when the answer arrives, an update came in between.
    const int applies = _applies;
    _request("plot_place", data, [from_store, k, applies](PlotLayer& l, const Json& r) {
      if (!r.is_object()) return;
      if (engine::jbool(r, "ok")) {
        if (l.world && l.world->sfx) l.world->sfx->door("close");
        const Json& plot = engine::jobj(r, "plot");
        // A store piece stays in hand while the plot in the answer still has one of its kind. If
        // three were stored and the answer says two, the next click places another; at zero the
        // hand is emptied. A moved piece is let go after one placing.
        const bool more = from_store && whole(engine::jobj(plot, "store").value(k, Json()), 0) >= 1;
        if (!more && engine::jstr(l.carry, "k") == k) {
          // Reached only when the hand still holds the same kind. The player may have picked
          // another store tile while waiting, and that choice must survive.
          l.carry = Json::object();
          // A moved piece shows once its update is in; when that came before this answer,
          // it shows now.
          if (l._applies != applies) l._show_unheld();
        }
        l._render_build();
        return;
      }
      const std::string msg = engine::jstr(r, "msg");
      if (UI* ui = UI::inst()) ui->toast(msg.empty() ? "It doesn't fit there." : msg);
      // A refusal may carry the current plot. Applying it brings the local picture back in step
      // with the server, which matters when the spot was taken by something not yet shown here.
      if (engine::jfind(r, "plot") && r["plot"].is_object()) l.apply(r);
    });
    return true;
  }
  if (e.button == engine::MOUSE_RIGHT) {
    if (!carry.empty()) {
      _drop_carry();
      _render_build();
      return true;
    }
    const long long id = _obj_at(m);
    // No callback is given, so the piece leaves the screen through the homestead update and not
    // through this answer. Until the answer comes, further presses are swallowed.
    if (id >= 0) _request("plot_pickup", {{"oid", id}}, nullptr);
    return true;
  }
  return false;
}

void PlotLayer::discard_hovered() {
  StandInLog::record("PlotLayer.discard_hovered");
  UI* ui = UI::inst();
  if (perm != "owner") {
    if (ui) ui->toast(fmt("Only %s can throw things away.", owner_name));
    return;
  }
  // A placed piece in hand comes before the one under the mouse. A store piece has no oid, so with
  // one in hand the search still goes by the mouse.
  long long id = whole(carry.value("oid", Json()), -1);
  if (id < 0) id = _obj_at(_mouse());
  // The count check also matters for the lookup below: operator[] on the map would add an empty
  // piece for an unknown id.
  if (id < 0 || !pieces.count(id)) {
    if (ui) ui->toast("Point at a piece to throw it away.");
    return;
  }
  if (!ui) return;
  const std::string name = _fur_name(engine::jstr(pieces[id].obj, "k"));
  // The question can stay open for a while, and the layer may be freed meanwhile, so the
  // confirmation holds a weak reference and the id but no pointer to the piece.
  engine::Weak<PlotLayer> self(this);
  ui->confirm(
      fmt("Throw the %s away for good? (Rur buys stored pieces back — right-click it to put it away first.)", name),
      [self, id] {
        PlotLayer* l = self.get();
        if (!l) return;
        // The piece stays shown until the server's update takes it away, so a lost or refused
        // request leaves nothing invisible behind.
        if (whole(l->carry.value("oid", Json()), -1) == id) l->_drop_carry();
        l->_emit("plot_discard", {{"oid", id}});
        l->_render_build();
      },
      "Throw away", Danger::yes, {}, "", this);
}

// --- the panel ---

std::string PlotLayer::_holding_name() const {
  if (tab == "house") {
    const std::string op = engine::jstr(tool, "op");
    if (op == "floor") {
      const std::string style = engine::jstr(tool, "style");
      // Finds the display name for the style key among those the server lists. An unlisted key
      // gives the plain word instead of showing the key.
      for (const auto& [k, name] : _style_entries(engine::jobj(engine::jobj(st, "house"), "styles"), "floor")) {
        if (k == style) return name;
      }
      return "Floor";
    }
    if (op == "erase") return "Erase floor";
    if (op == "door") return "Door";
    if (op == "window") return "Window";
    if (op == "clear") return "Plain wall";
    return op;
  }
  const std::string k = engine::jstr(carry, "k");
  return k.empty() ? "nothing" : _fur_name(k);
}

engine::Control* PlotLayer::_tile(const std::string& label, std::function<void(engine::DrawList&, Rect2)> painter,
                                  bool selected, std::function<void()> on_press, const std::string& tip,
                                  const std::string& badge) {
  // The tile is returned without an owner, and the caller must hand it to a parent through a
  // unique_ptr. The art has to stay the first child, because _render_build hangs the discard cross
  // on child 0.
  auto* col = new engine::BoxContainer(engine::Orientation::vertical, "Tile");
  col->set_separation(2);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  auto* art = col->make_child<BuildTile>();
  art->painter = std::move(painter);
  art->on_press = std::move(on_press);
  art->selected = selected;
  art->badge = badge;
  art->set_tooltip_text(tip);
  art->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  auto* l = col->make_child<engine::Label>(label, "TileLabel");
  l->set_font_size(10);
  l->set_color(selected ? Style::ACCENT_LIGHT : Style::TEXT);
  l->set_align(engine::TextAlign::center);
  l->set_overflow(engine::TextOverflow::ellipsis);
  l->set_custom_minimum_size({74, 0});
  l->set_mouse_filter(engine::MouseFilter::ignore);
  return col;
}

void PlotLayer::_draw_fit(engine::DrawList& list, Rect2 area, const engine::AtlasRegion& pic) {
  if (!pic.valid() || pic.size().x <= 0 || pic.size().y <= 0) return;
  // The smaller ratio fits both sides into 56 px and keeps the proportions: a 112 by 56 picture
  // gets k 0.5, becomes 56 by 28 and sits at (4, 18) in the 64 px tile. Small pictures are
  // enlarged by the same rule.
  const float k = std::min(56.0f / pic.size().x, 56.0f / pic.size().y);
  const Vec2 s = pic.size() * k;
  list.add_region(pic, {area.position + (area.size - s) * 0.5f, s});
}

void PlotLayer::_build_panel() {
  WorldHud* hud = world ? world->hud : nullptr;
  // Built once, on the first render that finds a HUD. Without one the panel stays null, and a
  // later render tries again.
  if (!hud || panel) return;
  auto p = std::make_unique<engine::PanelContainer>("BuildPanel");
  p->set_frame_override("panel", Style::box(Style::PANEL.with_alpha(0.92f), alpha(Style::ACCENT, 0.6f), 12, 1, 10));
  panel = static_cast<engine::PanelContainer*>(hud->add_child(std::move(p)));
  // The HUD owns the panel and may free it first. The raw pointer would not show that, so code
  // that uses the panel checks this weak reference as well.
  _panel_w = engine::Weak<engine::Control>(panel);
  Style::dock(panel, "bc", {0, BAR_BOTTOM_PX + 80});
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  col->set_separation(6);
  auto* head = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Head");
  head->set_separation(8);
  auto title = Style::label("BUILD MODE", 14, Style::ACCENT_WARM);
  title->set_font(Style::display(14, 700));
  title->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  head->add_child(std::move(title));
  _tab_btns.clear();
  for (const char* t : {"furniture", "house"}) {
    const std::string id = t;
    auto b = Style::button(id == "house" ? "HOUSE" : "FURNITURE", [this, id] {
      // Each tab has its own idea of what is held, so switching lets go of the carried piece and
      // of any floor box in progress before the panel is filled again.
      tab = id;
      _drop_carry();
      _drag_from = NO_TILE;
      _render_build();
    });
    b->set_name(id == "house" ? "TabHouse" : "TabFurniture");
    b->set_font_size(11);
    _tab_btns.push_back(static_cast<engine::Control*>(head->add_child(std::move(b))));
  }
  auto* gap = head->make_child<engine::Control>("Stretch");
  gap->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  gap->set_mouse_filter(engine::MouseFilter::ignore);
  _holding = head->make_child<engine::Label>("", "Holding");
  _holding->set_font_size(12);
  _holding->set_color(Style::ACCENT_LIGHT);
  _holding->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  auto fold = std::make_unique<FoldButton>("▾ Hide", [this] {
    // Folding changes only the menu and not the carry or the tool, and the choice is written to
    // the settings so that the next panel starts the same way.
    folded = !folded;
    SettingsFile::set_entry("options", "build_folded", folded);
    _render_build();
  });
  fold->set_tooltip_text("Fold the build menu out of the way — you keep building with what you hold");
  _fold_btn = static_cast<engine::Control*>(head->add_child(std::move(fold)));
  auto done = Style::button("Done (" + Keys::label("build") + ")", [this] { toggle_build(false); });
  done->set_name("Done");
  done->set_font_size(11);
  head->add_child(std::move(done));
  _help = col->make_child<engine::Label>("", "Help");
  _help->set_font_size(11);
  _help->set_color(Style::DIM);
  _help->set_wrap(engine::TextWrap::word);
  _help->set_custom_minimum_size({600, 0});
  auto* flow = col->make_child<engine::FlowContainer>("Store");
  flow->set_separation(6, 6);
  flow->set_custom_minimum_size({600, 0});
  _fur_list = flow;
  _house_box = col->make_child<engine::BoxContainer>(engine::Orientation::vertical, "HouseBox");
  _house_box->set_separation(6);
  hud->add_scaled(panel);
  const Json opts = SettingsFile::read_section("options");
  folded = flag(opts.value("build_folded", Json()));
  if (Game* g = Game::inst()) {
    // Any change of the connection state gives up the pending request. Its answer may not come any
    // more, and the busy flag would go on blocking clicks.
    _net_hook = g->net_state.connect(this, [this](const std::string&) { _lost_answer(false); });
  }
}

void PlotLayer::_render_build() {
  if (!panel) _build_panel();
  if (!panel || !_panel_w.get()) return;
  panel->set_visible(building);
  // A closed panel is only hidden. Its contents may go stale, since toggle_build renders again
  // when the mode is switched on.
  if (!building) return;
  for (std::size_t i = 0; i < _tab_btns.size(); ++i) {
    auto* b = dynamic_cast<engine::Button*>(_tab_btns[i]);
    if (!b) continue;
    // The buttons were added with furniture first and house second, so index 1 stands for the
    // house tab. Both comparisons must agree: in the house tab index 1 is on and index 0 is off,
    // and otherwise the other way round.
    const bool on = (i == 1) == (tab == "house");
    b->set_frame_override("normal", GameWindow::_tab_box(on));
    b->set_frame_override("hover", GameWindow::_tab_box(on, true));
    b->set_frame_override("pressed", GameWindow::_tab_box(true));
    b->set_color_override("font_color", on ? Style::ACCENT_LIGHT : Style::DIM);
    b->set_color_override("font_hover_color", on ? Style::ACCENT_LIGHT : Style::TEXT);
  }
  if (auto* b = dynamic_cast<engine::Button*>(_fold_btn)) b->set_text(folded ? "▴ Show" : "▾ Hide");
  _holding->set_text(folded ? "Holding: " + _holding_name() : "");
  _help->set_visible(!folded);
  _fur_list->set_visible(tab != "house" && !folded);
  _house_box->set_visible(tab == "house" && !folded);
  for (engine::Control* box : {_fur_list, static_cast<engine::Control*>(_house_box)}) {
    for (std::size_t i = 0; i < box->child_count(); ++i) {
      // Old tiles are hidden before they are queued for deletion, so they take up no room beside
      // the new ones while they wait. Queuing also lets a tile's own press action get here without
      // destroying the tile under its feet.
      if (auto* c = dynamic_cast<engine::Control*>(box->child_at(i))) c->hide();
      box->child_at(i)->queue_free();
    }
  }
  if (tab == "house") {
    _help->set_text(_house_help());
    _house_tools(_house_box);
    return;
  }
  _help->set_text(
      "Pick a piece, then click the ground to place it · click a placed piece to move it · right-click one to put it away "
      "· R flips · Delete throws the piece under the mouse away");
  const Json& store = engine::jobj(st, "store");
  if (store.empty()) {
    _fur_list->add_child(Style::label("Your store is empty — Rur sells furniture, the Crafting Table makes it.", 12, Style::DIM));
    return;
  }
  for (auto it = store.begin(); it != store.end(); ++it) {
    const std::string k = it.key();
    const long long n = whole(it.value(), 0);
    const std::string name = _fur_name(k);
    const engine::AtlasRegion pic = map ? map->frame(_fur_prop(k)) : engine::AtlasRegion{};
    // Lights up only for a piece taken from the store. A placed piece of the same kind being moved
    // has an oid and leaves the store tile unlit.
    const bool sel = engine::jstr(carry, "k") == k && !carry.contains("oid");
    engine::Control* t = _tile(
        name, [pic](engine::DrawList& list, Rect2 area) { _draw_fit(list, area, pic); }, sel,
        [this, k] {
          // Dropping first shows the sprite of a placed piece that was in hand. Overwriting the
          // carry alone would lose its oid and leave that sprite hidden.
          _drop_carry();
          carry = {{"k", k}, {"f", false}};
          _render_build();
        },
        name + " ×" + std::to_string(n) + "\nClick, then click the ground to place it.", "×" + std::to_string(n));
    t->set_name("Store_" + k);
    _fur_list->add_child(std::unique_ptr<engine::Node>(t));
    if (perm == "owner") {
      auto* x = new CrossButton();
      x->set_tooltip_text("Throw one away");
      x->on_press = [this, k, name] {
        UI* ui = UI::inst();
        if (!ui) return;
        engine::Weak<PlotLayer> self(this);
        ui->confirm(
            fmt("Throw one %s away for good? (Rur buys them back if you'd rather sell.)", name),
            [self, k] {
              if (PlotLayer* l = self.get()) l->_emit("plot_discard", {{"k", k}, {"qty", 1}});
            },
            "Throw away", Danger::yes, {}, "", this);
      };
      // The art is the tile's first child; the cross stands over its top-right corner.
      if (auto* art = dynamic_cast<engine::Control*>(t->child_at(0))) {
        art->add_child(std::unique_ptr<engine::Node>(x));
        // At x 50 a 16 px cross reaches to 66, so it sticks out 2 px beyond the right and the top
        // edge of the 64 px art.
        x->set_position({50, -2});
      }
    }
  }
}

void PlotLayer::_keep_panel_above_bar() {
  engine::Control* b = _bar_w.get();
  // The bar is placed first because the panel is stacked on wherever the bar ends up, including
  // any shift away from the chat.
  const Vec2 bar_at = b ? dock_clear_of_chat(b, {0, BAR_BOTTOM_PX}) : Vec2{0, BAR_BOTTOM_PX};
  if (!panel || !_panel_w.get() || !building) return;
  if (folded && _holding) {
    // What is held can change without a render, for instance when an update or a key empties the
    // hand, so the folded caption is compared here and set only when it differs.
    const std::string want = "Holding: " + _holding_name();
    if (_holding->text() != want) _holding->set_text(want);
  }
  if (!b) return;
  // The bar's size is unscaled, so its height is multiplied by its own scale before stacking. A
  // bar at 20 up, 40 tall and scaled by 1.25 puts the panel at 20 + 50 + 8 = 78. A scale of zero
  // counts as 1.
  const float k = b->scale().y > 0 ? b->scale().y : 1.0f;
  dock_clear_of_chat(panel, {bar_at.x, bar_at.y + b->get_size().y * k + 8});
}

// --- house tools ---

std::vector<std::pair<std::string, std::string>> PlotLayer::_style_entries(const Json& styles, const char* kind) {
  std::vector<std::pair<std::string, std::string>> out;
  const Json* list = engine::jfind(styles, kind);
  if (!list || !list->is_object()) return out;
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it.key().empty()) continue;
    const std::string name = it.value().is_string() ? it.value().get<std::string>() : "";
    // A style without a usable name is still offered, with its key as the caption. Empty keys were
    // skipped above.
    out.push_back({it.key(), name.empty() ? it.key() : name});
  }
  return out;
}

long long PlotLayer::_cost(const std::string& what, long long def) const {
  const Json& c = engine::jobj(engine::jobj(st, "house"), "cost");
  // Prices come from the house record, and def is used when the record has none. The figure is
  // only for display, as the requests carry no price.
  return whole(c.value(what, Json()), def);
}

std::pair<PlotLayer::Tile, std::string> PlotLayer::_edge_pick(Vec2 p) {
  const Tile t = _mouse_tile(p);
  const float lx = p.x - float(t.first * T), ly = p.y - float(t.second * T);
  // Distance from the point to each side of its tile; the smallest wins. With T at 32, a point 10
  // right and 3 down gives n 3, s 29, w 10 and e 22, so "n". The strict comparison gives ties to
  // the earlier entry, so the exact middle is "n" too.
  const std::pair<const char*, float> d[4] = {{"n", ly}, {"s", T - ly}, {"w", lx}, {"e", T - lx}};
  std::size_t best = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    if (d[i].second < d[best].second) best = i;
  }
  return {t, d[best].first};
}

std::optional<std::vector<PlotLayer::Tile>> PlotLayer::_box_tiles(Tile a, Tile b, std::size_t limit) {
  // The corners may come in any order and both belong to the box: (4,3) and (2,3) give three
  // tiles. Using long long keeps the product in range for coordinates up to a million either way,
  // which is the most _mouse_tile returns.
  const long long x0 = std::min(a.first, b.first), x1 = std::max(a.first, b.first);
  const long long y0 = std::min(a.second, b.second), y1 = std::max(a.second, b.second);
  // Counted before listing, so a huge box costs nothing.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > (long long)limit) return std::nullopt;
  std::vector<Tile> out;
  for (long long y = y0; y <= y1; ++y) {
    for (long long x = x0; x <= x1; ++x) out.push_back({int(x), int(y)});
  }
  return out;
}

std::string PlotLayer::_box_label(long long tiles, long long price) {
  char b[96];
  // Counts every tile as new, which is why the text says "up to": floor that is already there
  // costs nothing to repaint. Six tiles at 5 g give "6 tiles · up to 30 g".
  std::snprintf(b, sizeof b, "%lld tiles · up to %lld g", tiles, tiles * price);
  return b;
}

bool PlotLayer::_house_click(const engine::InputEvent& e, Vec2 p) {
  if (e.button == engine::MOUSE_RIGHT) {
    // A right press calls off a box that is being dragged. It is used up even when there is no
    // drag.
    _drag_from = NO_TILE;
    return true;
  }
  if (e.button != engine::MOUSE_LEFT) return false;
  const std::string op = engine::jstr(tool, "op");
  if (op == "floor" || op == "erase") {
    // The press only marks the first corner. The box is worked out and sent by _tick_drag once the
    // button is up.
    _drag_from = _mouse_tile(p);
    return true;
  }
  if (op == "door" || op == "window" || op == "clear") {
    const auto [t, side] = _edge_pick(p);
    _send_house({{"op", op}, {"x", t.first}, {"y", t.second}, {"side", side}});
  }
  return true;
}

void PlotLayer::_tick_drag() {
  if (_drag_from == NO_TILE) return;
  if (!building || tab != "house") {
    _drag_from = NO_TILE;
    return;
  }
  bool held = false;
  // The button is polled, through left_held when it is set and else through the input state. With
  // neither source the button counts as released, so a drag ends on the next tick.
  if (left_held) {
    held = left_held();
  } else if (const engine::Input* in = Keys::input()) {
    held = (in->mouse_button_mask() & 1u) != 0;
  }
  if (held) return;
  const Tile a = _drag_from, b = _mouse_tile(_mouse());
  // Cleared before the size check, so that a box that is too big ends here as well and does not
  // bring up the toast on every tick.
  _drag_from = NO_TILE;
  const auto tiles = _box_tiles(a, b, MAX_BOX_TILES);
  if (!tiles) {
    if (UI* ui = UI::inst()) ui->toast("That's too big for one go — lay it in smaller pieces.");
    return;
  }
  Json list = Json::array();
  for (const Tile& t : *tiles) list.push_back({t.first, t.second});
  const std::string style = engine::jstr(tool, "style");
  // The style goes along with every box, erasing included, and falls back to planks when the tool
  // has none.
  _send_house({{"op", engine::jstr(tool, "op")}, {"tiles", std::move(list)}, {"style", style.empty() ? "planks" : style}});
}

void PlotLayer::_send_house(const Json& data) {
  _request("plot_house", data, [](PlotLayer&, const Json& r) {
    // Success needs nothing more here, because the new house arrives with the homestead update. A
    // refusal without a message stays silent.
    if (!r.is_object() || engine::jbool(r, "ok")) return;
    const std::string msg = engine::jstr(r, "msg");
    if (UI* ui = UI::inst(); ui && !msg.empty()) ui->toast(msg);
  });
}

void PlotLayer::_pick_tool(const Json& t) {
  if (!t.is_object()) return;
  tool = t;
  // A drag begun with the old tool must not be finished with the new one, or an erase box could
  // turn into floor.
  _drag_from = NO_TILE;
  _render_build();
}

std::string PlotLayer::_house_help() const {
  const std::string op = engine::jstr(tool, "op");
  if (op == "floor")
    return fmt("Drag a box on the ground to lay floor — walls rise round it. Repainting floor is free. (%lld g a new tile)",
               _cost("floor", 5));
  if (op == "erase") return "Drag a box over floor to take it up — the walls on it go too.";
  if (op == "door") return fmt("Click a wall to put a door in it (%lld g).", _cost("door", 40));
  if (op == "window") return fmt("Click a wall to put a window in it (%lld g).", _cost("window", 30));
  if (op == "clear") return "Click a door or a window to make it plain wall again.";
  return "";
}

void PlotLayer::_house_tools(engine::BoxContainer* box) {
  if (!box) return;
  const Json& house_rec = engine::jobj(st, "house");
  const Json& styles = engine::jobj(house_rec, "styles");
  const std::string op = engine::jstr(tool, "op");
  // Before there is a house view, these are the same keys that its colour tables fall back to, so
  // the swatches and the marked tiles agree with each other.
  const std::string walls = house ? house->wall_style() : "timber";
  const std::string roof = house ? house->roof_style() : "red";
  auto row = [box](const char* caption) {
    auto* r = box->make_child<engine::BoxContainer>(engine::Orientation::horizontal, std::string("Row_") + caption);
    r->set_separation(6);
    r->set_mouse_filter(engine::MouseFilter::ignore);
    auto l = Style::label(caption, 10, Style::ACCENT_WARM);
    l->set_custom_minimum_size({52, 0});
    l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    r->add_child(std::move(l));
    return r;
  };
  auto add = [this](engine::BoxContainer* r, const std::string& name, engine::Control* t) {
    t->set_name(name);
    r->add_child(std::unique_ptr<engine::Node>(t));
    (void)this;
  };
  auto entries = [&styles](const char* kind) { return _style_entries(styles, kind); };
  // Floors.
  engine::BoxContainer* r = row("FLOOR");
  for (const auto& [k, name] : entries("floor")) {
    // The painter and the press action live on in the tile after the loop and its temporary list
    // are gone, so they keep a copy of the key.
    const std::string style = k;
    add(r, "Floor_" + k,
        _tile(
            name,
            [style](engine::DrawList& list, Rect2 a) {
              DrawListCanvas c(list);
              // Tells paint_floor that there is floor on these four tiles and none around them, so
              // the swatch is painted as a complete 2 by 2 floor.
              auto at = [](Tile t) { return t.first >= 0 && t.first <= 1 && t.second >= 0 && t.second <= 1; };
              for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                  HouseView::paint_floor(c, a.position + Vec2{float(32 * i), float(32 * j)}, style, {i, j},
                                         [style, at](Tile t) { return at(t) ? style : std::string(); });
            },
            op == "floor" && engine::jstr(tool, "style") == k, [this, style] { _pick_tool({{"op", "floor"}, {"style", style}}); },
            name + "\nDrag a box on the ground to lay it.", ""));
  }
  add(r, "Floor_erase",
      _tile(
          "Erase",
          [](engine::DrawList& list, Rect2 a) {
            DrawListCanvas c(list);
            c.fill_rect(a, Color::hex("#3e6a2a"));
            HouseView::paint_floor(c, a.position, "planks", {0, 0}, [](Tile) { return std::string(); });
            const Color red = Color::hex("#e05555");
            const Vec2 l1[2] = {a.position + Vec2{18, 18}, a.position + Vec2{46, 46}};
            const Vec2 l2[2] = {a.position + Vec2{46, 18}, a.position + Vec2{18, 46}};
            const Color cs[1] = {red};
            list.add_polyline(l1, cs, 5);
            list.add_polyline(l2, cs, 5);
          },
          op == "erase", [this] { _pick_tool({{"op", "erase"}}); }, "Erase floor\nDrag a box over floor to take it up.", ""));
  // Walls.
  auto wall_swatch = [](const std::string& style, const std::string& middle) {
    return [style, middle](engine::DrawList& list, Rect2 a) {
      DrawListCanvas c(list);
      c.fill_rect(a, Color::hex("#2b3a24"));
      list.push_clip(a);
      for (int i = 0; i < 3; ++i) {
        // Three faces start at x -16, 16 and 48, so the middle one sits centred between 16 and 48
        // and the clip cuts its neighbours in half. With the foot at 62 and a height of 56, the
        // wall begins 6 px from the top.
        const float x = -16.0f + 32.0f * float(i);
        HouseView::paint_face(c, a.position + Vec2{x, 62}, 56, style, i == 1 ? middle : "wall");
      }
      list.pop_clip();
    };
  };
  r = row("WALLS");
  const std::pair<const char*, const char*> kinds[3] = {{"door", "Door"}, {"window", "Window"}, {"clear", "Plain wall"}};
  for (const auto& [kop, label] : kinds) {
    const std::string o = kop;
    add(r, std::string("Wall_") + kop,
        _tile(label, wall_swatch(walls, o == "clear" ? "wall" : o), op == o, [this, o] { _pick_tool({{"op", o}}); },
              std::string(label) + "\nClick a wall of your house.", ""));
  }
  auto sep = std::make_unique<engine::Separator>(engine::Orientation::vertical);
  r->add_child(std::move(sep));
  for (const auto& [k, name] : entries("walls")) {
    const std::string style = k;
    add(r, "WallStyle_" + k,
        _tile(name, wall_swatch(style, "window"), walls == k,
              [this, style] {
                // Picking a style sends a request at once, unlike picking a tool. A second press
                // while one is pending is dropped, since it would make the first answer stale.
                if (_busy) return;
                _send_house({{"op", "style"}, {"walls", style}});
              },
              name + "\n" + (walls == k ? "Your house's walls" : "Click to use it for every wall"), ""));
  }
  // Roofs.
  r = row("ROOF");
  for (const auto& [k, name] : entries("roof")) {
    const std::string style = k;
    add(r, "Roof_" + k,
        _tile(
            name,
            [style](engine::DrawList& list, Rect2 a) {
              DrawListCanvas c(list);
              const auto& colors = HouseView::roof_colors(style);
              // Each of the four roof tiles is open only on its outer sides: tile (0, 0) gets top
              // and left, tile (1, 1) gets bottom and right.
              for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                  HouseView::paint_roof(c, a.position + Vec2{float(32 * i), float(32 * j)}, colors, j,
                                        {j == 0, j == 1, i == 0, i == 1});
            },
            roof == k,
            [this, style] {
              if (_busy) return;
              _send_house({{"op", "style"}, {"roof", style}});
            },
            name + "\n" + (roof == k ? "Your house's roof" : "Click to use it for the roof"), ""));
  }
}

void PlotLayer::_draw_drag(engine::DrawList& list) {
  if (_drag_from == NO_TILE) return;
  const Tile b = _mouse_tile(_mouse());
  const int x0 = std::min(_drag_from.first, b.first), y0 = std::min(_drag_from.second, b.second);
  // Both corner tiles count, hence the 1 added: from 4 back to 2 the width is 3. The label uses
  // the same count that _box_tiles checks on release.
  const long long w = std::llabs((long long)b.first - _drag_from.first) + 1;
  const long long h = std::llabs((long long)b.second - _drag_from.second) + 1;
  const Rect2 box{float(x0 * T), float(y0 * T), float(w * T), float(h * T)};
  const bool erase = engine::jstr(tool, "op") == "erase";
  const Color c = erase ? Color{1, 0.4f, 0.35f, 1} : Color{1, 0.9f, 0.55f, 1};
  list.add_rect(box, alpha(c, erase ? 0.18f : 0.16f));
  outline(list, box, 2, alpha(c, 0.8f));
  // Taking up floor shows no price, so the label is drawn for laying only.
  if (erase) return;
  const std::string text = _box_label(w * h, _cost("floor", 5));
  text_at(list, Style::ui_font(), text, 12, {box.position.x + 4, box.position.y - 6}, Color{1, 0.95f, 0.7f, 1});
}

void PlotLayer::_draw_edge_hint(engine::DrawList& list) {
  if (!building || tab != "house") return;
  const std::string op = engine::jstr(tool, "op");
  if (op != "door" && op != "window" && op != "clear") return;
  // Uses the same pick as _house_click, so the bar lies on the very edge that a click would send.
  // The bar is 4 px thick and straddles the edge, 2 px on either side.
  const auto [t, side] = _edge_pick(_mouse());
  const float x = float(t.first * T), y = float(t.second * T);
  const Color c = Color::hex("#ffe27a");
  if (side == "n") list.add_rect({x, y - 2, T, 4}, c);
  else if (side == "s") list.add_rect({x, y + T - 2, T, 4}, c);
  else if (side == "w") list.add_rect({x - 2, y, 4, T}, c);
  else list.add_rect({x + T - 2, y, 4, T}, c);
}

// --- the minimap ---

void PlotLayer::draw_minimap(engine::DrawList& list, const std::function<Vec2(Vec2)>& to_minimap, float scale) const {
  if (!has_state || !to_minimap) return;
  // A tile is at least one unit wide on the minimap, so single tiles do not vanish at small
  // scales: 32 px at 0.02 would be 0.64 and is drawn as 1.
  const float t = std::max(1.0f, T * scale);
  const auto r = rect();
  const Vec2 a = to_minimap({float(r[0] * T), float(r[1] * T)});
  const Vec2 b = to_minimap({float((r[0] + r[2]) * T), float((r[1] + r[3]) * T)});
  outline(list, {a, b - a}, std::max(1.0f, 3 * scale), Color{0.55f, 0.36f, 0.2f, 0.9f});
  // Painted from the ground up: soil and crops, then the house, then trees and pieces, so later
  // marks cover earlier ones.
  for (const std::string& k : soil) {
    const auto comma = k.find(',');
    // Soil keys have the form "x,y". The first atoi stops at the comma and the second starts right
    // after it, so "12,-3" gives 12 and -3.
    const Tile s{std::atoi(k.c_str()), std::atoi(k.c_str() + comma + 1)};
    list.add_rect({to_minimap({float(s.first * T), float(s.second * T)}), {t, t}},
                  Color::hex(crop_at.count(k) ? "#7fd04a" : "#6a4528"));
  }
  const std::string roof = house ? house->roof_style() : "red";
  const Color roof_col = HouseView::roof_colors(roof).r0;
  // The floor is read from the state and not from the house view, so the house shows here even
  // when there is no view. Every floor tile gets the roof's main colour, as seen from above.
  for (const auto& [tile, style] : HouseView::floor_list(engine::jobj(st, "house"))) {
    list.add_rect({to_minimap({float(tile.first * T), float(tile.second * T)}), {t, t}}, roof_col);
  }
  for (const auto& [k, tr] : tree_at) {
    const float x = float(whole(tr["x"], 0)), y = float(whole(tr["y"], 0));
    const float stage = float(std::clamp(whole(tr.value("st", Json()), 0), 0LL, 3LL));
    // The dot grows with the stage: 0.25, 0.4, 0.55 and 0.7 of a tile for stages 0 to 3, but never
    // below a radius of 1.5. The 16 added moves it from the tile's corner to its middle.
    list.add_circle(to_minimap({x * T + 16, y * T + 16}), std::max(1.5f, t * (0.25f + 0.15f * stage)), Color::hex("#2f6a2a"));
  }
  for (const auto& [id, p] : pieces) {
    const Json& o = p.obj;
    const Placement pl = _place_rect(p.meta, int(whole(o.value("x", Json()), 0)), int(whole(o.value("y", Json()), 0)),
                                     flag(o.value("f", Json())));
    // Pieces without a footprint are left off the minimap. The others are drawn by their footprint
    // and not by their picture, at least 2 units wide and high.
    if (!pl.foot) continue;
    const auto& f = *pl.foot;
    list.add_rect({to_minimap({float(f.x), float(f.y)}), {std::max(2.0f, float(f.w) * scale), std::max(2.0f, float(f.h) * scale)}},
                  Color::hex("#c8a46a"));
  }
}

}  // namespace nadrel
