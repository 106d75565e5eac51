/*
 * Turns a house record into floors, walls and roofs on the map and reacts to where the player
 * stands. apply() compares a signature of the record with the last one and, on a change, reloads
 * the tiles, groups them into connected regions and rebuilds the wall and roof nodes. Those nodes
 * hang under the map's actors, not under the view, so the view keeps handles and has to free them
 * itself; it draws the floor on its own. step() then finds the player's region, lowers its front
 * walls and fades its roof. The painters speak only to a PaintCanvas, so the same shapes can go to
 * a draw list or into an image.
 */
#include "client/world/homestead/house_view.h"

#include "client/world/map/map_view.h"
#include "client/world/world_screen.h"

#include "engine/render/image.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

// A remainder that is never negative, for tiles left or above the map's origin.
int mod(long long a, int m) {
  // The % operator keeps the sign of a: -1 % 4 is -1, which becomes 3 here, so patterns run on
  // evenly across the origin.
  const long long r = a % m;
  return int(r < 0 ? r + m : r);
}

// A whole number of a record, or the default for anything else (fractions included).
long long whole(const Json& v, long long def) {
  // 3.0 gives 3, while 3.5, text and null give def. The 1e15 bound keeps the cast to long long in
  // range.
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return (long long)d;
  }
  return def;
}

// Lets a record give a key or style as a number or boolean as well as a string. Null, arrays and
// objects become empty text.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return engine::json_dump(v);
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return "";
}

Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

const Color DOOR_DARK = Color::hex("#1a1410");
const Color DOOR_WOOD = Color::hex("#5a3a22");
const Color GLASS = Color::hex("#9cc8e8");
const Color FRAME = Color::hex("#4a3020");

}  // namespace

// --- canvases ---

void DrawListCanvas::fill_rect(Rect2 r, Color c) {
  if (r.size.x <= 0 || r.size.y <= 0 || c.a <= 0) return;
  _list.add_rect(r, c);
}

void ImageCanvas::fill_rect(Rect2 r, Color c) {
  if (r.size.x <= 0 || r.size.y <= 0 || c.a <= 0) return;
  // A pixel is filled when its centre lies inside the rectangle. A bar from 6.25 to 7.75 gives
  // ceil(5.75) = 6 and ceil(7.25) = 8, so pixels 6 and 7 are painted. Clamping to the image size
  // lets callers draw past the border.
  const int x0 = std::max(0, int(std::ceil(r.position.x - 0.5f)));
  const int y0 = std::max(0, int(std::ceil(r.position.y - 0.5f)));
  const int x1 = std::min(_img.width(), int(std::ceil(r.end().x - 0.5f)));
  const int y1 = std::min(_img.height(), int(std::ceil(r.end().y - 0.5f)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Color d = _img.get_pixel(x, y);
      // Blends c over the pixel with colours not multiplied by alpha, hence the division by a.
      // Half-opaque c over a fully clear pixel gives a = 0.5 and keeps c's own colour; over an
      // opaque pixel it gives the average of the two.
      const float a = c.a + d.a * (1 - c.a);
      if (a <= 0) continue;
      auto ch = [&](float s, float t) { return (s * c.a + t * d.a * (1 - c.a)) / a; };
      _img.set_pixel(x, y, Color{ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), a});
    }
  }
}

// --- style tables ---

const std::vector<std::pair<std::string, HouseView::FloorColors>> HouseView::FLOOR = {
    {"planks", {Color::hex("#8a5a34"), Color::hex("#6f4528"), Color::hex("#a06a40")}},
    {"stone", {Color::hex("#8c8a84"), Color::hex("#6e6c66"), Color::hex("#a6a49c")}},
    {"tiles", {Color::hex("#d8d0c0"), Color::hex("#4a4a52"), Color::hex("#efe8da")}},
    {"carpet", {Color::hex("#8a2a2a"), Color::hex("#5e1a1a"), Color::hex("#c89a40")}},
    {"moss", {Color::hex("#6f7a66"), Color::hex("#525c4a"), Color::hex("#86967a")}},
};

