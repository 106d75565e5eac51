// The homestead layer's farming side: the faced tile and its hint, the countdowns, the drawing of
// the plot (dimmed land outside, soil, seeds, sprouts, weeds, saplings, the fence), the marks that
// move every frame, the notice and splash of an action, the homestead bar with its seed picker,
// and the pixel snapping of the layer's drawings.
#include "client/game.h"
#include "client/keys.h"
#include "client/ui/items.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/fx/fx.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/core/rng.h"
#include "engine/core/task.h"
#include "engine/render/camera_2d.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

// Formats exactly two strings, so the format must hold two %s and no other conversion. snprintf
// cuts anything longer than 767 characters and still ends the text with a null.
std::string fmt(const char* f, const std::string& a, const std::string& b2) {
  char b[768];
  std::snprintf(b, sizeof b, f, a.c_str(), b2.c_str());
  return b;
}

std::string lower(std::string s) {
  // The cast matters: passing a negative char to tolower is undefined, and bytes of non-ASCII
  // names can be negative where char is signed.
  for (char& c : s) c = char(std::tolower((unsigned char)c));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper((unsigned char)c));
  return s;
}

// Entries that are not strings are skipped rather than converted, so a malformed tools list simply
// fails to match.
bool has_tool(const Json& st, const std::string& tool) {
  for (const Json& t : engine::jarr(st, "tools")) {
    if (t.is_string() && t.get<std::string>() == tool) return true;
  }
  return false;
}

bool ends_with(const std::string& s, const std::string& tail) { return s.size() >= tail.size() && s.ends_with(tail); }

const Color NOTICE_DONE = Color::hex("#cfe8b0");
const Color NOTICE_PLAIN = Color::hex("#e8d8b0");
const Color FRAME_COL{1.0f, 0.92f, 0.6f, 1.0f};
const Color SPARKLE = Color::hex("#ffe27a");
const Color DROP = Color::hex("#5ab4ff");
const Color DROPLET = Color::hex("#8ccaff");

// One droplet of a splash: flies from its start by its velocity while it fades, then goes.
class Droplet : public engine::CanvasItem {
 public:
  Droplet(Vec2 from, Vec2 v) : engine::CanvasItem("Droplet"), _from(from), _v(v) {
    set_process(true);
    set_position(from);
  }

 protected:
  void _process(double dt) override {
    _t += dt;
    const float k = float(std::min(1.0, _t / DURATION_S));
    // The path is a straight line from _from to _from + 0.35 v + (0, 10), not a true arc. With v.y
    // = -60 the droplet ends 11 units above its start (-21 + 10); with -30 it ends half a unit
    // above.
    set_position(_from + (_v * 0.35f + Vec2{0, 10}) * k);
    set_modulate(Color{1, 1, 1, 1 - k});
    if (_t >= DURATION_S) queue_free();
  }
  void _draw(engine::DrawList& list) override { list.add_circle({0, 0}, 1.6f, DROPLET); }

 private:
  static constexpr double DURATION_S = 0.45;
  Vec2 _from, _v;
  double _t = 0;
};

// Both parameters are taken by value because the coroutine outlives the call that started it. The
// slot is held weakly since _render_bar may throw it away while the icon is still loading; a late
// icon is then dropped.
engine::Task<void> fetch_icon(engine::Weak<HotSlot> slot, std::string item) {
  std::shared_ptr<engine::Texture> tex = co_await Items::icon(item);
  if (HotSlot* s = slot.get()) {
    s->icon = tex;
    s->queue_redraw();
  }
}

}  // namespace

// --- the faced tile and its hint ---

PlotLayer::Tile PlotLayer::tile_ahead_of(double x, double y, const std::string& f) {
  int dx = 0, dy = 1;
  if (f == "north") {
    dy = -1;
  } else if (f == "west") {
    dx = -1, dy = 0;
  } else if (f == "east") {
    dx = 1, dy = 0;
  }
  // floor, not a plain cast, keeps negative positions right: -0.5 gives tile -1, where truncation
  // would give 0.
  return {int(std::floor((x + REACH * dx) / T)), int(std::floor((y - 4 + REACH * dy) / T))};
}

