// The minimap's view: pointer input and the drawing of the picture and its markers.
#include "client/ui/quest_ui.h"
#include "client/ui/style.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/lighting.h"
#include "client/world/world_objects.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/render/draw_list.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_style.h"
#include "engine/ui/text_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

// Colour channels come as 0 to 255 but alpha is already 0 to 1: rgba(255, 190, 90, 0.45) is a warm
// orange at 45 % opacity.
Color rgba(int r, int g, int b, double a = 1.0) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, float(a)}; }
Color alpha(Color c, double a) {
  c.a = float(a);
  return c;
}

// A function-local static, so every view draws from the same pictures. Nothing here removes an
// entry, which is why the callers round sizes and glow opacity before asking for one.
std::unordered_map<std::string, std::shared_ptr<engine::Texture>>& marker_cache() {
  static std::unordered_map<std::string, std::shared_ptr<engine::Texture>> cache;
  return cache;
}

std::string hexa(Color c) {
  auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", b(c.r), b(c.g), b(c.b), b(c.a));
  return buf;
}

// The left and right bars are shortened by w at both ends. Corners are thus painted once; with a
// translucent colour a second coat would show as darker corners.
void outline(engine::DrawList& list, Rect2 r, Color c, float w = 1) {
  list.add_rect({r.position, {r.size.x, w}}, c);
  list.add_rect({{r.position.x, r.position.y + r.size.y - w}, {r.size.x, w}}, c);
  list.add_rect({{r.position.x, r.position.y + w}, {w, r.size.y - 2 * w}}, c);
  list.add_rect({{r.position.x + r.size.x - w, r.position.y + w}, {w, r.size.y - 2 * w}}, c);
}

}  // namespace

// Clipping matters because the map picture is usually larger than the view and markers are drawn
// up to 12 pixels past its edge.
MinimapView::MinimapView(Minimap* owner) : engine::Control("MinimapView"), _mm(owner) {
  set_clip_contents(engine::ClipContents::yes);
  set_mouse_filter(engine::MouseFilter::stop);
  set_cursor_shape(engine::CursorShape::pointing_hand);
  set_custom_minimum_size({Minimap::VIEW_PX, Minimap::VIEW_PX});
}

// --- pointer input ---

void MinimapView::_gui_input(const engine::InputEvent& e) {
  if (e.type == engine::InputEventType::mouse_wheel) {
    if (e.wheel_y > 0) _mm->zoom(1);
    else if (e.wheel_y < 0) _mm->zoom(-1);
    accept_event();
    return;
  }
  if (e.type == engine::InputEventType::mouse_button && e.button == engine::MOUSE_LEFT) {
    if (e.pressed) {
      // A press alone does nothing yet: it may become a click or a drag, and only the release can
      // tell.
      _press = {e.x, e.y};
      _pressed = true;
      _dragged = false;
    } else {
      // The flag is copied before it is cleared. A release counts as a click only when its press
      // began on this view and no drag followed.
      const bool was = _pressed;
      _pressed = false;
      if (was && !_dragged) _mm->toggle();
    }
    accept_event();
    return;
  }
  // Panning needs the large map at a step above 0, since step 0 already shows the whole map.
  if (e.type == engine::InputEventType::mouse_motion && _pressed && _mm->big && _mm->_bz > 0) {
    const Vec2 at{e.x, e.y};
    // Four pixels of slack keep a shaky click from panning. Once passed, _dragged stays set even
    // if the pointer comes back, so the release does not toggle the map.
    if (_dragged || (at - _press).length() > 4.0f) {
      _dragged = true;
      // Pointer movement is in view pixels and the pan in map pixels: 10 pixels at a scale of 0.5
      // shift it by 20. Subtracting makes the map follow the pointer. The lower bound prevents a
      // division by zero, and the next drawing pulls the pan back inside the map.
      const float k = float(std::max(0.0001, _mm->_view_scale));
      _mm->_pan = _mm->_pan - Vec2{e.rel_x, e.rel_y} / k;
      queue_redraw();
    }
    accept_event();
  }
}

// --- marker pictures ---

