/*
 * Copies the map's tall props into a list once, then drives their opacity from it each frame. The
 * timed test only sets an occluder's `on` flag and puts its index in `_fading`; the fade loop in
 * `step` moves the opacity and drops the index once the prop is opaque again. `_occ` must keep its
 * order after `setup`, since `_fading` holds positions in it.
 */
#include "client/world/map/occlusion.h"

#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/render/image.h"
#include "engine/render/sprite.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Vec2;

Occlusion::Occlusion() : engine::CanvasItem("Occlusion") {}

// Needs the map's props and signs already placed, because later additions are not picked up.
void Occlusion::setup(WorldScreen* world, MapView* map) {
  StandInLog::record("Occlusion.setup");
  _world = world;
  _map = map;
  set_process(true);
  if (!map) return;
  for (const PropEntry& e : map->all_props) {
    auto it = map->props_meta.find(e.name);
    if (it == map->props_meta.end()) continue;
    const PropMeta& m = it->second;
    if (m.h < OCC_MIN_H || !(m.w > 0)) continue;
    Occluder o;
    o.spr = e.spr;
    o.name = e.name;
    o.x = e.x;
    o.y = e.y;
    o.w = m.w;
    o.h = m.h;
    _occ.push_back(std::move(o));
  }
  for (const auto& ref : map->sign_nodes) {
    SignNode* sign = ref.get();
    if (!sign) continue;
    for (Occluder& o : _occ) {
      engine::Sprite* spr = o.spr.get();
      if (!spr) continue;
      // A sign joins the first match only. One at x 120, ground 300 joins a prop spanning 100 to
      // 164 that sorts at 340, as 40 is under the reach.
      if (sign->x >= o.x && sign->x <= o.x + o.w && std::abs(spr->position().y - sign->ground) < SIGN_REACH) {
        o.extra.push_back(sign);
        break;
      }
    }
  }
}

Occlusion::Mask Occlusion::make_mask(const engine::Image& atlas, float x, float y, float w, float h) {
  Mask m;
  // Rounded up so a partial cell at the edge is kept: 50 x 70 pixels give 13 x 18 cells.
  m.w = std::max(1, int(std::ceil(w / OCC_CELL)));
  m.h = std::max(1, int(std::ceil(h / OCC_CELL)));
  m.a.assign(std::size_t(m.w) * std::size_t(m.h), 0);
  const int pw = int(std::ceil(w)), ph = int(std::ceil(h));
  if (pw <= 0 || ph <= 0 || atlas.empty()) return m;
  // The picture's rectangle, cut to the atlas; what lies outside stays clear.
  const int x0 = std::max(0, int(std::floor(x))), y0 = std::max(0, int(std::floor(y)));
  const int x1 = std::min(atlas.width(), int(std::floor(x)) + pw), y1 = std::min(atlas.height(), int(std::floor(y)) + ph);
  if (x1 <= x0 || y1 <= y0) return m;
  engine::Image pic(pw, ph, engine::Color::transparent());
  // The offset keeps a picture cut at the atlas's left or top edge in its true place, so cells
  // still line up with the prop.
  pic.blit_rect(atlas, {x0, y0, x1 - x0, y1 - y0}, x0 - int(std::floor(x)), y0 - int(std::floor(y)));
  const engine::Image small = pic.resized(m.w, m.h, engine::Interpolation::bilinear);
  for (int cy = 0; cy < m.h; ++cy)
    for (int cx = 0; cx < m.w; ++cx) m.a[std::size_t(cy) * std::size_t(m.w) + std::size_t(cx)] = uint8_t(small.get_rgba8(cx, cy) >> 24);
  return m;
}

int Occlusion::hits(const Mask& mask, const Occluder& o, Vec2 feet) {
  const double x0 = feet.x - OCC_BODY_W / 2, y0 = feet.y - OCC_BODY_H;
  int n = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 3; ++i) {
      // Samples sit at the centres of a 3 x 4 grid: feet at (100, 200) give x near 91.3, 100 and
      // 108.7, and y from 154.5 to 193.5.
      const double sx = x0 + OCC_BODY_W * (i + 0.5) / 3, sy = y0 + OCC_BODY_H * (j + 0.5) / 4;
      const double lx = sx - o.x, ly = sy - o.y;
      if (lx < 0 || ly < 0 || lx >= o.w || ly >= o.h) continue;
      const int cx = std::min(mask.w - 1, int(std::floor(lx / OCC_CELL)));
      const int cy = std::min(mask.h - 1, int(std::floor(ly / OCC_CELL)));
      if (mask.a[std::size_t(cy) * std::size_t(mask.w) + std::size_t(cx)] >= HIT_ALPHA) ++n;
    }
  }
  return n;
}