// Yields NO_TILE when there is no world or player, so callers must test for it before using the
// coordinates.
PlotLayer::Tile PlotLayer::tile_ahead() const {
  if (!world || !world->me) return NO_TILE;
  return tile_ahead_of(world->me->x, world->me->y, world->me->f);
}

// Seconds until the crop's next stage, or exactly -1 when the state marks it as not growing. The
// state holds the value as it stood at _got_at, so elapsed time is taken off here: 90 received 30
// seconds ago gives 60. A countdown that has run out stays at 0 and so cannot be mistaken for the
// -1 mark.
double PlotLayer::_left(const Json& crop) const {
  const double left = engine::jnum(crop, "left", 0);
  if (left < 0) return -1;
  return std::max(0.0, left - (_t - _got_at));
}

// Shows whole units rounded down: 3725 gives "1h 2m", 3599 gives "59m" and 42.9 gives "42s".
// Negative, infinite or NaN input becomes "0s", which also keeps the cast to an integer defined.
std::string PlotLayer::_dur(double seconds) {
  const long long n = seconds > 0 && std::isfinite(seconds) ? (long long)std::floor(seconds) : 0;
  char b[64];
  if (n >= 3600) {
    std::snprintf(b, sizeof b, "%lldh %lldm", n / 3600, (n % 3600) / 60);
  } else if (n >= 60) {
    std::snprintf(b, sizeof b, "%lldm", n / 60);
  } else {
    std::snprintf(b, sizeof b, "%llds", n);
  }
  return b;
}

// Picks the hint for the target tile, and an empty result means there is nothing to do there.
// _draw_marks also relies on that to decide whether to frame the tile. The order of the tests is
// the priority: tree, crop, house floor, tilled soil, then bare ground.
std::string PlotLayer::action_text() const {
  if (building || !can_farm()) return "";
  const Tile t = target;
  if (t == NO_TILE || !in_land(t)) return "";
  const std::string k = key(t);
  if (auto it = tree_at.find(k); it != tree_at.end()) {
    const Json& tr = it->second;
    const std::string kind = engine::jstr(tr, "k");
    if (whole(tr.value("st", Json()), 0) >= 3) {
      return has_tool(st, "axe") ? "Fell the " + lower(kind) : "Full grown — you need a hatchet (Rur sells one)";
    }
    // Computed here rather than through _left, because a tree has no waiting-for-water state: a
    // negative value just shows as 0s.
    const double left = std::max(0.0, engine::jnum(tr, "left", 0) - (_t - _got_at));
    return fmt("%s tree · %s left to the next stage", kind, _dur(left));
  }
  if (auto it = crop_at.find(k); it != crop_at.end()) {
    const Json& c = it->second;
    const std::string name = engine::jstr(c, "k");
    const long long stage = whole(c.value("st", Json()), 0);
    // Weeds come before the harvest test, so a ripe crop with weeds still asks for weeding first.
    if (whole(c.value("weeds", Json()), 0) > 0) return "Pull a weed";
    if (stage >= 3) return "Harvest " + name;
    const double left = _left(c);
    if (left != -1) {
      // Stage 3 and above has already returned, so the clamp matters for a negative stage, which
      // would otherwise index outside the name table.
      const std::string stage_name = STAGE_NAME[std::size_t(std::clamp(stage, 0LL, 3LL))];
      return name + " · " + stage_name + " · " + _dur(left) + " left";
    }
    if (!has_tool(st, "can")) return name + " needs water (Rur sells a can)";
    const Json* water = engine::jfind(st, "water");
    // A state without a water field counts as one unit left, so the empty-can hint needs an
    // explicit zero or less, and it is given only on a homestead with a well.
    const long long w = water ? whole(*water, 1) : 1;
    if (engine::jbool(st, "well") && w <= 0) return "Watering can empty — refill it at your well";
    return "Water the " + name;
  }
  if (house && house->on_floor(t)) return "";
  const std::string sel = engine::jstr(st, "sel");
  // The selection may name a seed that has run out or is missing from the list; both give 0 and
  // lead to the no-seeds hint on tilled soil.
  const long long have = sel.empty() ? 0 : whole(engine::jobj(st, "seeds").value(sel, Json()), 0);
  if (soil.count(k)) {
    if (sel.empty() || have <= 0) return "No seeds — Rur sells them";
    return "Plant " + sel;
  }
  // Without collision data the ground cannot be judged, so no hint is given, just as for a wall
  // tile.
  if (!world || !world->col || world->col->wall(t.first, t.second)) return "";
  // A selected sapling takes precedence over tilling, and it goes into untilled ground: on tilled
  // soil the branch above has already answered.
  if (ends_with(sel, " Sapling") && have > 0) return "Plant a " + lower(sel);
  return has_tool(st, "hoe") ? "Till the soil" : "";
}