const std::vector<std::pair<std::string, HouseView::WallColors>> HouseView::WALL = {
    {"timber", {Color::hex("#d9cba8"), Color::hex("#b9ab88"), Color::hex("#5a3a22"), Color::hex("#4a3020")}},
    {"stone", {Color::hex("#8f8a80"), Color::hex("#6e6a62"), Color::hex("#5a5650"), Color::hex("#55524c")}},
    {"brick", {Color::hex("#a04a32"), Color::hex("#843a26"), Color::hex("#d8c8b0"), Color::hex("#5a2a1e")}},
    {"logs", {Color::hex("#7a5232"), Color::hex("#5e3e24"), Color::hex("#9a6a42"), Color::hex("#3e2816")}},
};

const std::vector<std::pair<std::string, HouseView::RoofColors>> HouseView::ROOF = {
    {"red", {Color::hex("#9a3a2a"), Color::hex("#7a2a1e"), Color::hex("#b8503a")}},
    {"blue", {Color::hex("#3a4a7a"), Color::hex("#2a365a"), Color::hex("#50649a")}},
    {"green", {Color::hex("#3d6a3a"), Color::hex("#2c4e2a"), Color::hex("#548a50")}},
    {"slate", {Color::hex("#5a5e66"), Color::hex("#44474e"), Color::hex("#747a84")}},
    {"thatch", {Color::hex("#c09a50"), Color::hex("#9a7a3a"), Color::hex("#d8b46a")}},
};

// Linear search that falls back to the first entry, so the order of a table sets its default and a
// table must not be empty. The result refers into the table and is not a copy.
template <class T>
static const T& look_up(const std::vector<std::pair<std::string, T>>& table, const std::string& key) {
  for (const auto& [k, v] : table) {
    if (k == key) return v;
  }
  return table.front().second;
}

const HouseView::FloorColors& HouseView::floor_colors(const std::string& s) { return look_up(FLOOR, s); }
const HouseView::WallColors& HouseView::wall_colors(const std::string& s) { return look_up(WALL, s); }
const HouseView::RoofColors& HouseView::roof_colors(const std::string& s) { return look_up(ROOF, s); }

// --- painters ---