// Masks are kept by name, so props sharing a picture share one. A failed lookup is not stored and
// is tried again at the next test.
const Occlusion::Mask* Occlusion::_mask(const std::string& name) {
  if (auto it = _masks.find(name); it != _masks.end()) return &it->second;
  if (!_map) return nullptr;
  const engine::Image* atlas = _map->props_image().get();
  auto m = _map->props_meta.find(name);
  if (!atlas || m == _map->props_meta.end()) return nullptr;
  const PropMeta& p = m->second;
  return &_masks.emplace(name, make_mask(*atlas, p.x, p.y, p.w, p.h)).first->second;
}

void Occlusion::_process(double delta_s) { step(delta_s); }

void Occlusion::_test() {
  const Vec2 feet{float(_world->me->x), float(_world->me->y)};
  const float x0 = feet.x - float(OCC_BODY_W / 2), x1 = feet.x + float(OCC_BODY_W / 2);
  const float y0 = feet.y - float(OCC_BODY_H);
  for (std::size_t i = 0; i < _occ.size(); ++i) {
    Occluder& o = _occ[i];
    bool covers = false;
    engine::Sprite* spr = o.spr.get();
    // This reads `modulate`, while the fade writes `self_modulate`. Reading the faded value would
    // fail the 0.5 limit at 0.4 and make the prop flicker.
    if (spr && spr->visible() && spr->modulate().a >= 0.5f && !(o.x > x1 || o.x + o.w < x0 || o.y > feet.y || o.y + o.h < y0) &&
        spr->position().y > feet.y) {
      // Three hits of 12 are just enough (0.25); two are not.
      if (const Mask* m = _mask(o.name)) covers = double(hits(*m, o, feet)) / 12.0 >= OCC_COVER;
    }
    const bool listed = std::find(_fading.begin(), _fading.end(), i) != _fading.end();
    if (covers) {
      o.on = true;
      if (!listed) _fading.push_back(i);
    } else if (listed) {
      // The index stays listed so that `step` can fade the prop back in.
      o.on = false;
    }
  }
}

void Occlusion::step(double delta_s) {
  if (!_world || !_map || !_world->me) return;
  // A NaN added to the timer would stop the tests for good, so a non-finite or negative step
  // counts as zero.
  const double dt = std::isfinite(delta_s) ? std::max(0.0, delta_s) : 0.0;
  _timer += dt;
  if (_timer >= OCC_EVERY_S) {
    _timer = 0.0;
    _test();
  }
  if (_fading.empty()) return;
  // The cap makes a long frame land on the target instead of passing it. A step of 0.016 s gives
  // 0.16, taking opacity from 1 to 0.904.
  const double k = std::min(1.0, dt * OCC_FADE_RATE);
  // Iterates over a copy because the loop erases from `_fading`.
  const std::vector<std::size_t> list = _fading;
  for (std::size_t i : list) {
    Occluder& o = _occ[i];
    engine::Sprite* spr = o.spr.get();
    if (!spr) {
      _fading.erase(std::find(_fading.begin(), _fading.end(), i));
      continue;
    }
    const double target = o.on ? OCC_ALPHA : 1.0;
    o.a += (target - o.a) * k;
    // The approach slows as it nears 1, so it is snapped there; the exact comparison that ends the
    // fade relies on this.
    if (!o.on && o.a > 0.995) o.a = 1.0;
    const float a = float(o.a);
    spr->set_self_modulate(spr->self_modulate().with_alpha(a));
    auto fade = [a](engine::CanvasItem* n) {
      if (n) n->set_modulate(n->modulate().with_alpha(a));
    };
    for (const auto& e : o.extra) fade(e.get());
    if (auto it = _map->occ_extra.find(spr); it != _map->occ_extra.end())
      for (const auto& e : it->second) fade(e.get());
    if (o.a == 1.0 && !o.on) _fading.erase(std::find(_fading.begin(), _fading.end(), i));
  }
}

}  // namespace nadrel