bool PlotLayer::_talking() const { return world && world->_talk_ent.get() != nullptr; }

// --- drawing ---

void PlotLayer::_draw(engine::DrawList& list) {
  if (!has_state) return;
  const auto r = rect();
  const float px = float(r[0] * T), py = float(r[1] * T), pw = float(r[2] * T), ph = float(r[3] * T);
  // Without a map the outer bounds shrink to the plot's own right and bottom edges, so those two
  // bands get zero size and cover skips them.
  const float mw = map ? float(map->doc.width * T) : px + pw, mh = map ? float(map->doc.height * T) : py + ph;
  const Color dim{0.02f, 0.05f, 0.02f, 0.38f};
  auto cover = [&](float x, float y, float w, float h) {
    if (w > 0 && h > 0) list.add_rect({x, y, w, h}, dim);
  };
  // The top and bottom bands span the full width while the side bands are only as tall as the
  // plot. The four therefore never overlap, which would darken the corners twice because the
  // colour is translucent.
  cover(0, 0, mw, py);
  cover(0, py + ph, mw, mh - (py + ph));
  cover(0, py, px, ph);
  cover(px + pw, py, mw - (px + pw), ph);

  for (const std::string& k : soil) {
    // Soil keys are text of the form "x,y", so "12,7" is tile 12, 7. stoi throws on a key without
    // numbers, so whatever fills soil must keep that form.
    const auto comma = k.find(',');
    const int tx = std::stoi(k.substr(0, comma)), ty = std::stoi(k.substr(comma + 1));
    const float x = float(tx * T), y = float(ty * T);
    auto c = crop_at.find(k);
    // Reads the raw value rather than _left, since only the sign matters: soil under a growing
    // crop keeps its wet colour even after the countdown reaches zero, until the state changes.
    const bool wet = c != crop_at.end() && engine::jnum(c->second, "left", 0) >= 0;
    list.add_rect({x + 1, y + 2, 30, 29}, wet ? SOIL_WET : SOIL);
    list.add_rect({x + 1, y + 2, 30, 2}, Color{1, 1, 1, 0.06f});
    for (float fy : {9.0f, 17.0f, 25.0f}) list.add_rect({x + 4, y + fy - 0.75f, 24, 1.5f}, FURROW);
    // Seeds, sprouts and weeds are painted inside the soil loop, so a crop needs its tile in soil
    // to appear here. Stages 2 and up get no plant from this method, only their soil and weeds.
    if (c == crop_at.end()) continue;
    const long long stage = whole(c->second.value("st", Json()), 0);
    if (stage <= 0) {
      list.add_circle({x + 16, y + 18}, 4, Color::hex("#6b4a2c"));
      list.add_circle({x + 15, y + 17}, 1.6f, Color::hex("#d8c08a"));
    } else if (stage == 1) {
      const Vec2 foot{x + 16, y + 24};
      list.add_rect({foot.x - 1, foot.y - 9, 2, 9}, Color::hex("#3f8a2a"));
      const Vec2 left[3] = {foot + Vec2{0, -8}, foot + Vec2{-8, -13}, foot + Vec2{-3, -6}};
      const Vec2 right[3] = {foot + Vec2{0, -9}, foot + Vec2{8, -15}, foot + Vec2{3, -6}};
      const Color lc[1] = {Color::hex("#7fd04a")};
      const Color rc[1] = {Color::hex("#9be35c")};
      list.add_polygon(left, lc);
      list.add_polygon(right, rc);
    }
    const long long weeds = std::clamp(whole(c->second.value("weeds", Json()), 0), 0LL, 3LL);
    for (long long i = 0; i < weeds; ++i) {
      const Vec2 root{x + 7 + 14.0f * float(i), y + 26};
      for (int j = 0; j < 4; ++j) {
        // Fans four blades around straight up; y grows downward, so up is -pi/2. The offsets are
        // -0.525, -0.175, 0.175 and 0.525 radians.
        const double a = -std::numbers::pi / 2 + (j - 1.5) * 0.35;
        const Vec2 pts[2] = {root, root + Vec2{float(std::cos(a) * 9), float(std::sin(a) * 9)}};
        const Color wc[1] = {Color::hex("#2f5a1e")};
        list.add_polyline(pts, wc, 2);
      }
    }
  }
  for (const auto& [k, tr] : tree_at) {
    // Only stage 0 trees are drawn here, as a thin stem with four leaf dots.
    if (whole(tr.value("st", Json()), 0) > 0) continue;
    const Vec2 foot{float(T * whole(tr["x"], 0) + 16), float(T * whole(tr["y"], 0) + 26)};
    list.add_rect({foot.x - 1, foot.y - 14, 2, 14}, Color::hex("#6a4a2a"));
    for (Vec2 d : {Vec2{-6, -10}, Vec2{6, -13}, Vec2{-4, -16}, Vec2{4, -6}}) list.add_circle(foot + d, 3.2f, Color::hex("#5aa84a"));
  }
  _fence(list);
}

