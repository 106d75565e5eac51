/*
 * Holds two stateless halves of the effect drawing: generating textures and emitting the shapes of
 * live effects. `paint` composes a shape as float alpha on a CPU canvas, then converts it to a
 * white image, so colour comes in only at draw time. `records` takes a read-only layer and a
 * drawer index and works out position, size and fade from the stored ages; it does no ageing or
 * removal itself. Both halves lean on small geometry helpers that work in pixels, with y growing
 * downwards and angles in radians.
 */
#include "client/world/fx/vfx_paint.h"

#include "engine/core/rng.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace nadrel::vfx_paint {

using engine::Color;
using engine::Vec2;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

using Stops = std::vector<std::pair<float, float>>;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Piecewise-linear alpha over increasing stops; beyond the ends the end values.
float stops_at(const Stops& s, float t) {
  // Needs at least one stop, since `front` and `back` are read unchecked.
  if (t <= s.front().first) return s.front().second;
  for (size_t i = 1; i < s.size(); ++i) {
    if (t <= s[i].first) {
      const float span = s[i].first - s[i - 1].first;
      // With the stops of `soft`, t = 0.385 lies halfway between 0.22 and 0.55, so f is 0.5 and
      // the result is halfway from 0.75 to 0.2, which is 0.475.
      const float f = span > 0 ? (t - s[i - 1].first) / span : 1.0f;
      return s[i - 1].second + (s[i].second - s[i - 1].second) * f;
    }
  }
  return s.back().second;
}

// An alpha canvas: shapes are composed over what is there as a + b(1 - a).
struct Canvas {
  int w, h;
  std::vector<float> a;
  Canvas(int w_, int h_) : w(w_), h(h_), a(size_t(w_) * size_t(h_), 0.0f) {}
  // Pixels outside the canvas are dropped here, whereas `set` and `get` index without a check and
  // need coordinates that are already in range, such as those `each` hands out.
  void over(int x, int y, float v) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    float& b = a[size_t(y) * size_t(w) + size_t(x)];
    // Repeated paint builds up towards 1 without passing it: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 =
    // 0.75.
    b = clamp01(clamp01(v) + b * (1.0f - clamp01(v)));
  }
  void set(int x, int y, float v) { a[size_t(y) * size_t(w) + size_t(x)] = clamp01(v); }
  float get(int x, int y) const { return a[size_t(y) * size_t(w) + size_t(x)]; }
  // Radial stops about (cx, cy); pixels at distance radius or more are left alone.
  void radial(float cx, float cy, float radius, const Stops& s) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Measures from the pixel's centre, hence the half, and divides by the radius so that the
        // stops run from 0 at the middle to 1 at the rim.
        const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / radius;
        if (d < 1.0f) over(x, y, stops_at(s, d));
      }
    }
  }
  template <class F>
  void each(F&& f) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) f(x, y, Vec2{float(x) + 0.5f, float(y) + 0.5f});
    }
  }
  engine::Image image() const {
    engine::Image img(w, h, Color(1, 1, 1, 0));
    auto& px = img.pixels();
    for (size_t i = 0; i < a.size(); ++i) {
      // Colour stays white even where alpha is 0, so filtering between a covered and an empty
      // pixel blends white with white and leaves no dark fringe.
      px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = 255;
      px[i * 4 + 3] = uint8_t(std::lround(clamp01(a[i]) * 255.0f));
    }
    return img;
  }
};

// Even-odd test: counts the edges crossed by a ray going right from p, and an odd count means
// inside. It works for concave outlines such as the star.
bool inside(const std::vector<Vec2>& poly, Vec2 p) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Vec2 a = poly[i], b = poly[j];
    // The first test passes only when the edge's ends lie on different sides of p.y, so a
    // horizontal edge is skipped before its zero height could become the divisor.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

float seg_dist(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float l2 = ab.dot(ab);
  // Clamping the projection makes points past an end measure to that end. A segment of zero length
  // has no direction, so t stays 0 and the distance is to a.
  const float t = l2 > 0 ? std::clamp((p - a).dot(ab) / l2, 0.0f, 1.0f) : 0.0f;
  return (p - (a + ab * t)).length();
}