std::string MinimapView::_marker_key(std::string_view kind, double r, double w, Color fill, Color line) {
  // The key holds all the inputs of the picture, sizes to two decimals. The kind is printed with
  // an explicit length because a string_view need not end in a zero byte.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.*s|%.2f|%.2f|%s|%s", int(kind.size()), kind.data(), r, w, hexa(fill).c_str(),
                hexa(line).c_str());
  return buf;
}

engine::Image MinimapView::_marker_image(std::string_view kind, double r, double w, Color fill, Color line) {
  // The side leaves room for the border and its soft edge: r = 4 and w = 1 give 13 pixels. The
  // factor 1.5 covers the diamond, whose border reaches about 1.41 w past its corners along the
  // axes.
  const int d = int(std::ceil(2 * (r + 1.5 * w) + 2));
  engine::Image img(std::max(1, d), std::max(1, d));
  const double c = d / 2.0;
  for (int y = 0; y < d; ++y) {
    for (int x = 0; x < d; ++x) {
      // Distances are measured from pixel centres, so the shape is symmetrical for odd and even
      // sides alike.
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      if (kind == "glow") {
        // The glow is six discs stacked from the full radius down to a sixth of it, each blended
        // over the last. At e = 0.9 only the first covers the pixel, giving 0.088 of the fill's
        // alpha; the centre collects all six.
        const double e = std::sqrt(dx * dx + dy * dy) / std::max(1e-6, r);
        double a = 0;
        for (int i = 0; i <= 5; ++i) {
          const double f = 1.0 - i / 6.0;
          if (e <= f) a = a + fill.a * 0.22 * (1 - 0.6 * f) * (1 - a);
        }
        img.set_pixel(x, y, Color{fill.r, fill.g, fill.b, float(a)});
        continue;
      }
      // Signed distance in pixels to the fill's edge, negative inside. The disc's border straddles
      // r, while the diamond's lies wholly outside r, which is half its diagonal. Dividing by the
      // root of two turns the diamond's axis sum into a distance square to its edge.
      const double sd = kind == "diamond" ? (std::fabs(dx) + std::fabs(dy) - r) / std::numbers::sqrt2
                                          : std::sqrt(dx * dx + dy * dy) - (r - w / 2);
      // Coverage falls from 1 to 0 across one pixel around the edge, which smooths it: a pixel
      // centre exactly on the edge gets half the fill.
      const double af = fill.a * std::clamp(0.5 - sd, 0.0, 1.0);
      const double al =
          w > 0 ? line.a * std::clamp(sd + 0.5, 0.0, 1.0) * std::clamp(w + 0.5 - sd, 0.0, 1.0) : 0.0;
      // The border is laid over the fill. A fully transparent result leaves early, because the
      // colour below is divided by this alpha.
      const double a = al + af * (1 - al);
      if (a <= 0) {
        img.set_pixel(x, y, Color{0, 0, 0, 0});
        continue;
      }
      // Each colour is weighted by its share of the final alpha and divided by it again, so the
      // picture holds straight, not premultiplied, colour.
      auto ch = [&](float l, float f) { return float((l * al + f * af * (1 - al)) / a); };
      img.set_pixel(x, y, Color{ch(line.r, fill.r), ch(line.g, fill.g), ch(line.b, fill.b), float(a)});
    }
  }
  return img;
}

std::shared_ptr<engine::Texture> MinimapView::_marker_tex(std::string_view kind, double r, double w, Color fill,
                                                          Color line) {
  const std::string key = _marker_key(kind, r, w, fill, line);
  auto& cache = marker_cache();
  // Pixels are computed and uploaded only for a key not met before; later requests share the same
  // texture.
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto tex = engine::Texture::from_image(_marker_image(kind, r, w, fill, line));
  cache[key] = tex;
  return tex;
}

std::size_t MinimapView::_marker_cache_size() { return marker_cache().size(); }

// Radius and border go in steps of 0.25 so that small changes of size reuse a cached picture.
void MinimapView::_mark(Vec2 p, double r, Color fill, Color line, double w) {
  _stamp(_marker_tex("disc", Minimap::round_to(r, 0.25), Minimap::round_to(w, 0.25), fill, line), p);
}