// Draws the rails of all four sides first and the posts in a second pass, so that posts cover the
// rails where they cross.
void PlotLayer::_fence(engine::DrawList& list) {
  const auto r = rect();
  const Vec2 a{float(r[0] * T), float(r[1] * T)};
  const Vec2 b{float((r[0] + r[2]) * T), float(r[1] * T)};
  const Vec2 c{float((r[0] + r[2]) * T), float((r[1] + r[3]) * T)};
  const Vec2 d{float(r[0] * T), float((r[1] + r[3]) * T)};
  const std::pair<Vec2, Vec2> sides[4] = {{a, b}, {b, c}, {c, d}, {d, a}};
  const Color dark[1] = {FENCE_DARK};
  const Color light[1] = {FENCE};
  for (const auto& [p, q] : sides) {
    for (float lift : {8.0f, 16.0f}) {
      const Vec2 low[2] = {p - Vec2{0, lift}, q - Vec2{0, lift}};
      const Vec2 high[2] = {p - Vec2{0, lift + 1}, q - Vec2{0, lift + 1}};
      list.add_polyline(low, dark, 3);
      list.add_polyline(high, light, 2);
    }
  }
  for (const auto& [p, q] : sides) {
    const float len = std::hypot(q.x - p.x, q.y - p.y);
    // The number of gaps is rounded down, so posts on a side of at least 48 units stand 48 or more
    // apart and evenly spread. A side of 320 gives 6 gaps and 7 posts about 53 units apart. A
    // shorter side gets one post at its start, and the test for n == 0 avoids dividing by zero.
    const int n = int(len / 48.0f);
    for (int j = 0; j <= n; ++j) {
      const float f = n == 0 ? 0.0f : float(j) / float(n);
      const Vec2 at = p + (q - p) * f;
      list.add_rect({at.x - 3, at.y - 22, 6, 24}, FENCE_DARK);
      list.add_rect({at.x - 2, at.y - 22, 4, 23}, FENCE);
      if (n == 0) break;
    }
  }
}