void HouseView::paint_floor(PaintCanvas& c, Vec2 o, const std::string& style, Tile tile,
                            const std::function<std::string(Tile)>& style_at) {
  // o is the tile's top left corner and the patterns are laid out for 32 by 32 pixels. Variation
  // comes from the tile's column and row alone, so a tile looks the same on each redraw.
  const FloorColors& k = floor_colors(style);
  const auto [col, row] = tile;
  if (style == "planks") {
    for (int i = 0; i < 4; ++i) {
      const float y = o.y + 8.0f * float(i);
      c.fill_rect({o.x, y, 32, 8}, mod(i + row, 2) == 0 ? k.c0 : k.c0.lerp(k.c2, 0.35f));
      c.fill_rect({o.x, y + 7, 32, 1}, k.c1);
      // Puts the plank's end joint at 4, 12, 20 or 28 pixels. For column 1, row 0, the first plank
      // gives 13 mod 4 = 1, so 12, and the second gives 20 mod 4 = 0, so 4.
      const float jx = o.x + 8.0f * float(mod(13LL * col + 7 * i + 5LL * row, 4)) + 4.0f;
      c.fill_rect({jx, y, 1, 7}, k.c1);
    }
  } else if (style == "tiles") {
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        const bool even = mod((long long)i + j + col + row, 2) == 0;
        c.fill_rect({o.x + 16.0f * float(i), o.y + 16.0f * float(j), 16, 16}, even ? k.c0 : k.c1);
      }
    }
  } else if (style == "carpet") {
    c.fill_rect({o.x, o.y, 32, 32}, k.c0);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) c.fill_rect({o.x + 7 + 16.0f * float(i), o.y + 7 + 16.0f * float(j), 2, 2}, k.c2);
    }
    // A lambda may not capture a structured binding under every compiler: copy the cell first.
    const int cx = col, cy = row;
    // Tells whether the neighbour breaks the carpet, in which case that side gets a border;
    // adjoining carpet tiles run together without one. With no style_at given, the tile is
    // bordered on all four sides.
    auto other = [&](int dx, int dy) { return !style_at || style_at({cx + dx, cy + dy}) != "carpet"; };
    if (other(0, -1)) c.fill_rect({o.x, o.y, 32, 2}, k.c2);
    if (other(0, 1)) c.fill_rect({o.x, o.y + 30, 32, 2}, k.c2);
    if (other(-1, 0)) c.fill_rect({o.x, o.y, 2, 32}, k.c2);
    if (other(1, 0)) c.fill_rect({o.x + 30, o.y, 2, 32}, k.c2);
  } else {
    // Flagstones: the joints between them in the line colour.
    c.fill_rect({o.x, o.y, 32, 32}, k.c1);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 2; ++i) {
        // n runs from 0 to 4 and tints the slab by up to 0.4 towards c2. Column 1, row 0, i = 1, j
        // = 0 gives 38 mod 5 = 3, so 0.3.
        const int n = mod(31LL * col + 17LL * row + 7 * i + 3 * j, 5);
        c.fill_rect({o.x + 1 + 16.0f * float(i), o.y + 1 + 16.0f * float(j), 14, 14}, k.c0.lerp(k.c2, 0.1f * float(n)));
      }
    }
    c.fill_rect({o.x, o.y, 32, 1}, k.c1);
    c.fill_rect({o.x, o.y + 31, 32, 1}, k.c1);
    c.fill_rect({o.x, o.y, 1, 32}, k.c1);
    c.fill_rect({o.x + 31, o.y, 1, 32}, k.c1);
  }
}

// o is the left end of the wall's foot, and the face rises hh pixels above it. The height decides
// which details fit, so a lowered wall goes through the same code as a full one.
void HouseView::paint_face(PaintCanvas& c, Vec2 o, float hh, const std::string& style, const std::string& kind) {
  const WallColors& w = wall_colors(style);
  const float top = o.y - hh;
  c.fill_rect({o.x, top, 33, hh}, w.w0);
  // Courses of stone or brick: a line over each, joints staggered course by course.
  auto courses = [&](float tall, float every, float odd_start) {
    // Works down from the top until a course would start at or below the foot, so tall must be
    // positive. The last course is cut short to fit: with tall 10 and hh 25 it is 5 high. Stone
    // joints fall at 0 and 16 on even courses and at 8 and 24 on odd ones.
    for (int k = 0;; ++k) {
      const float start = top + tall * float(k);
      if (start >= o.y) break;
      const float bottom = std::min(start + tall, o.y);
      c.fill_rect({o.x, start, 32, 1}, w.w2);
      for (float x = (k % 2) ? odd_start : 0.0f; x < 32; x += every) c.fill_rect({o.x + x, start, 1, bottom - start}, w.w2);
    }
  };
  if (style == "timber") {
    c.fill_rect({o.x, top, 3, hh}, w.w2);
    c.fill_rect({o.x + 29, top, 3, hh}, w.w2);
    if (hh > 30) c.fill_rect({o.x, top + hh / 2 - 1.5f, 32, 3}, w.w2);
  } else if (style == "stone") {
    courses(10, 16, 8);
  } else if (style == "brick") {
    courses(6, 11, 5);
  } else if (style == "logs") {
    for (float y = top; y < o.y; y += 8) {
      const float band = std::min(8.0f, o.y - y);
      c.fill_rect({o.x, y, 32, band}, w.w0.lerp(w.w2, 0.25f));
      // The seam sits in the eighth pixel of a log, so a last log cut to 7 pixels or less goes
      // without, or the seam would fall below the foot.
      if (band > 7) c.fill_rect({o.x, y + 7, 32, 1}, w.w1);
    }
  }
  // The top cap and foot strip go over the wall pattern but under the door, whose opening must cut
  // through the foot strip.
  c.fill_rect({o.x, top, 33, 3}, w.w3);
  c.fill_rect({o.x, o.y - 4, 33, 4}, w.w1);
  if (kind == "door") {
    // The opening is 42 high at most and shrinks with the wall. At hh = 12, d is 10 and the posts
    // are 12 tall, level with the wall top; at 20 or less only the posts are drawn, without
    // opening or lintel.
    const float d = std::min(42.0f, hh - 2);
    if (hh > 20) c.fill_rect({o.x + 7, o.y - d, 18, d}, DOOR_DARK);
    c.fill_rect({o.x + 5, o.y - (d + 2), 2, d + 2}, DOOR_WOOD);
    c.fill_rect({o.x + 25, o.y - (d + 2), 2, d + 2}, DOOR_WOOD);
    if (hh > 20) c.fill_rect({o.x + 5, o.y - (d + 2) - 3, 22, 3}, DOOR_WOOD);
  } else if (kind == "window" && hh > 30) {
    // Measured from the wall top: the frame spans top + 12 to top + 30, which is why a wall of 30
    // or less gets no window.
    const Vec2 p{o.x + 9, top + 14};
    c.fill_rect({p.x - 2, p.y - 2, 18, 18}, FRAME);
    c.fill_rect({p.x, p.y, 14, 14}, GLASS);
    c.fill_rect({p.x + 7 - 0.75f, p.y, 1.5f, 14}, FRAME);
    c.fill_rect({p.x, p.y + 7 - 0.75f, 14, 1.5f}, FRAME);
    c.fill_rect({p.x + 1, p.y + 1, 4, 3}, Color{1, 1, 1, 0.6f});
  }
}

