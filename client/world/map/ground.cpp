/*
 * Turns the map's terrain grid into two pictures and a scatter of grass sprites. Two octaves of
 * lattice noise give the tint, the painters fill a set of stamps, the stamps are blended tile by
 * tile into the detail picture, and the tufts go on last. One generator runs through all these
 * steps after the size checks, so adding, dropping or reordering a single draw changes whatever is
 * made after it. The pictures reach the screen as sprites under the map's ground layer, the tufts
 * under its actors layer.
 */
#include "client/world/map/ground.h"

#include "client/world/fx/sway.h"
#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_collision.h"

#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

namespace {

constexpr int64_t MODULUS = 2147483647;  // 2^31 - 1

// The slope is zero at t = 0 and t = 1, so neighbouring lattice cells meet without a visible
// crease. For example, t = 0.25 gives 0.15625.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// A lattice of noise values, (gw + 1) x (gh + 1), row by row.
struct Lattice {
  int cell = 1, gw = 0, gh = 0;
  double weight = 1;
  std::vector<double> v;
  // Clamping repeats the outermost node, so sample() may ask for ix + 1 at the far edge without
  // reading past v.
  double at(int x, int y) const {
    x = std::clamp(x, 0, gw);
    y = std::clamp(y, 0, gh);
    return v[std::size_t(y) * std::size_t(gw + 1) + std::size_t(x)];
  }
  // Blends the four nodes around a tile. With cell 9, tile 13 lies at 1.44, so it mixes nodes 1
  // and 2 with a weight of about 0.42 on node 2.
  double sample(int tx, int ty) const {
    const double fx = double(tx) / cell, fy = double(ty) / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double a = smooth(fx - ix), b = smooth(fy - iy);
    const double p = at(ix, iy), q = at(ix + 1, iy), r = at(ix, iy + 1), s = at(ix + 1, iy + 1);
    return ((p * (1 - a) + q * a) * (1 - b) + (r * (1 - a) + s * a) * b) * weight;
  }
};

}  // namespace

double Ground::Rand::next() {
  // The product stays under about 3.6e13, well inside int64_t. The modulus is prime, so a state
  // from 1 to MODULUS - 1 never becomes 0, where the sequence would stick. Seed 1337 steps to
  // 22470959 and returns about 0.0105. Results lie strictly between 0 and 1, so floor(next() * n)
  // gives 0 to n - 1.
  _seed = (_seed * 16807) % MODULUS;
  ++_draws;
  return double(_seed) / double(MODULUS);
}

void Ground::dot(engine::Image& img, int x, int y, std::array<int, 4> c) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return;
  const uint32_t d = img.get_rgba8(x, y);
  const double sa = c[3] / 255.0;
  const double da = double((d >> 24) & 0xFF) / 255.0;
  // Source-over blending on colours not multiplied by their alpha, hence the division by oa in ch.
  // Alpha 77 over alpha 107 gives 0.595, stored as 152.
  const double oa = sa + da * (1 - sa);
  // Two fully transparent layers would otherwise divide by zero.
  if (oa <= 0) return;
  auto ch = [&](int s, int shift) {
    const double dv = double((d >> shift) & 0xFF);
    return (s * sa + dv * da * (1 - sa)) / oa;
  };
  img.set_pixel(x, y, engine::Color::from_rgba8(int(std::lround(ch(c[0], 0))), int(std::lround(ch(c[1], 8))),
                                                int(std::lround(ch(c[2], 16))), int(std::lround(oa * 255))));
}

engine::Image Ground::mirrored(const engine::Image& img) {
  engine::Image out(img.width(), img.height(), engine::Color::transparent());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) out.set_pixel(img.width() - 1 - x, y, img.get_pixel(x, y));
  return out;
}

// Uses one draw for the count of 5 to 9 blades, four per blade and three per speck: 39 draws for 5
// blades, 55 for 9. A blade starting at row 29 with height 4 reaches row 32, which dot drops.
engine::Image Ground::paint_grass(Rand& r) {
  engine::Image img(T, T, engine::Color::transparent());
  const int blades = 5 + int(std::floor(r.next() * 5));
  for (int i = 0; i < blades; ++i) {
    const int x = 1 + int(std::floor(r.next() * 30));
    const int y = 3 + int(std::floor(r.next() * 27));
    const int h = 2 + int(std::floor(r.next() * 3));
    const int lean = r.next() < 0.5 ? -1 : 1;
    for (int k = 0; k < h; ++k) dot(img, x, y + k, {8, 34, 10, 107});
    dot(img, x + lean, y - 1, {8, 34, 10, 77});
    dot(img, x, y - 1, {225, 255, 165, 87});
  }
  for (int i = 0; i < 6; ++i) {
    const int x = int(std::floor(r.next() * 32)), y = int(std::floor(r.next() * 32));
    if (r.next() < 0.5)
      dot(img, x, y, {8, 34, 10, 64});
    else
      dot(img, x, y, {225, 255, 165, 56});
  }
  return img;
}