// Holds what changes from frame to frame, apart from the ground drawing in _draw. The motion comes
// from sines of _t, so nothing needs to be stored per mark.
void PlotLayer::_draw_marks(engine::DrawList& list) {
  if (!has_state) return;
  _draw_drag(list);
  _draw_edge_hint(list);
  if (world && world->active() && !_talking() && target != NO_TILE && !action_text().empty()) {
    const float x = float(target.first * T + 1), y = float(target.second * T + 1);
    // The opacity swings between 0.2 and 0.7. The side bars below start under the top bar and stop
    // at the bottom one, so the translucent corners are not painted twice.
    const Color c = FRAME_COL.with_alpha(float(0.45 + 0.25 * std::sin(5 * _t)));
    list.add_rect({x, y, 30, 2}, c);
    list.add_rect({x, y + 28, 30, 2}, c);
    list.add_rect({x, y + 2, 2, 26}, c);
    list.add_rect({x + 28, y + 2, 2, 26}, c);
  }
  for (const auto& [k, c] : crop_at) {
    const float x = float(T * whole(c["x"], 0) + 16), y = float(T * whole(c["y"], 0));
    const long long stage = whole(c.value("st", Json()), 0);
    if (stage >= 3) {
      // Adding x to the phase keeps marks in different columns from pulsing in step. The arm
      // length runs from 1.8 to 4.2.
      const float half = float(3 + 1.2 * std::sin(4 * _t + x));
      const Vec2 at{x + 8, float(y - 2 + 2 * std::sin(2 * _t + x))};
      list.add_rect({at.x - half, at.y - 0.75f, 2 * half, 1.5f}, SPARKLE);
      list.add_rect({at.x - 0.75f, at.y - half, 1.5f, 2 * half}, SPARKLE);
    } else if (_left(c) == -1 && whole(c.value("weeds", Json()), 0) <= 0) {
      // The drop floats 6 units higher per stage to clear the plant: at stage 2 it hovers around
      // 16 above the tile's top, give or take 1.5.
      const Vec2 p{x, float(y - 4 - 6 * double(std::max(0LL, stage)) + 1.5 * std::sin(3 * _t + x))};
      list.add_circle(p + Vec2{0, 2}, 3.2f, DROP);
      const Vec2 tri[3] = {p + Vec2{-3, 1.5f}, p + Vec2{3, 1.5f}, p + Vec2{0, -5}};
      const Color dc[1] = {DROP};
      list.add_polygon(tri, dc);
      list.add_circle(p + Vec2{-1, 1}, 0.9f, Color{1, 1, 1, 0.8f});
    }
  }
}

// --- notices ---

void PlotLayer::_notice(const Json& msg) {
  const std::string text = engine::jstr(msg, "msg");
  const Json* at = engine::jfind(msg, "at");
  if (text.empty() || !at || !at->is_array() || !world || !world->me || !map) return;
  const auto tile = tile_of(*at);
  if (!tile) return;
  const std::string did = engine::jstr(msg, "did");
  const Vec2 p{float(T * tile->first + 16), float(T * tile->second - 6)};
  Fx::float_text(map, p, text, did.empty() ? NOTICE_PLAIN : NOTICE_DONE, false, -40.0f);
  if (did == "water" || did == "refill") _splash({float(T * tile->first + 16), float(T * tile->second + 20)});
}

// The droplets are children of the map, not of this layer, and each frees itself when its time is
// up, so nothing here tracks them.
void PlotLayer::_splash(Vec2 at) {
  if (!map) return;
  engine::Rng& rng = engine::default_rng();
  for (int i = 0; i < 7; ++i) {
    const Vec2 v{float(rng.range(-30.0, 30.0)), float(rng.range(-60.0, -30.0))};
    map->make_child<Droplet>(at, v)->set_z_index(MARKS_Z);
  }
}

// A set send callback replaces the game's own channel entirely. With neither present, the event is
// dropped.
void PlotLayer::_emit(const std::string& name, const Json& data) {
  if (send) {
    send(name, data);
    return;
  }
  if (Game* g = Game::inst()) g->emit(name, data);
}