void HouseView::paint_roof(PaintCanvas& c, Vec2 o, const RoofColors& k, int row, std::array<bool, 4> edges) {
  c.fill_rect({o.x, o.y, 33, 33}, k.r0);
  for (int course = 0; course < 4; ++course) {
    const float y = o.y + 8.0f * float(course);
    c.fill_rect({o.x, y + 7, 33, 1}, k.r1);
    // Joints shift by half a shingle when course plus row is odd.
    for (float x = mod((long long)course + row, 2) ? 4.0f : 0.0f; x < 33; x += 8) c.fill_rect({o.x + x, y, 1, 7}, k.r1);
  }
  // The flags come in the order north, south, west, east, as _rebuild() fills them. A set flag
  // means no floor lies beyond that side, so the roof ends there and gets a trim.
  if (edges[0]) c.fill_rect({o.x, o.y, 33, 3}, k.r2);
  if (edges[1]) c.fill_rect({o.x, o.y + 29, 33, 4}, scaled(k.r1, 0.7f));
  if (edges[2]) c.fill_rect({o.x, o.y, 3, 33}, scaled(k.r1, 0.75f));
  if (edges[3]) c.fill_rect({o.x + 30, o.y, 3, 33}, scaled(k.r1, 0.75f));
}

// --- nodes ---

HouseNode::HouseNode(Kind k, std::string name) : engine::CanvasItem(std::move(name)), kind(k) {}

