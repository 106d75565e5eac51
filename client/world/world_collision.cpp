/*
 * Builds a map's obstacles in the constructor and then answers point and line queries from them.
 * Walls are characters in grid, props and standing NPCs become rectangles filed in buckets, and
 * safe zones stay a plain list. blocked consults both the grid and the buckets, wall_between the
 * grid alone, and in_safe only the zones. Pixel coordinates become tile or bucket indices through
 * cell_of.
 */
#include "client/world/world_collision.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Json;

namespace {

// Rounds down rather than towards zero, so -1 px with side 32 gives cell -1, not 0. The clamp
// comes before the cast because converting a double too large for long long is undefined.
long long cell_of(double px, double side) {
  const double c = std::floor(px / side);
  // Far-off coordinates stay countable; nothing that far is ever on a map.
  return (long long)std::clamp(c, -1e15, 1e15);
}

}  // namespace

WorldCollision::WorldCollision(const MapDocument& tiled,
                               const std::map<std::string, PropMeta, std::less<>>& props_meta,
                               const Json& extra_props, const Json& npcs, const Json& roam_kinds,
                               const Json& zones) {
  w = tiled.width;
  h = tiled.height;
  // The last "collision" entry wins.
  if (tiled.properties.is_array()) {
    for (const Json& p : tiled.properties) {
      if (!p.is_object() || engine::jstr(p, "name") != "collision") continue;
      const Json* v = engine::jfind(p, "value");
      if (!v || v->is_null()) {
        grid.clear();
      } else if (v->is_string()) {
        grid = v->get<std::string>();
      } else {
        grid = engine::json_dump(*v);
      }
    }
  }

  // foot holds an offset from the object's position and a size: {4, 20, 24, 10} on an object at
  // (100, 200) blocks x 104 to 128 and y 220 to 230.
  auto add_object = [&](const MapObject& o) {
    auto it = props_meta.find(o.name);
    const PropMeta* meta = it == props_meta.end() ? nullptr : &it->second;
    if (o.deco() && !(meta && meta->flat)) return;
    if (!meta || !meta->foot) return;
    const auto& f = *meta->foot;
    add_rect({double(o.x) + f[0], double(o.y) + f[1], f[2], f[3]});
  };
  for (const MapLayer& layer : tiled.layers) {
    if (layer.name != "props") continue;
    for (const MapObject& o : layer.objects) add_object(o);
  }
  if (extra_props.is_array()) {
    for (const Json& j : extra_props) {
      if (j.is_object()) add_object(MapObject::from_json(j));
    }
  }

  if (npcs.is_array()) {
    for (const Json& n : npcs) {
      if (!n.is_object()) continue;
      bool roams = false;
      if (const Json* k = engine::jfind(n, "k"); k && roam_kinds.is_array()) {
        roams = std::find(roam_kinds.begin(), roam_kinds.end(), *k) != roam_kinds.end();
      }
      // Buckets hold fixed rectangles, so an NPC that roams gets none; a standing one at (100,
      // 100) blocks x 89 to 111 and y 90 to 104.
      if (roams) continue;
      const double x = engine::jnum(n, "x"), y = engine::jnum(n, "y");
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      add_rect({x - 11.0, y - 10.0, 22.0, 14.0});
    }
  }

  if (zones.is_array()) {
    for (const Json& z : zones) {
      if (!z.is_object() || engine::jstr(z, "k") != "safe") continue;
      safe_zones.push_back({engine::jnum(z, "x"), engine::jnum(z, "y"), engine::jnum(z, "w"), engine::jnum(z, "h")});
    }
  }
}

void WorldCollision::add_rect(std::map<Cell, std::vector<Rect>>& into, const Rect& r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return;
  const long long cx0 = cell_of(r.x, BUCKET), cx1 = cell_of(r.x + r.w, BUCKET);
  const long long cy0 = cell_of(r.y, BUCKET), cy1 = cell_of(r.y + r.h, BUCKET);
  // A rectangle larger than a few thousand cells is a broken prop; it still blocks where the
  // map is, since cells beyond the map are never asked.
  for (long long cy = std::max(cy0, -1LL); cy <= std::min(cy1, cy0 + 4096); ++cy) {
    // The rectangle is stored once per cell it spans: x 120 with width 16 goes into columns 0 and
    // 1. blocked may meet it twice, which changes nothing because the first overlap decides.
    for (long long cx = std::max(cx0, -1LL); cx <= std::min(cx1, cx0 + 4096); ++cx) into[{cx, cy}].push_back(r);
  }
}

void WorldCollision::add_rect(const Rect& r) { add_rect(buckets, r); }

bool WorldCollision::wall(long long tx, long long ty) const {
  if (tx < 0 || ty < 0 || tx >= w || ty >= h) return true;
  // In a map 40 tiles wide, tile (3, 2) is character 83. The range test above keeps negative
  // numbers out of this unsigned arithmetic.
  const unsigned long long i = (unsigned long long)ty * (unsigned long long)w + (unsigned long long)tx;
  return i < grid.size() && grid[i] == '1';
}

bool WorldCollision::blocked(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  const double x0 = x - HALF_W, x1 = x + HALF_W, y0 = y - HALF_H, y1 = y + HALF_H;
  if (x0 < 0 || y0 < 0 || x1 > double(w) * T || y1 > double(h) * T) return true;
  // The far edge is exclusive: at x 22 the box ends at 32, which gives pixel 31 and column 0,
  // while x 22.5 ends at 32.5 and reaches column 1. A character can thus stand flush against a
  // wall.
  const long long ty0 = cell_of(y0, T), ty1 = cell_of(std::ceil(y1) - 1.0, T);
  const long long tx0 = cell_of(x0, T), tx1 = cell_of(std::ceil(x1) - 1.0, T);
  for (long long ty = ty0; ty <= ty1; ++ty) {
    for (long long tx = tx0; tx <= tx1; ++tx) {
      if (wall(tx, ty)) return true;
    }
  }
  if (buckets.empty()) return false;
  const long long bx0 = cell_of(x0, BUCKET), bx1 = cell_of(x1, BUCKET);
  const long long by0 = cell_of(y0, BUCKET), by1 = cell_of(y1, BUCKET);
  for (long long by = by0; by <= by1; ++by) {
    for (long long bx = bx0; bx <= bx1; ++bx) {
      auto it = buckets.find({bx, by});
      if (it == buckets.end()) continue;
      for (const Rect& r : it->second) {
        if (x1 > r.x && x0 < r.x + r.w && y1 > r.y && y0 < r.y + r.h) return true;
      }
    }
  }
  return false;
}

bool WorldCollision::wall_between(engine::Vec2 a, engine::Vec2 b) const {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double dist = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(dist)) return false;
  // A segment longer than the largest map side is sampled no finer than every 16 px of that side.
  const double n = std::min(std::ceil(dist / 16.0), 1e6);
  // A 100 px segment gives n 7 and six samples. Up to 16 px there are none and the answer is
  // false; equal points give n 0, and the loop body that divides by it never runs.
  for (long long i = 1; i < (long long)n; ++i) {
    const double px = a.x + dx * double(i) / n, py = a.y + dy * double(i) / n;
    if (wall(cell_of(px, T), cell_of(py, T))) return true;
  }
  return false;
}

bool WorldCollision::in_safe(double x, double y) const {
  for (const Rect& z : safe_zones) {
    if (x >= z.x && y >= z.y && x < z.x + z.w && y < z.y + z.h) return true;
  }
  return false;
}

}  // namespace nadrel