// --- the homestead bar ---

void PlotLayer::_build_bar() {
  WorldHud* hud = world ? world->hud : nullptr;
  if (!hud) return;
  auto p = std::make_unique<engine::PanelContainer>("HomesteadBar");
  p->set_frame_override("panel", Style::box(WorldHud::NAVY.with_alpha(0.88f), Color::hex(WorldHud::SLATE), 12, 1, 8));
  p->set_mouse_filter(engine::MouseFilter::ignore);
  bar = static_cast<engine::PanelContainer*>(hud->add_child(std::move(p)));
  _bar_w = engine::Weak<engine::Control>(bar);
  Style::dock(bar, "bc", {0, BAR_BOTTOM_PX});
  auto* col = bar->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  col->set_separation(6);
  col->set_mouse_filter(engine::MouseFilter::ignore);
  _pick_row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "SeedPicker");
  _pick_row->set_separation(4);
  _pick_row->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  _pick_row->set_mouse_filter(engine::MouseFilter::ignore);
  _pick_row->hide();
  _bar_msg = col->make_child<engine::Label>("", "BarMessage");
  _bar_msg->set_font_size(11);
  _bar_msg->set_color(Style::DIM);
  _bar_msg->set_align(engine::TextAlign::center);
  _slot_row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Slots");
  _slot_row->set_separation(6);
  _slot_row->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  _slot_row->set_mouse_filter(engine::MouseFilter::ignore);
  hud->add_scaled(bar);
}

// Hands back a bare pointer that has left its unique_ptr, so the caller must give the slot to a
// parent at once or it leaks.
HotSlot* PlotLayer::_slot(const std::string& tip, std::shared_ptr<engine::Texture> icon, std::function<void()> press,
                          const std::string& key_text, float size) {
  auto s = std::make_unique<HotSlot>();
  s->tip = tip;
  s->icon = std::move(icon);
  s->key_text = key_text;
  s->set_custom_minimum_size({size, size});
  s->pressed.connect(this, std::move(press));
  HotSlot* raw = s.release();
  _bar_slots.emplace_back(raw);
  return raw;
}

void PlotLayer::_slot_icon(HotSlot* slot, const std::string& seed) {
  if (!slot) return;
  engine::spawn(slot, fetch_icon(engine::Weak<HotSlot>(slot), _icon_item(seed)));
}

// Saplings borrow the icon of their tree's log: the text before " Sapling" is looked up in
// SAPLING_LOG. Other seeds, and kinds not in the table, use their own name.
std::string PlotLayer::_icon_item(const std::string& seed) {
  const std::string tail = " Sapling";
  if (!ends_with(seed, tail)) return seed;
  const std::string kind = seed.substr(0, seed.size() - tail.size());
  for (const auto& [k, log] : SAPLING_LOG) {
    if (k == kind) return log;
  }
  return seed;
}