void HouseNode::_draw(engine::DrawList& list) {
  DrawListCanvas c(list);
  if (kind == Kind::face) {
    // _rebuild() places a back wall's node BACK_SORT below its wall line, and drawing it the same
    // distance higher puts the foot back on the line. Both places must use the same offset.
    HouseView::paint_face(c, front ? Vec2{0, 0} : Vec2{0, -HouseView::BACK_SORT}, stub ? HouseView::STUB_H : HouseView::WALL_H,
                          style, edge);
  } else if (kind == Kind::side) {
    const HouseView::WallColors& w = HouseView::wall_colors(style);
    // A side wall is seen from above as a strip from -88 to -56, one tile long. A door leaves only
    // the two end posts, with a gap from -82 to -62 between them.
    if (edge == "door") {
      c.fill_rect({-3, -88, 6, 6}, w.w3);
      c.fill_rect({-3, -62, 6, 6}, w.w3);
    } else {
      c.fill_rect({-3, -88, 6, 32}, w.w3);
      c.fill_rect({-2, -87, 4, 30}, w.w1);
      if (edge == "window") c.fill_rect({-2, -79, 4, 14}, GLASS);
    }
  } else {
    const HouseView::RoofColors& k = HouseView::roof_colors(style);
    // The node stands at the row's bottom edge + 1; each tile covers the floor's footprint
    // lifted by the wall height.
    const float y = float(row * HouseView::T) - HouseView::WALL_H - position().y;
    // The node's x is 0, so column offsets are already map positions. Taking position().y off
    // cancels the node's own place; for the spot _rebuild() chooses, y is always -(T + 1 +
    // WALL_H).
    for (const auto& [col, edges] : tiles) HouseView::paint_roof(c, {float(col * HouseView::T), y}, k, row, edges);
  }
}

// --- the view ---

HouseView::HouseView() : engine::CanvasItem("HouseView") { set_process(true); }

// _exit_tree() may have freed the nodes before; the handle list is empty then and this does
// nothing.
HouseView::~HouseView() { _free_nodes(); }

// Must come before the first apply(). _rebuild() makes no nodes without a map, and a later apply()
// of the same record returns early because its signature is already stored.
void HouseView::setup(WorldScreen* w, MapView* m) {
  world = w;
  map = m;
  set_z_index(3);
}

// Gives each edge one name whichever tile it is seen from, always as the north or west side of a
// tile. The south side of 2,3 becomes "2,4,n" and its east side "3,3,w". Doors and windows in a
// record match only in this form.
std::string HouseView::_edge_key(Tile t, const std::string& side) {
  char b[64];
  if (side == "s") {
    std::snprintf(b, sizeof b, "%d,%d,n", t.first, t.second + 1);
  } else if (side == "e") {
    std::snprintf(b, sizeof b, "%d,%d,w", t.first + 1, t.second);
  } else {
    std::snprintf(b, sizeof b, "%d,%d,%s", t.first, t.second, side.c_str());
  }
  return b;
}

std::vector<std::pair<HouseView::Tile, std::string>> HouseView::floor_list(const Json& rec) {
  std::vector<std::pair<Tile, std::string>> out;
  for (const Json& e : engine::jarr(rec, "floor")) {
    if (!e.is_array() || e.size() < 2) continue;
    // The clamp keeps later int sums for neighbours from overflowing. A coordinate that is not a
    // whole number counts as 0.
    const Tile t{int(std::clamp(whole(e[0], 0), -1000000LL, 1000000LL)), int(std::clamp(whole(e[1], 0), -1000000LL, 1000000LL))};
    out.emplace_back(t, e.size() >= 3 ? text_of(e[2]) : "");
  }
  return out;
}

// Covers just the keys that affect the drawing, so changes elsewhere in the record cause no
// rebuild. A null value counts the same as an absent one.
std::string HouseView::signature_of(const Json& house) {
  auto part = [&](const char* key, Json def) {
    const Json* v = engine::jfind(house, key);
    return v && !v->is_null() ? *v : def;
  };
  const Json sig = Json::array({part("floor", Json::array()), part("doors", Json::array()), part("windows", Json::array()),
                                part("walls", ""), part("roof", "")});
  return engine::json_dump(sig);
}

std::string HouseView::wall_style() const { return engine::jstr(h, "walls", "timber"); }
std::string HouseView::roof_style() const { return engine::jstr(h, "roof", "red"); }