// Here s is the side of a square standing on its corner, while the picture wants half the
// diagonal: s = 10 gives about 7.07 before rounding.
void MinimapView::_diamond(Vec2 p, double s, Color fill, Color line, double w) {
  _stamp(_marker_tex("diamond", Minimap::round_to(s / 2 * std::numbers::sqrt2, 0.25), Minimap::round_to(w, 0.25),
                     fill, line),
         p);
}

// Opacity is stepped as well, because it follows the night: without this, every small change of
// darkness would add another texture to the cache.
void MinimapView::_glow(Vec2 p, double r, Color c) {
  c.a = float(Minimap::round_to(c.a, 0.05));
  _stamp(_marker_tex("glow", Minimap::round_to(r, 0.5), 0, c, Color{0, 0, 0, 0}), p);
}

// Only queues the picture; it reaches the screen at the next _flush_stamps. Rounding the corner to
// whole pixels keeps the picture sharp: a 13-pixel marker centred at 50.3 starts at 44.
void MinimapView::_stamp(const std::shared_ptr<engine::Texture>& tex, Vec2 p) {
  if (!tex) return;
  const Vec2 size = tex->size();
  const Vec2 at{std::round(p.x - size.x / 2), std::round(p.y - size.y / 2)};
  _queue.push_back({tex, {at, size}});
}

void MinimapView::_flush_stamps(engine::DrawList& list) {
  std::vector<const engine::Texture*> order;
  for (const Stamp& s : _queue)
    if (std::find(order.begin(), order.end(), s.tex.get()) == order.end()) order.push_back(s.tex.get());
  // Drawing all uses of one texture together spares texture changes, but overlapping markers of
  // different pictures may not stack in queue order. Where layering matters, _draw_view flushes
  // between the layers.
  for (const engine::Texture* t : order)
    for (const Stamp& s : _queue)
      if (s.tex.get() == t) list.add_texture_rect(s.tex, s.rect);
  _queue.clear();
}

std::vector<std::pair<Vec2, Vec2>> MinimapView::_dashes(Rect2 r, double on, double off) {
  std::vector<std::pair<Vec2, Vec2>> out;
  const Vec2 tl = r.position, tr{r.position.x + r.size.x, r.position.y}, br = r.position + r.size,
             bl{r.position.x, r.position.y + r.size.y};
  const std::array<std::pair<Vec2, Vec2>, 4> sides{{{tl, tr}, {tr, br}, {br, bl}, {bl, tl}}};
  if (on <= 0) return out;
  // The test above guarantees a positive step, without which the loop would never end; a negative
  // gap counts as none.
  const double step = on + std::max(0.0, off);
  for (const auto& [a, b] : sides) {
    const Vec2 d = b - a;
    const double len = d.length();
    if (len <= 0) continue;
    const Vec2 u = d / float(len);
    // Each side starts afresh at its corner and its last dash is cut at the end: a side of 10 with
    // dashes of 4 and gaps of 3 gives 0 to 4 and 7 to 10.
    for (double s = 0; s < len; s += step) {
      const double e = std::min(len, s + on);
      out.push_back({a + u * float(s), a + u * float(e)});
    }
  }
  return out;
}

std::array<Vec2, 4> MinimapView::arrow(const std::string& facing, double a, Vec2 at) {
  // Since y grows downwards, a quarter turn points south, which is also the result for any facing
  // not named below.
  double ang = std::numbers::pi / 2;
  if (facing == "north") ang = -std::numbers::pi / 2;
  else if (facing == "west") ang = std::numbers::pi;
  else if (facing == "east") ang = 0;
  // The arrow is modelled pointing east: tip, one wing, the notch in the tail, the other wing.
  // Facing south turns the tip (a, 0) into (0, a).
  const std::array<Vec2, 4> base{Vec2{float(a), 0}, Vec2{float(-0.7 * a), float(0.62 * a)},
                                 Vec2{float(-0.35 * a), 0}, Vec2{float(-0.7 * a), float(-0.62 * a)}};
  std::array<Vec2, 4> out;
  const float c = float(std::cos(ang)), s = float(std::sin(ang));
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec2 p = base[i];
    out[i] = Vec2{p.x * c - p.y * s, p.x * s + p.y * c} + at;
  }
  return out;
}

// --- drawing ---

void MinimapView::_draw(engine::DrawList& list) { _draw_view(list); }