// A bar centred on radius r at angle ang: `radial` px long along the radius, `along` px along the circle.
void bar(Canvas& c, Vec2 centre, float r, float ang, float radial, float along, float alpha) {
  // u points outwards and v along the circle; projecting each pixel's offset on them tests a
  // rotated rectangle without rotating anything. The edges are hard, with no partial alpha.
  const Vec2 u{std::cos(ang), std::sin(ang)}, v{-u.y, u.x};
  const Vec2 mid = centre + u * r;
  c.each([&](int x, int y, Vec2 p) {
    const Vec2 d = p - mid;
    if (std::fabs(d.dot(u)) <= radial * 0.5f && std::fabs(d.dot(v)) <= along * 0.5f) c.over(x, y, alpha);
  });
}

engine::Image paint_rune() {
  Canvas c(128, 128);
  const Vec2 o{64, 64};
  // Full strength up to half-width hw, then a one-pixel linear falloff as antialiasing. With hw
  // 1.25, a pixel 1.75 away gets 0.95 * 0.5 = 0.475.
  auto line = [](float dist, float hw) { return 0.95f * clamp01(1.0f - (dist - hw)); };
  std::vector<std::pair<Vec2, Vec2>> edges;
  // Two triangles turned 60 degrees from each other form a six-pointed star. Their corners lie at
  // radius 48, just within the circle drawn at 50.
  for (float start : {-90.0f, -30.0f}) {
    Vec2 pts[3];
    for (int i = 0; i < 3; ++i) {
      const float a = (start + 120.0f * float(i)) * PI / 180.0f;
      pts[i] = o + Vec2{std::cos(a), std::sin(a)} * 48.0f;
    }
    for (int i = 0; i < 3; ++i) edges.push_back({pts[i], pts[(i + 1) % 3]});
  }
  c.each([&](int x, int y, Vec2 p) {
    const float d = (p - o).length();
    c.over(x, y, line(std::fabs(d - 60.0f), 1.25f));
    c.over(x, y, line(std::fabs(d - 50.0f), 0.75f));
    c.over(x, y, line(std::fabs(d - 26.0f), 0.75f));
    for (auto& [a, b] : edges) c.over(x, y, line(seg_dist(p, a, b), 0.75f));
  });
  // Sixteen marks, 22.5 degrees apart, sit midway between the circles at 50 and 60. Odd ones get a
  // second, radial bar and become crosses.
  for (int i = 0; i < 16; ++i) {
    const float a = float(i) * 22.5f * PI / 180.0f;
    bar(c, o, 55.0f, a, 2.0f, 6.0f, 0.9f);
    if (i % 2 == 1) bar(c, o, 55.0f, a, 6.0f, 2.0f, 0.9f);
  }
  return c.image();
}

engine::Image paint_tpring() {
  Canvas c(128, 128);
  const Vec2 o{64, 64};
  const Stops s{{0, 0}, {0.7f, 1}, {1, 0}};
  c.each([&](int x, int y, Vec2 p) {
    const float d = (p - o).length();
    // Maps the band from radius 40 to 64 onto 0..1. The peak at 0.7 falls at radius 40 + 0.7 * 24
    // = 56.8, so the glow fades faster outwards than inwards.
    if (d > 40.0f && d < 64.0f) c.over(x, y, stops_at(s, (d - 40.0f) / 24.0f));
  });
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) * 30.0f * PI / 180.0f;
    bar(c, o, 50.0f, a, 8.0f, 3.0f, 0.9f);
    bar(c, o, 50.0f, a, 2.0f, 8.0f, 0.9f);
  }
  return c.image();
}

// Multiplies a profile over the width by one over the height, so a zero in either clears the
// pixel. `across` runs left to right and `along` top to bottom.
engine::Image paint_across_along(int w, int h, const Stops& across, const Stops& along) {
  Canvas c(w, h);
  c.each([&](int x, int y, Vec2 p) {
    c.set(x, y, stops_at(across, p.x / float(w)) * stops_at(along, p.y / float(h)));
  });
  return c.image();
}

}  // namespace