// Rebuilds the whole bar from the current state instead of patching it, so any change to st,
// picking or building that should show needs another call.
void PlotLayer::_render_bar() {
  if (!_slot_row || !_bar_msg) return;
  for (std::size_t i = 0; i < _slot_row->child_count(); ++i) {
    auto* c = dynamic_cast<engine::Control*>(_slot_row->child_at(i));
    if (c) c->hide();
    // Deletion is deferred because this method can run inside a slot's own pressed callback, and
    // freeing that slot at once would destroy it mid-call. Hiding it first keeps the old slots
    // from showing beside the new ones until they go.
    _slot_row->child_at(i)->queue_free();
  }
  _bar_slots.clear();
  const auto r = rect();
  const std::string interact = Keys::label("interact");
  if (perm == "owner") {
    char b[160];
    std::snprintf(b, sizeof b, "YOUR HOMESTEAD · %d×%d · ", r[2], r[3]);
    _bar_msg->set_text(b + WorldHud::_thousands(gold) + " g");
  } else {
    std::string right = perm == "visitor"  ? "you may look around"
                        : perm == "helper" ? "you may farm (the harvest is theirs)"
                        : perm == "builder" ? "you may farm and build"
                                            : "";
    _bar_msg->set_text(upper(owner_name) + "'S HOMESTEAD" + (right.empty() ? "" : " · " + right));
  }
  if (perm == "visitor") {
    auto l = Style::label("Ask them to make you a Helper or Builder to lend a hand.", 12, Style::DIM);
    _slot_row->add_child(std::move(l));
    // This branch returns before _render_seed_pick, so it must close the picker itself; otherwise
    // seeds from an earlier permission would stay on show.
    picking = false;
    if (_pick_row) {
      for (std::size_t i = 0; i < _pick_row->child_count(); ++i) _pick_row->child_at(i)->queue_free();
      _pick_row->hide();
    }
    return;
  }
  auto add = [this](HotSlot* s, const char* name) {
    s->set_name(name);
    _slot_row->add_child(std::unique_ptr<engine::Node>(s));
  };
  // The seed slot.
  const std::string sel = engine::jstr(st, "sel");
  const long long count = sel.empty() ? 0 : whole(engine::jobj(st, "seeds").value(sel, Json()), 0);
  {
    const bool chosen = !sel.empty() && count > 0;
    const std::string esc = engine::rich_escape(sel);
    HotSlot* s = _slot(chosen ? "[b]" + esc + " seeds[/b]\nPlanted with " + engine::rich_escape(interact) +
                                    " on tilled soil.\n[color=#8b8fa0]Click to pick another seed[/color]"
                              : "[b]No seeds[/b]\nRur sells them — or make them from herbs at a Crafting Table.",
                       nullptr, [this] { _toggle_seed_pick(); });
    s->disabled = !chosen;
    s->on = picking;
    if (chosen) s->sub_text = "×" + std::to_string(count);
    add(s, "Slot_seed");
    if (chosen) _slot_icon(s, sel);
  }
  // The watering can.
  if (engine::jbool(st, "well") && has_tool(st, "can")) {
    const long long w = whole(st.value("water", Json()), 0);
    const long long m = whole(st.value("can_max", Json()), CAN_MAX_DEFAULT);
    char tip[256];
    std::snprintf(tip, sizeof tip, "[b]Watering can[/b] %lld / %lld\nEach watering uses one. Refill it with %s at your well.", w,
                  m, engine::rich_escape(interact).c_str());
    // interact is captured by value because the click comes long after this method's locals are
    // gone.
    HotSlot* s = _slot(tip, Style::icon("can", 48, w <= 0 ? Style::DANGER : Style::TEXT), [interact] {
      if (UI* ui = UI::inst()) ui->toast("Walk to your well and press " + interact + " to refill the can.");
    });
    s->sub_text = std::to_string(w) + "/" + std::to_string(m);
    s->disabled = w <= 0;
    add(s, "Slot_can");
  }
  add(_slot("[b]Dig up[/b]\nRemoves the crop in front of you (the soil stays tilled).", Style::icon("dig", 48),
            [this] { _dig(); }),
      "Slot_dig");
  add(_slot("[b]Rake flat[/b]\nTurns the tilled soil in front of you back into grass.", Style::icon("rake", 48),
            [this] { _emit("plot_untill", Json::object()); }),
      "Slot_rake");
  if (can_build()) {
    HotSlot* s = _slot("[b]Build mode[/b]\nPlace, move and put away furniture and stations — and build your house.",
                       Style::icon("build", 48, building ? Style::ACCENT_LIGHT : Style::TEXT), [this] { toggle_build(); },
                       Keys::label("build"));
    s->on = building;
    add(s, "Slot_build");
  }
  _render_seed_pick();
}

void PlotLayer::_toggle_seed_pick() {
  if (engine::jobj(st, "seeds").empty()) {
    if (UI* ui = UI::inst()) ui->toast("No seeds — Rur sells them.");
    return;
  }
  // Redraws the full bar, not just the picker row, because the seed slot's highlight also follows
  // picking.
  picking = !picking;
  _render_bar();
}