// Paints in layers from the background to the frame. Calls on the list paint at once, while
// markers wait in the queue, so each _flush_stamps closes a layer. Before the first build, or
// without a player, nothing is drawn.
void MinimapView::_draw_view(engine::DrawList& list) {
  Minimap& mm = *_mm;
  WorldScreen* w = mm.world;
  if (!mm._shown || !w || !w->me) return;
  const Vec2 v = get_size();
  const Vec2 player{float(w->me->x), float(w->me->y)};
  const Vec2 map_px{32.0f * mm._mw, 32.0f * mm._mh};
  // 1. The view window.
  const Minimap::Window win = Minimap::view_window(v, map_px, player, mm.big, mm._bz, mm._zi, mm._pan);
  // Kept for _gui_input, which turns a drag into map pixels with the scale last drawn.
  mm._view_scale = win.k;
  const float k = float(win.k);
  // Turns a map point into view pixels; k must scale every length that goes with it.
  auto X = [&](Vec2 p) { return (p - win.o) * k; };
  // The base size of all markers: a view 196 pixels wide gets the minimum of 2, one of 440 gets 4.
  const float dot = std::max(2.0f, v.x / 110.0f);
  const float ow = std::max(1.0f, dot / 3.0f);
  const Color ink = rgba(5, 7, 12, 0.9);
  // The margin lets a marker centred just outside the view still show the part that reaches in.
  const Rect2 area{{-12, -12}, {v.x + 24, v.y + 24}};
  auto in_area = [&](Vec2 q) { return area.has_point(q); };
  const double t = clock_ms ? clock_ms() : (get_tree() ? double(get_tree()->clock().monotonic_ms()) : 0.0);
  // Swings between 0.1 and 1, so pulsing marks never fade out fully.
  const double pulse = 0.55 + 0.45 * std::sin(t / 380.0);
  QuestUI* quests = w->hud ? w->hud->quests : nullptr;

  // 2-4. Background, the fog, the picture stretched over the map.
  list.add_rect({{0, 0}, v}, Color::hex("#0a0d16"));
  // The player's surroundings are uncovered before the markers below ask _seen.
  if (mm._fog) mm._reveal(player);
  // The picture is stretched to the map's size in pixels, whatever its own resolution.
  list.add_texture_rect(mm._shown, {X({0, 0}), map_px * k});
  // 5. The homestead plot comes with its own layer's drawing.
  if (w->plot && !w->plot->is_queued_for_deletion()) w->plot->draw_minimap(list, X, k);
  // 6. Night.
  const double night = w->lighting ? w->lighting->night : 0.0;
  // Full night dims the picture by half. The markers come later and keep their full brightness.
  if (night > 0.02) {
    list.add_rect({{0, 0}, v}, rgba(6, 10, 30, 0.5 * night));
    for (const Vec2& tp : mm._torches) {
      // Torch positions are multiplied by _base_scale to become map pixels, the unit that _seen
      // and X take.
      const Vec2 mp = tp * float(mm._base_scale);
      if (!mm._seen(mp) || !in_area(X(mp))) continue;
      _glow(X(mp), 3 * dot, rgba(255, 190, 90, 0.9 * night));
    }
  }
  // 7.
  _flush_stamps(list);
  // 8. Torches.
  for (const Vec2& tp : mm._torches) {
    // The torches themselves are drawn by day too. The glows were flushed just before, so the
    // squares lie over them.
    const Vec2 mp = tp * float(mm._base_scale);
    if (!mm._seen(mp)) continue;
    const float s = dot / 1.5f;
    list.add_rect({X(mp) - Vec2{s / 2, s / 2}, {s, s}}, Color::hex("#ffb347"));
  }
  // 9. Doors.
  for (const Json& d : engine::jarr(w->data, "doors")) {
    if (!d.is_object()) continue;
    // A door is stored by its corner and size, and the marker goes to the middle: x = 64 with w =
    // 32 gives 80.
    const Vec2 c{float(engine::jnum(d, "x") + engine::jnum(d, "w") / 2),
                 float(engine::jnum(d, "y") + engine::jnum(d, "h") / 2)};
    if (!mm._seen(c) || !in_area(X(c))) continue;
    const std::string kd = engine::jstr(d, "k");
    // These three kinds get gold, every other door violet.
    const bool way = kd == "exit" || kd == "enter" || kd == "out";
    _mark(X(c), 0.9 * dot, way ? rgba(240, 196, 106, 0.9) : Color::hex("#b07cff"), rgba(0, 0, 0, 0.8), ow);
  }
  // 10. Gathering nodes that are ready.
  if (w->objects) {
    const float s = std::max(1.5f, 0.55f * dot);
    const Rect2 near{{-4, -4}, {v.x + 8, v.y + 8}};
    for (auto it = w->objects->nodes.begin(); it != w->objects->nodes.end(); ++it) {
      // The nodes are keyed by id, and ready() is asked by that id.
      if (!it->is_object() || !w->objects->ready(it.key())) continue;
      const Vec2 q = X({float(engine::jnum(*it, "x")), float(engine::jnum(*it, "y"))});
      if (!near.has_point(q)) continue;
      const std::string kd = engine::jstr(*it, "k");
      const Color c = Color::hex(kd == "ore" ? "#d9c08a" : kd == "herb" ? "#86e06a" : "#b98a5a");
      list.add_rect({q - Vec2{s / 2, s / 2}, {s, s}}, c);
    }
  }
  // 11. Non-player characters and their marks.
  auto glyph = [&](Vec2 q, const std::string& g, bool story) {
    // The star gets a larger size than the other marks: with a dot of 2 it is set at 11 pixels,
    // they at 8.
    const float size = std::round((g == "*" ? 5.6f : 4.2f) * dot);
    const engine::Font& font = QuestUI::mark_font();
    const engine::TextLayout layout = engine::TextLayout::build(g, font, size);
    if (layout.lines().empty()) return;
    // The mark is centred sideways on q, with its baseline 0.32 of a line height below. Taking off
    // the first line's baseline gives the top of the text.
    const float base_y = q.y + 0.32f * layout.line_height();
    const Vec2 origin{q.x - layout.width() / 2, base_y - layout.lines().front().baseline};
    // The outline goes down first, the fill over it.
    const Color line = rgba(5, 7, 12, 0.95);
    const Color fc = QuestUI::mark_color(g, story);
    engine::TextStyle st;
    st.color = {fc.r, fc.g, fc.b, fc.a};
    st.outline_px = std::max(3.0f, dot);
    st.outline_color = {line.r, line.g, line.b, line.a};
    engine::TextPainter::shared().draw(list, layout, origin, st);
  };
  const Json* qnpcs = quests ? engine::jfind(quests->state, "npcs") : nullptr;
  // Static because story_list may refer to it when there is no quest interface.
  static const Json no_list = Json::array();
  const Json& story_list = quests ? engine::jarr(quests->state, "story_npcs") : no_list;
  for (const auto& [id, weak] : w->npcs) {
    CharEnt* e = weak.get();
    // The world's list holds weak pointers, so a character already gone is skipped.
    if (!e) continue;
    const Vec2 q = X(e->position());
    if (!in_area(q)) continue;
    std::string name;
    // Quest marks and the story list are looked up by the character's name, not by id.
    if (auto it = w->npc_data.find(id); it != w->npc_data.end()) name = engine::jstr(it->second, "n");
    std::string m;
    if (qnpcs && qnpcs->is_object()) m = engine::jstr(*qnpcs, name);
    if (m == "!" || m == "?") {
      const bool story = std::find(story_list.begin(), story_list.end(), Json(name)) != story_list.end();
      // A story character's "!" is shown as a star; its "?" keeps its shape and differs only
      // through the colour chosen from the story flag.
      glyph(q, story && m == "!" ? "*" : m, story);
    } else {
      _diamond(q, 1.1 * dot, Color::hex("#f0c46a"), ink, ow);
    }
  }
  // 12. The shrine while a shard is carried.
  if (w->shrine && w->shrine->carrying) {
    const Vec2 q = X(w->shrine->position());
    if (in_area(q)) glyph(q, "?", true);
  }
  // 13. Characters and monsters.
  MobEnt* boss = nullptr;
  for (const auto& [id, weak] : w->ents) {
    // The player is left out here and drawn as the arrow near the end, above all markers.
    if (id == w->me_id) continue;
    engine::Node* n = weak.get();
    if (!n) continue;
    if (auto* mob = dynamic_cast<MobEnt*>(n)) {
      if (mob->boss) {
        // Held back until the quest places are drawn, so that its mark lies over them.
        boss = mob;
        continue;
      }
      const Vec2 q = X(mob->position());
      // Mind the units: in_area takes view pixels, _seen takes map pixels.
      if (!in_area(q) || !mm._seen(mob->position())) continue;
      if (!mob->champion.empty()) {
        // The halo paints at once and the disc waits in the queue, so the disc ends up on top.
        list.add_circle(q, float(dot * (1.8 + 0.5 * std::sin(t / 220.0))), rgba(255, 215, 106, 0.3));
        _mark(q, 1.05 * dot, Color::hex("#ffd76a"), ink, ow);
      } else {
        _mark(q, 0.75 * dot, Color::hex("#e2504a"), ink, ow);
      }
      continue;
    }
    auto* item = dynamic_cast<engine::CanvasItem*>(n);
    if (!item) continue;
    const Vec2 q = X(item->position());
    if (!in_area(q)) continue;
    _mark(q, 0.9 * dot, Color::hex("#8cc4ff"), ink, ow);
  }
  // 14.
  _flush_stamps(list);
  // 15. Quest places.
  if (quests) {
    for (const Json& loc : quests->map_markers()) {
      const Vec2 p{float(engine::jnum(loc, "x")), float(engine::jnum(loc, "y"))};
      if (!mm._seen(p)) continue;
      const Vec2 q = X(p);
      // A place with a width is an area, shown as a tinted rectangle with a dashed outline; one
      // without is a point with a pulsing halo.
      if (loc.contains("w")) {
        const Rect2 r{q, Vec2{float(engine::jnum(loc, "w")), float(engine::jnum(loc, "h"))} * k};
        list.add_rect(r, rgba(240, 196, 106, 0.16 + 0.08 * pulse));
        const float lw = std::max(1.0f, dot / 2.5f);
        const Color dc = rgba(255, 214, 120, 0.85);
        for (const auto& [a, b] : _dashes(r, 1.2 * dot, dot)) {
          const std::array<Vec2, 2> pts{a, b};
          const std::array<Color, 2> cols{dc, dc};
          list.add_polyline(pts, cols, lw, engine::Antialias::off);
        }
      } else {
        const bool main = engine::jbool(loc, "main");
        const float r = (main ? 1.5f : 1.25f) * dot;
        list.add_circle(q, 2.2f * r, rgba(255, 210, 63, 0.25 * pulse));
        _diamond(q, r, Color::hex(main ? "#ff9f43" : "#ffd23f"), rgba(5, 7, 12, 0.95), ow);
      }
    }
  }
  // 16. The boss.
  if (boss && mm._seen(boss->position())) {
    const Vec2 q = X(boss->position());
    // The halo's radius breathes between 2.4 and 3.6 dots, always wider than the disc over it.
    list.add_circle(q, float(dot * (2 + 0.6 * std::sin(t / 250.0)) + dot), rgba(255, 60, 40, 0.35));
    _mark(q, 1.6 * dot, Color::hex("#ff3a28"), Color::hex("#1a0505"), std::max(1.0f, dot / 2));
  }
  // 17.
  _flush_stamps(list);
  // 18. The player's arrow.
  {
    const auto pts = arrow(w->me->f, 2.2 * dot, X(player));
    const std::array<Color, 4> white{Color::white(), Color::white(), Color::white(), Color::white()};
    list.add_polygon(pts, white);
    const Color lc = Color::hex("#0a0d16");
    const std::array<Color, 1> lcs{lc};
    list.add_polyline(pts, lcs, std::max(1.0f, dot / 2.5f), engine::Antialias::on, engine::Closed::yes);
  }
  // 19. The frame.
  for (int i = 0; i <= 5; ++i)
    outline(list, {{float(i), float(i)}, {v.x - 2 * i, v.y - 2 * i}}, rgba(0, 0, 0, 0.11 * (1 - i / 6.0)));
  // The six rings above darken the rim, from 0.11 opacity outside to about 0.02 inside. The accent
  // line goes over the outermost one.
  outline(list, {{0, 0}, v}, alpha(Style::ACCENT, 0.18));
}

}  // namespace nadrel