engine::Image Ground::paint_dirt(Rand& r) {
  engine::Image img(T, T, engine::Color::transparent());
  const int pebbles = 2 + int(std::floor(r.next() * 4));
  for (int i = 0; i < pebbles; ++i) {
    const int x = 1 + int(std::floor(r.next() * 29));
    const int y = 1 + int(std::floor(r.next() * 29));
    // One or two pixels wide, with a light row over a dark one so that the pebble looks raised.
    // The ranges keep both rows inside the tile.
    const int w = 1 + int(std::floor(r.next() * 2));
    for (int k = 0; k < w; ++k) dot(img, x + k, y, {255, 238, 205, 89});
    for (int k = 0; k < w; ++k) dot(img, x + k, y + 1, {45, 24, 8, 102});
  }
  for (int i = 0; i < 8; ++i) {
    const int x = int(std::floor(r.next() * 32)), y = int(std::floor(r.next() * 32));
    if (r.next() < 0.5)
      dot(img, x, y, {45, 24, 8, 64});
    else
      dot(img, x, y, {255, 238, 205, 51});
  }
  return img;
}

engine::Image Ground::paint_sand(Rand& r) {
  engine::Image img(T, T, engine::Color::transparent());
  for (int i = 0; i < 14; ++i) {
    const int x = int(std::floor(r.next() * 32)), y = int(std::floor(r.next() * 32));
    if (r.next() < 0.5)
      dot(img, x, y, {120, 85, 30, 71});
    else
      dot(img, x, y, {255, 250, 225, 89});
  }
  return img;
}

