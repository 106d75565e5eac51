/*
 * Turns walkers' positions into a trail of fading prints. Each step call adds the distance since
 * the walker's last call, and a full stride on soft ground writes one print with its look and
 * birth time into the ring. The clock ages the prints: drawing compares it with the birth time, so
 * prints are not updated one by one, and an expired one stays in its slot, skipped, until it is
 * overwritten.
 */
#include "client/world/fx/footprints.h"

#include "client/world/stand_in_log.h"

#include <cmath>

namespace nadrel {

namespace {

constexpr double PI = 3.14159265358979323846;

// A filled ellipse of 10 points in the print's own frame, carried to the map by `xf`.
void ellipse(engine::DrawList& list, const engine::Transform2D& xf, engine::Vec2 c, float rx, float ry,
             engine::Color col) {
  constexpr int N = 10;
  engine::Vec2 pts[N];
  for (int i = 0; i < N; ++i) {
    const double a = 2.0 * PI * i / N;
    pts[i] = xf.xform({c.x + float(std::cos(a)) * rx, c.y + float(std::sin(a)) * ry});
  }
  list.add_polygon(pts, std::span<const engine::Color>(&col, 1));
}

}  // namespace

std::optional<Footprints::Look> Footprints::FOOT_LOOK(TerrainKind kind) {
  switch (kind) {
    case TerrainKind::sand: return Look{engine::Color::from_rgba8(74, 52, 32), 0.45f, 7.0f};
    case TerrainKind::snow: return Look{engine::Color::from_rgba8(86, 105, 138), 0.5f, 11.0f};
    case TerrainKind::mud: return Look{engine::Color::from_rgba8(26, 18, 10), 0.45f, 9.0f};
    default: return std::nullopt;
  }
}

Footprints::Footprints() : engine::CanvasItem("Footprints") {
  set_z_index(Z);
  set_culling(engine::Culling::off);
}

void Footprints::setup(MapView* map) {
  StandInLog::record("Footprints.setup");  // the build-order check reads it
  if (!map) return;
  // The grid is copied into this object, so later changes to the map's terrain are not seen here.
  _grid = map->terrain_grid();
  _width = map->doc.width;
  _prints.reserve(FOOT_MAX);
  set_process(true);
}

void Footprints::step(const std::string& key, float x, float y, bool moving, bool sprinting) {
  auto [it, fresh] = _walkers.try_emplace(key);
  Walker& w = it->second;
  // A first sighting has no earlier position to measure from, so it just records one.
  if (fresh) {
    w.x = x, w.y = y;
    return;
  }
  const float dx = x - w.x, dy = y - w.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  w.x = x, w.y = y;
  if (d > JUMP_PX) {
    w.d = 0;
    return;
  }
  // The distance is a divisor further down, so a near-zero one must not get through. Standing
  // still keeps the part of the stride already walked.
  if (!moving || d < 0.01f) return;
  w.d += d;
  const float stride = sprinting ? FOOT_STRIDE * SPRINT_STRIDE_K : FOOT_STRIDE;
  if (w.d < stride) return;
  // The surplus is dropped, not carried over, so one call lays at most one print. The count
  // restarts on hard ground too.
  w.d = 0;

  if (x < 0 || y < 0 || _width <= 0) return;
  const long long tx = (long long)std::floor(x / T), ty = (long long)std::floor(y / T);
  // Without this check a position past the right edge would read the first tiles of the next row.
  // With a width of 50, (70, 40) is tile (2, 1), index 52.
  if (tx >= _width) return;
  const long long idx = ty * _width + tx;
  if (idx < 0 || idx >= (long long)_grid.size()) return;
  const std::optional<Look> look = FOOT_LOOK(_grid[std::size_t(idx)]);
  if (!look) return;

  w.side = -w.side;
  const float ux = dx / d, uy = dy / d;
  Print p;
  // (-uy, ux) is at right angles to the path. Walking right, side -1 puts the print 3.2 pixels
  // higher, at the walker's left.
  p.p = {x - uy * 3.2f * float(w.side), y - 2.0f + ux * 3.2f * float(w.side)};
  // A print is drawn pointing up, so the quarter turn lines it up with the heading.
  p.rot = float(std::atan2(uy, ux) + PI / 2.0);
  p.sx = sprinting ? 0.95f : 1.0f;
  p.sy = sprinting ? 1.1f : 1.0f;
  p.col = look->tint;
  p.a = look->alpha;
  p.life = look->life;
  p.born = _t;
  if (_prints.size() < FOOT_MAX)
    _prints.push_back(p);
  else
    _prints[_next] = p;
  // Moves on during filling as well, so once the ring is full it is back at 0, the oldest print.
  _next = (_next + 1) % FOOT_MAX;
  queue_redraw();
}

float Footprints::fade(double age_s, float life) {
  const double k = age_s / std::max(1e-6f, life);
  if (k >= 1.0) return 0.0f;
  if (k <= 0.6) return 1.0f;
  // With a life of 10 s, an age of 8 s gives (1 - 0.8) / 0.4 = 0.5.
  return float((1.0 - k) / 0.4);
}

void Footprints::advance(double dt) {
  _t += std::max(0.0, dt);
  if (!_prints.empty()) queue_redraw();
}

void Footprints::_process(double delta_s) { advance(delta_s); }

void Footprints::_draw(engine::DrawList& list) {
  for (const Print& p : _prints) {
    const float k = fade(_t - p.born, p.life);
    if (k <= 0.0f) continue;
    const engine::Transform2D xf = engine::Transform2D::from_parts(p.p, p.rot, {p.sx, p.sy}, 0.0f);
    const engine::Color col = p.col.with_alpha(p.a * k);
    ellipse(list, xf, {0.0f, -1.8f}, 2.6f, 3.2f, col);
    ellipse(list, xf, {0.0f, 3.2f}, 1.9f, 1.8f, col);
  }
}

}  // namespace nadrel