void PlotLayer::_render_seed_pick() {
  if (!_pick_row) return;
  for (std::size_t i = 0; i < _pick_row->child_count(); ++i) {
    auto* c = dynamic_cast<engine::Control*>(_pick_row->child_at(i));
    if (c) c->hide();
    _pick_row->child_at(i)->queue_free();
  }
  const Json& seeds = engine::jobj(st, "seeds");
  // Running out of seeds closes the picker, so it does not spring open again when new seeds
  // arrive.
  if (seeds.empty()) picking = false;
  _pick_row->set_visible(picking);
  if (!picking) return;
  const std::string sel = engine::jstr(st, "sel");
  for (auto it = seeds.begin(); it != seeds.end(); ++it) {
    const std::string name = it.key();
    const long long n = whole(it.value(), 0);
    HotSlot* s = _slot("[b]" + engine::rich_escape(name) + " seeds[/b] ×" + std::to_string(n), nullptr,
                       [this, name] {
                         // Cleared before the redraw so the picker comes back closed. The choice
                         // itself is only sent: nothing here writes it into st, so the highlighted
                         // seed follows the next state.
                         picking = false;
                         _emit("plot_seed", {{"name", name}});
                         _render_bar();
                       },
                       "", 44.0f);
    s->sub_text = std::to_string(n);
    s->on = name == sel;
    s->set_name("Seed_" + name);
    _pick_row->add_child(std::unique_ptr<engine::Node>(s));
    _slot_icon(s, name);
  }
}

// Asks before digging, since the crop is lost. The callback holds the layer weakly and copies the
// tile and crop name, because the layer may be gone or its crop map rebuilt by the time the player
// answers.
void PlotLayer::_dig() {
  const Tile t = tile_ahead();
  auto it = crop_at.find(key(t));
  UI* ui = UI::inst();
  if (t == NO_TILE || it == crop_at.end()) {
    if (ui) ui->toast("Face a crop to dig it up.");
    return;
  }
  const std::string name = engine::jstr(it->second, "k");
  if (!ui) return;
  engine::Weak<PlotLayer> self(this);
  ui->confirm(
      "Dig up the " + name + "? It's gone for good — the soil stays tilled.",
      [self, t, name] {
        PlotLayer* l = self.get();
        if (!l) return;
        // The player may have turned away, or the crop gone, while the question was open.
        auto now = l->crop_at.find(key(t));
        if (l->tile_ahead() != t || now == l->crop_at.end() || engine::jstr(now->second, "k") != name) {
          if (UI* u = UI::inst()) u->toast("Face a crop to dig it up.");
          return;
        }
        l->_emit("plot_dig", {{"x", t.first}, {"y", t.second}});
      },
      "Dig up", Danger::yes, {}, "", this);
}

// --- pixel snapping ---

void PlotLayer::_snap(engine::CanvasItem* node, Vec2 base, const engine::Transform2D& view) {
  if (!node) return;
  node->set_position(base);
  const engine::Transform2D g = view * node->global_transform();
  const float s = g.a;
  // Written as a negation so that NaN is refused along with zero and negative scales; the node
  // then stays at its base.
  if (!(s > 0)) return;
  const Vec2 o = g.origin();
  const Vec2 snapped{std::round(o.x), std::round(o.y)};
  node->set_position(base + (snapped - o) / s);
}

// The order runs from the layer down to the house's nodes. A global transform includes the
// parents' positions, so a node snapped before its parent moved would be off the pixel grid again.
void PlotLayer::_snap_all() {
  if (!is_inside_tree()) return;
  engine::Transform2D view;
  if (world && world->cam) view = world->cam->view_transform(world->viewport_size());
  _snap(this, {0, 0}, view);
  if (auto* m = _marks_w.get()) _snap(m, {0, 0}, view);
  if (house) {
    _snap(house, {0, 0}, view);
    for (auto& w : house->_nodes) {
      HouseNode* n = w.get();
      if (n && n->is_inside_tree()) _snap(n, n->base, view);
    }
  }
}

}  // namespace nadrel