void Ground::build(MapView* map, WorldCollision* col) {
  StandInLog::record("Ground.build");
  if (!map || !map->ground) return;
  const int W = map->doc.width, H = map->doc.height;
  if (W <= 0 || H <= 0) return;
  const std::vector<TerrainKind>& grid = map->terrain_grid();
  // A grid shorter than the map reads as none past its end. Only the combined index is checked, so
  // x must stay below W or it would land in the next row.
  auto kind_at = [&](int x, int y) {
    const std::size_t i = std::size_t(y) * std::size_t(W) + std::size_t(x);
    return i < grid.size() ? grid[i] : TerrainKind::none;
  };
  Rand r(SEED);

  // 1. Two octaves of noise.
  std::array<Lattice, 2> oct{};
  const int cells[2] = {9, 4};
  const double weights[2] = {1.0, 0.5};
  for (int o = 0; o < 2; ++o) {
    Lattice& l = oct[std::size_t(o)];
    l.cell = cells[o];
    l.weight = weights[o];
    // Rounds up so the last partial cell has nodes on both sides: a width of 20 with cell 9 gives
    // 3 cells and 4 nodes a row.
    l.gw = (W + l.cell - 1) / l.cell;
    l.gh = (H + l.cell - 1) / l.cell;
    l.v.resize(std::size_t(l.gw + 1) * std::size_t(l.gh + 1));
    for (double& v : l.v) v = r.next();
  }

  // 2. The tint: sunlit patches and dark green shade, one pixel per tile.
  tint = engine::Image(W, H, engine::Color::transparent());
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const TerrainKind k = kind_at(x, y);
      double st = 0;
      if (k == TerrainKind::grass) st = 1.0;
      else if (k == TerrainKind::dirt || k == TerrainKind::sand) st = 0.6;
      else if (k == TerrainKind::edge) st = 0.5;
      if (st == 0) continue;
      // Dividing by 1.5, the sum of the two weights, brings the mean back to 0..1. It must change
      // along with the weights.
      const double mean = (oct[0].sample(x, y) + oct[1].sample(x, y)) / 1.5;
      // Stretches the mean to -1.1..1.1, positive for sun and negative for shade. A mean of 0.8
      // gives 0.66, which is alpha 46 on grass and 27 on dirt.
      const double n = (mean - 0.5) * 2.2;
      if (n > 0)
        tint.set_pixel(x, y, engine::Color::from_rgba8(255, 236, 160, int(std::min(255.0, n * 70 * st))));
      else
        tint.set_pixel(x, y, engine::Color::from_rgba8(6, 26, 14, int(std::min(255.0, -n * 95 * st))));
    }
  }
  {
    auto* spr = map->ground->make_child<engine::Sprite>("ground_tint");
    spr->set_centered(engine::Centered::no);
    spr->set_texture(engine::Texture::from_image(tint, engine::TextureFilter::linear));
    // Each tint pixel is stretched over a whole tile, and the linear filter fades neighbouring
    // tiles into each other.
    spr->set_scale({float(T), float(T)});
    spr->set_z_index(Z_DETAIL);
  }

  // 3. Six stamps per kind, each with its mirror image.
  for (int k = 0; k < 3; ++k) {
    std::vector<engine::Image>& list = stamps[std::size_t(k)];
    for (int i = 0; i < VARIANTS; ++i) list.push_back(k == 0 ? paint_grass(r) : k == 1 ? paint_dirt(r) : paint_sand(r));
    // Mirrors take slots 6 to 11 in the order of their originals, so placement finds the mirror of
    // stamp i at i + VARIANTS. They use no draws.
    for (int i = 0; i < VARIANTS; ++i) list.push_back(mirrored(list[std::size_t(i)]));
  }

  // 4. Placement, on maps up to 4,096 pixels a side.
  if (W * T <= STAMP_MAX_PX && H * T <= STAMP_MAX_PX) {
    // A side of 128 tiles still fits. On a larger map the two draws per stamped tile are skipped
    // as well, so the tufts continue straight from the stamps' last draw.
    detail = engine::Image(W * T, H * T, engine::Color::transparent());
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const TerrainKind k = kind_at(x, y);
        const int kind = k == TerrainKind::grass ? 0 : k == TerrainKind::dirt ? 1 : k == TerrainKind::sand ? 2 : -1;
        if (kind < 0) continue;
        const int variant = std::min(VARIANTS - 1, int(std::floor(r.next() * VARIANTS)));
        const bool mirror = r.next() < 0.5;
        const engine::Image& pic = stamps[std::size_t(kind)][std::size_t(variant + (mirror ? VARIANTS : 0))];
        detail.blend_rect(pic, {0, 0, T, T}, x * T, y * T);
      }
    }
    auto* spr = map->ground->make_child<engine::Sprite>("ground_detail");
    spr->set_centered(engine::Centered::no);
    spr->set_texture(engine::Texture::from_image(detail, engine::TextureFilter::nearest));
    spr->set_z_index(Z_DETAIL);
  }

  // 5. Tufts on about one grass tile in thirty, never on a homestead.
  engine::AtlasRegion tuft = map->props_meta.count("grass_tuft") ? map->frame("grass_tuft") : engine::AtlasRegion{};
  if (map->props_meta.count("grass_tuft") && !map->meta.plot && map->actors) {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        if (kind_at(x, y) != TerrainKind::grass) continue;
        // The tests run in a fixed order because each one passed costs draws: a tile that fails
        // here has used one number, a blocked spot three, a candidate that gets past the collision
        // test four.
        if (r.next() > 0.035) continue;
        const double px = x * T + 4 + r.next() * 20;
        const double py = y * T + 8 + r.next() * 18;
        if (col && col->blocked(px + 8, py + 12)) continue;
        const bool mirror = r.next() < 0.5;
        if (!tuft.valid()) continue;
        // The node lies 15 pixels below the picture's top and the offset of -15 lifts the picture
        // back. With py = 40.3 the node is at 55 and the top at 40.
        const engine::Vec2 node{float(std::round(px)), float(std::round(py)) + 15.0f};
        tufts.push_back(node);
        auto* spr = map->actors->make_child<engine::Sprite>("grass_tuft");
        spr->set_centered(engine::Centered::no);
        spr->set_region(tuft);
        spr->set_flip_h(mirror);
        spr->set_position(node);
        spr->set_offset({0, -15});
        const float w = tuft.region.size.x, h = tuft.region.size.y;
        // The span handed over is the picture's own, from -15 to -15 + h relative to the node, so
        // it must follow the offset set above.
        Sway::apply(spr, -15, -15 + h, h, Sway::amp_of("grass_tuft"), w);
      }
    }
  }
  draws = r.draws();
}

}  // namespace nadrel