engine::Image paint(VfxTex t) {
  switch (t) {
    case VfxTex::soft: {
      Canvas c(64, 64);
      c.radial(32, 32, 32, {{0, 1.0f}, {0.22f, 0.75f}, {0.55f, 0.2f}, {1, 0}});
      return c.image();
    }
    case VfxTex::spark: {
      Canvas c(16, 16);
      c.radial(8, 8, 8, {{0, 1.0f}, {0.35f, 0.95f}, {1, 0}});
      return c.image();
    }
    case VfxTex::smoke: {
      Canvas c(64, 64);
      c.radial(32, 32, 32, {{0, 0.7f}, {0.6f, 0.35f}, {1, 0}});
      // The fixed seed gives the same puffs on every run. Changing the number or order of draws
      // from r changes the picture.
      engine::Rng r(0x5eed);
      for (int i = 0; i < 5; ++i) {
        // Centres between 20 and 44 with a radius of 14 keep each puff within 6..58, inside the
        // 64-pixel canvas.
        const float cx = float(r.range(20.0, 44.0)), cy = float(r.range(20.0, 44.0));
        c.radial(cx, cy, 14, {{0, 0.3f}, {1, 0}});
      }
      return c.image();
    }
    case VfxTex::star: {
      Canvas c(32, 32);
      c.radial(16, 16, 9, {{0, 1}, {1, 0}});
      const std::vector<Vec2> star{{16, 0},  {17.6f, 14.4f}, {32, 16}, {17.6f, 17.6f},
                                   {16, 32}, {14.4f, 17.6f}, {0, 16},  {14.4f, 14.4f}};
      c.each([&](int x, int y, Vec2 p) {
        if (inside(star, p)) c.over(x, y, 1.0f);
      });
      return c.image();
    }
    case VfxTex::ring: {
      Canvas c(128, 128);
      c.each([&](int x, int y, Vec2 p) {
        const float d = (p - Vec2{64, 64}).length();
        const float core = clamp01(1.0f - (std::fabs(d - 56.0f) - 2.5f));
        const float glow = 0.6f * std::exp(-(d - 56.0f) * (d - 56.0f) / 50.0f);
        const float inner = 0.6f * clamp01(1.0f - (std::fabs(d - 49.0f) - 1.0f));
        // Takes the strongest of the three instead of composing them, so the wide glow does not
        // brighten the two lines where they overlap. The core is full within 2.5 px of radius 56
        // and gone at 3.5.
        c.set(x, y, std::max({core, glow, inner}));
      });
      return c.image();
    }
    case VfxTex::rune:
      return paint_rune();
    case VfxTex::shard: {
      Canvas c(12, 32);
      const std::vector<Vec2> diamond{{6, 0}, {11, 20}, {6, 32}, {1, 20}};
      const Stops s{{0, 0.2f}, {0.55f, 1.0f}, {1, 0.6f}};
      c.each([&](int x, int y, Vec2 p) {
        if (inside(diamond, p)) c.set(x, y, stops_at(s, p.y / 32.0f));
      });
      return c.image();
    }
    case VfxTex::streak: {
      Canvas c(64, 12);
      const Stops s{{0, 0}, {0.75f, 0.7f}, {1, 1.0f}};
      c.each([&](int x, int y, Vec2 p) {
        const float g = stops_at(s, p.x / 64.0f);
        if (y >= 4 && y <= 7) c.set(x, y, g);
        // A fainter halo, two rows wider on each side, composed over the core just written for
        // this pixel. At g = 1 the core rows stay at 1 and the outer rows get 0.35. The bright end
        // is on the right, which the arrow drawing in `records` relies on.
        if (x >= 8 && y >= 2 && y <= 9) {
          const float a = c.get(x, y);
          c.set(x, y, a + 0.35f * g * (1.0f - a));
        }
      });
      return c.image();
    }
    case VfxTex::knife: {
      Canvas c(22, 8);
      // The blade points right, the zero angle. It is tested first, so it wins over the
      // half-bright guard where they share column 8.
      const std::vector<Vec2> blade{{22, 4}, {8, 1}, {8, 7}};
      c.each([&](int x, int y, Vec2 p) {
        if (inside(blade, p))
          c.set(x, y, 1.0f);
        else if ((x < 8 && (y == 3 || y == 4)) || x == 7 || x == 8)
          c.set(x, y, 0.55f);
      });
      return c.image();
    }
    case VfxTex::pillar:
      return paint_across_along(48, 192, {{0, 0}, {0.5f, 1}, {1, 0}}, {{0, 0}, {0.35f, 0.8f}, {0.9f, 1.0f}, {1, 0.3f}});
    case VfxTex::tpbeam:
      return paint_across_along(64, 256, {{0, 0}, {0.3f, 0.35f}, {0.5f, 1.0f}, {0.7f, 0.35f}, {1, 0}},
                                {{0, 0}, {0.35f, 1.0f}, {1, 1.0f}});
    case VfxTex::tpdot: {
      Canvas c(32, 32);
      c.radial(16, 16, 16, {{0, 1.0f}, {0.3f, 0.6f}, {1, 0}});
      return c.image();
    }
    case VfxTex::tpring:
      return paint_tpring();
    case VfxTex::gearflame: {
      Canvas c(16, 24);
      const Stops s{{0, 1.0f}, {0.35f, 0.75f}, {1, 0}};
      c.each([&](int x, int y, Vec2 p) {
        // Distance in an ellipse 8 wide and 12 high from its centre, which sits low at y = 15, so
        // the flame has its bright core near the bottom and a long fade upwards.
        const float e = std::hypot((p.x - 8.0f) / 8.0f, (p.y - 15.0f) / 12.0f);
        if (e < 1.0f) c.set(x, y, stops_at(s, e));
      });
      return c.image();
    }
    case VfxTex::count:
      break;
  }
  // Reached for `count` or a value outside the enum: one fully transparent pixel.
  return engine::Image(1, 1, Color(1, 1, 1, 0));
}