// Cheap to call again with an unchanged record. Anything but an object is treated as a house
// without floor, which clears the old one.
void HouseView::apply(const Json& house) {
  static const Json empty = Json::object();
  const Json& rec = house.is_object() ? house : empty;
  const std::string sig = signature_of(rec);
  if (sig == signature) return;
  signature = sig;
  h = rec;
  floor.clear();
  _order.clear();
  for (const auto& [t, style] : floor_list(rec)) {
    // A tile listed twice keeps its first place in _order but takes the last style. _order must
    // hold no duplicates, since _rebuild() makes walls and roof tiles for each entry.
    if (!floor.count(t)) _order.push_back(t);
    floor[t] = style;
  }
  doors.clear();
  windows.clear();
  for (const Json& e : engine::jarr(rec, "doors")) doors.insert(text_of(e));
  for (const Json& e : engine::jarr(rec, "windows")) windows.insert(text_of(e));
  // _rebuild() reads region_of, so the regions must be numbered first.
  _regions();
  _rebuild();
  queue_redraw();
}

// Flood fill that numbers connected groups of floor from 0, in the order their first tiles come.
// Tiles touching only at a corner belong to different regions.
void HouseView::_regions() {
  region_of.clear();
  int next = 0;
  for (const Tile& start : _order) {
    if (region_of.count(start)) continue;
    std::vector<Tile> stack{start};
    region_of[start] = next;
    while (!stack.empty()) {
      const Tile t = stack.back();
      stack.pop_back();
      for (const Tile& d : {Tile{1, 0}, Tile{-1, 0}, Tile{0, 1}, Tile{0, -1}}) {
        const Tile n{t.first + d.first, t.second + d.second};
        if (!floor.count(n) || region_of.count(n)) continue;
        // Marking a tile when it is pushed, not when it is popped, keeps it from entering the
        // stack twice.
        region_of[n] = next;
        stack.push_back(n);
      }
    }
    ++next;
  }
}

void HouseView::_free_nodes() {
  for (auto& w : _nodes) {
    if (HouseNode* n = w.get()) {
      if (n->get_parent()) {
        n->queue_free();
      }
    }
  }
  _nodes.clear();
}

// Makes a wall node only where a floor tile borders a cell without floor. Such an edge is met from
// its floor side alone, so it never gets two nodes.
void HouseView::_rebuild() {
  _free_nodes();
  _roofs.clear();
  _fronts.clear();
  if (!map || !map->actors) return;
  const std::string walls = wall_style();
  auto put = [&](std::unique_ptr<HouseNode> n, Vec2 at) {
    n->base = at;
    n->set_position(at);
    // Ownership passes to the actors node here; the view goes on with a handle that it checks for
    // null before use.
    HouseNode* raw = static_cast<HouseNode*>(map->actors->add_child(std::move(n)));
    _nodes.emplace_back(raw);
    return raw;
  };
  for (const Tile& t : _order) {
    const auto [col, row] = t;
    const int region = region_of[t];
    for (const char* side : {"n", "s", "w", "e"}) {
      const std::string s = side;
      const Tile n = s == "n" ? Tile{col, row - 1} : s == "s" ? Tile{col, row + 1} : s == "w" ? Tile{col - 1, row} : Tile{col + 1, row};
      if (floor.count(n)) continue;
      const std::string key = _edge_key(t, s);
      // An edge listed as both door and window becomes a door.
      const std::string kind = doors.count(key) ? "door" : windows.count(key) ? "window" : "wall";
      if (s == "n" || s == "s") {
        auto node = std::make_unique<HouseNode>(HouseNode::Kind::face, "HouseFace");
        node->edge = kind;
        node->style = walls;
        node->region = region;
        node->front = s == "s";
        // step() changes stubs only when the player's region changes, so a rebuild around a
        // standing player has to set them here.
        node->stub = node->front && region == inside;
        const float line = float((s == "n" ? row : row + 1) * T);
        HouseNode* raw = put(std::move(node), {float(col * T), s == "s" ? line : line + BACK_SORT});
        if (s == "s") _fronts[region].emplace_back(raw);
      } else {
        auto node = std::make_unique<HouseNode>(HouseNode::Kind::side, "HouseSide");
        node->edge = kind;
        node->style = walls;
        node->region = region;
        put(std::move(node), {float((s == "w" ? col : col + 1) * T), float((row + 1) * T)});
      }
    }
  }
  // One roof node per room and row, in the order the row's first tile comes.
  std::vector<std::pair<int, int>> groups;
  std::map<std::pair<int, int>, std::vector<int>> cols;
  for (const Tile& t : _order) {
    const std::pair<int, int> g{region_of[t], t.second};
    // The map sorts its keys, so groups keeps the first-seen order separately.
    if (!cols.count(g)) groups.push_back(g);
    cols[g].push_back(t.first);
  }
  const std::string roof = roof_style();
  for (const auto& g : groups) {
    auto node = std::make_unique<HouseNode>(HouseNode::Kind::roof, "HouseRoof");
    node->region = g.first;
    node->row = g.second;
    node->style = roof;
    for (int col : cols[g]) {
      const int row = g.second;
      node->tiles.push_back({col,
                             {!floor.count({col, row - 1}), !floor.count({col, row + 1}), !floor.count({col - 1, row}),
                              !floor.count({col + 1, row})}});
    }
    // The fade level outlives the nodes, so a rebuild does not make a faded roof flash back to
    // opaque. A region without a stored level starts opaque.
    const double a = _alpha.count(g.first) ? _alpha[g.first] : 1.0;
    node->set_modulate(Color{1, 1, 1, float(a)});
    HouseNode* raw = put(std::move(node), {0, float((g.second + 1) * T + 1)});
    _roofs[g.first].emplace_back(raw);
  }
}