namespace {

Color with_alpha(Color c, float a) {
  c.a = clamp01(a);
  return c;
}

void stroke(engine::DrawList& list, const std::vector<Vec2>& pts, Color c, float width) {
  // Faded-out records and paths too short to form a segment emit nothing, so callers need not
  // check either.
  if (pts.size() < 2 || c.a <= 0.0f) return;
  list.add_polyline(pts, std::span<const Color>(&c, 1), width, engine::Antialias::on);
}

// Includes both end angles and needs n of at least 2, because the step divides by n - 1.
std::vector<Vec2> arc_points(Vec2 c, float r, float a0, float a1, int n) {
  std::vector<Vec2> pts;
  pts.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const float a = a0 + (a1 - a0) * float(i) / float(n - 1);
    pts.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
  }
  return pts;
}

// With y growing downwards, south is a positive quarter turn. East and any unknown text give 0.
float facing_angle(const std::string& f) {
  if (f == "south") return PI * 0.5f;
  if (f == "west") return PI;
  if (f == "north") return -PI * 0.5f;
  return 0.0f;
}

}  // namespace

// Index 3, like any other not handled below, draws nothing here. Within a pass, later strokes go
// over earlier ones, so wide, faint layers are issued before narrow, bright ones.
void records(const Vfx& vfx, int which, engine::DrawList& list) {
  const Color white = Color::white();
  if (which == 0) {
    for (const auto& a : vfx.arcs()) {
      // A duration of 0 counts as finished, which also avoids dividing by it; the fade is then 0
      // and `stroke` skips every layer.
      const float k = a.dur > 0 ? std::clamp(a.age / a.dur, 0.0f, 1.0f) : 1.0f;
      // `spins` is the total turn in radians over the arc's life, so about 6.28 is one full turn.
      // Without it the arc still drifts from 0.3 before `ang` to 0.3 past it.
      const float centre = a.ang + (a.spins != 0 ? a.spins * k : (k - 0.5f) * 0.6f);
      const float s0 = centre - a.sweep * 0.5f, s1 = centre + a.sweep * 0.5f;
      const float fade = 1.0f - k * k;
      const ElementPalette& p = Vfx::pal(a.el);
      // The layers share the end s1 but start progressively later, so with a positive sweep the
      // arc has a bright leading edge and a thinning tail.
      stroke(list, arc_points(a.c, a.r, s0, s1, 24), with_alpha(p.glow, 0.25f * fade), 2.2f * a.w);
      stroke(list, arc_points(a.c, a.r, s0 + 0.15f, s1, 24), with_alpha(p.c[1], 0.8f * fade), a.w);
      stroke(list, arc_points(a.c, a.r, s0 + 0.45f * a.sweep, s1, 16), with_alpha(white, fade),
             std::max(1.0f, 0.35f * a.w));
    }
    for (const auto& b : vfx.bolts()) {
      const float fade = 1.0f - std::clamp(b.age / 0.26f, 0.0f, 1.0f);
      const ElementPalette& p = Vfx::pal(b.el);
      stroke(list, b.pts, with_alpha(p.glow, 0.22f * fade), 10);
      stroke(list, b.pts, with_alpha(p.c[1], 0.8f * fade), 4);
      stroke(list, b.pts, with_alpha(white, fade), 1.5f);
      for (const auto& br : b.branches) {
        stroke(list, br, with_alpha(p.c[2], 0.6f * fade), 3);
        stroke(list, br, with_alpha(white, 0.8f * fade), 1);
      }
    }
    for (const auto& [id, pr] : vfx.projs) {
      // Projectiles without a look are left to pass 1, whose opposite test keeps each one from
      // being drawn twice.
      if (pr.spec.is_null()) continue;
      const ElementPalette& p = Vfx::pal(pr.el);
      const double big = pr.big;
      const std::string& kind = pr.p;
      const Vec2 at{pr.x, pr.y};
      // A resting projectile points right. The explicit test matters for a negative zero vx, for
      // which atan2 would give half a turn.
      const float dir = (pr.vx == 0 && pr.vy == 0) ? 0.0f : std::atan2(pr.vy, pr.vx);
      if (kind == "arrow" || kind == "lance") {
        const Vec2 sc = kind == "lance" ? Vec2{1.6f, 1.6f} : Vec2{0.9f, 1.0f};
        // The origin at the right end puts the streak's brightest point on the projectile and lets
        // the tail trail behind it.
        quad(list, VfxTex::streak, at, sc, dir, {1.0f, 0.5f}, p.glow);
        quad(list, VfxTex::spark, at, {1.2f, 1.2f}, 0, {0.5f, 0.5f}, white);
      } else {
        float s = float(0.5 + 0.18 * big);
        // Swells and shrinks by 15 percent with a period of 2 * pi * 45, about 283 ms. At big = 1
        // the base of 0.68 moves between 0.578 and 0.782.
        if (kind == "orb") s *= float(1.0 + 0.15 * std::sin(vfx.pulse_ms / 45.0));
        quad(list, VfxTex::soft, at, {s, s}, 0, {0.5f, 0.5f}, p.glow);
        const float k = float(1.1 + 0.3 * big);
        quad(list, VfxTex::spark, at, {k, k}, 0, {0.5f, 0.5f}, white);
      }
    }
  } else if (which == 1) {
    for (const auto& s : vfx.slashes()) {
      const float k = std::clamp(s.age / 0.18f, 0.0f, 1.0f);
      const float base = facing_angle(s.facing);
      // An arc of 1.8 radians at 30 px that swings 0.3 radians onwards while it fades over 0.18
      // seconds.
      stroke(list, arc_points(s.p, 30, base - 0.9f + 0.3f * k, base + 0.9f + 0.3f * k, 16),
             with_alpha(s.col, 0.9f * (1.0f - k)), 4);
    }
    for (const auto& r : vfx.rings()) {
      const float k = std::clamp(r.age / 0.45f, 0.0f, 1.0f);
      // Starts at 40 percent of the radius and reaches it as the ring fades out: a radius of 100
      // is drawn at 70 halfway through.
      const float rad = r.r * (0.4f + 0.6f * k);
      list.add_circle(r.c, rad, with_alpha(r.col, 0.12f * (1.0f - k)));
      auto pts = arc_points(r.c, rad, 0, 2 * PI, 41);
      // The 41st point repeats the first. Dropping it leaves 40 distinct points for the closed
      // polyline, which would otherwise end in a segment of no length.
      pts.pop_back();
      const Color oc = with_alpha(r.col, r.a * (1.0f - k));
      if (oc.a > 0) list.add_polyline(pts, std::span<const Color>(&oc, 1), 3, engine::Antialias::on, engine::Closed::yes);
    }
    for (const auto& [id, pr] : vfx.projs) {
      if (!pr.spec.is_null()) continue;
      const Vec2 at{pr.x, pr.y};
      if (pr.k == "arrow") {
        const float dir = (pr.vx == 0 && pr.vy == 0) ? 0.0f : std::atan2(pr.vy, pr.vx);
        // The tail lies 12 px behind, so the tip is at the projectile's actual position.
        const Vec2 back = at - Vec2{std::cos(dir), std::sin(dir)} * 12.0f;
        stroke(list, {back, at}, Color::hex("#e6dfcf"), 2);
      } else {
        const Color c = Color::hex(pr.k == "holy" ? "#fff2b0" : pr.k == "spell" ? "#f0a14a" : "#9cc4f2");
        list.add_circle(at, 9, with_alpha(c, 0.35f));
        list.add_circle(at, 4, c);
      }
    }
  } else if (which == 2) {
    for (const auto& c : vfx.cracks()) {
      const float k = std::clamp(c.age / 1.4f, 0.0f, 1.0f);
      const Color dark = with_alpha(Color::from_rgba8(30, 20, 10), 0.7f * (1.0f - k));
      // The hot line is gone at k = 0.4, which is 0.56 seconds, while the dark crack beneath it
      // lasts the full 1.4.
      const Color hot = with_alpha(Color::from_rgba8(255, 176, 64), 0.9f * std::max(0.0f, 1.0f - 2.5f * k));
      for (const auto& line : c.lines) {
        stroke(list, line, dark, 3);
        stroke(list, line, hot, 1);
      }
    }
  }
}

}  // namespace nadrel::vfx_paint