// Returns -1 off the floor. Rounding down rather than towards zero puts x = -1 in column -1. The 2
// pixels taken off y keep feet standing exactly on a row's bottom edge in that row.
int HouseView::region_at(Vec2 feet) const {
  const Tile t{int(std::floor(feet.x / float(T))), int(std::floor((feet.y - 2) / float(T)))};
  auto it = region_of.find(t);
  return it == region_of.end() ? -1 : it->second;
}

void HouseView::step(double dt) {
  if (!world || !world->me) return;
  const int r = region_at({float(world->me->x), float(world->me->y)});
  // Outdoors r is -1, which matches no region, so all front walls rise again and all roofs fade
  // back in.
  if (r != inside) {
    inside = r;
    for (auto& [region, list] : _fronts) {
      for (auto& w : list) {
        if (HouseNode* n = w.get()) {
          n->stub = region == inside;
          n->queue_redraw();
        }
      }
    }
  }
  for (auto& [region, list] : _roofs) {
    const double goal = region == inside ? 0.0 : 1.0;
    double a = _alpha.count(region) ? _alpha[region] : 1.0;
    if (std::fabs(a - goal) <= 0.001) continue;
    // Fades at a constant rate whatever the frame length. The min and max stop at the goal: from
    // 0.95 a step of 0.1 towards 1 ends at 1, not 1.05.
    const double stepped = FADE_PER_S * dt;
    a = a < goal ? std::min(goal, a + stepped) : std::max(goal, a - stepped);
    _alpha[region] = a;
    for (auto& w : list) {
      if (HouseNode* n = w.get()) n->set_modulate(Color{1, 1, 1, float(a)});
    }
  }
}

void HouseView::_process(double delta_s) { step(delta_s); }

void HouseView::_exit_tree() { _free_nodes(); }

void HouseView::_draw(engine::DrawList& list) {
  DrawListCanvas c(list);
  // Cells without floor give empty text, so carpet gets its border along the edge of the room too.
  auto style_at = [this](Tile t) {
    auto it = floor.find(t);
    return it == floor.end() ? std::string() : it->second;
  };
  for (const Tile& t : _order) paint_floor(c, {float(t.first * T), float(t.second * T)}, floor[t], t, style_at);
}

}  // namespace nadrel
