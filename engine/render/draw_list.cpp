/*
 * Turns shapes into triangles held in shared vertex and index arrays, with a command list that
 * splits them into runs by texture and by changes of clip or material. Each shape opens or
 * continues a run with begin_geometry, pushes its vertices and then its triangles, and calls
 * finish_geometry where it may have produced no triangles. Curved and soft-edged shapes are built
 * as rings of equal point count joined by stitch, the outermost ring having zero alpha to give a
 * smooth edge. Commands stay in call order, so a clip or material command always ends the run
 * before it.
 */
#include "engine/render/draw_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace engine {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// Caps how far a corner point may move, as a multiple of the plain offset, so that sharp corners
// do not grow long spikes.
constexpr float MITER_LIMIT = 4.0f;

// Points of a rounded rectangle, clockwise on screen from the left end of the top-left
// corner; every corner has n + 1 points so rings made with the same n line up one to one.
// The rectangle is `r` moved in by `inset` (left, top, right, bottom; negative grows it);
// each corner's radii shrink by the insets of its two sides.
void rounded_ring(Rect2 r, const std::array<float, 4>& inset, const std::array<float, 4>& radius, int n,
                  std::vector<Vec2>& out) {
  float x0 = r.position.x + inset[0], y0 = r.position.y + inset[1];
  float x1 = r.end().x - inset[2], y1 = r.end().y - inset[3];
  // Insets wider than the rectangle collapse it to a line in the middle between the crossed edges
  // instead of turning it inside out.
  if (x1 < x0) x0 = x1 = (x0 + x1) * 0.5f;
  if (y1 < y0) y0 = y1 = (y0 + y1) * 0.5f;
  float w = x1 - x0, h = y1 - y0;
  // The horizontal and vertical radii shrink separately, so unequal insets give an elliptical
  // corner: radius 8 with left inset 2 and top inset 5 becomes 6 by 3. Half the remaining size is
  // the upper limit, which keeps neighbouring corners from overlapping.
  auto rad = [&](int corner, int side_x, int side_y) {
    Vec2 v{std::max(0.0f, radius[corner] - inset[side_x]), std::max(0.0f, radius[corner] - inset[side_y])};
    return Vec2{std::min(v.x, w * 0.5f), std::min(v.y, h * 0.5f)};
  };
  const std::array<Vec2, 4> radii{rad(0, 0, 1), rad(1, 2, 1), rad(2, 2, 3), rad(3, 0, 3)};
  const std::array<Vec2, 4> centres{
      Vec2{x0 + radii[0].x, y0 + radii[0].y}, Vec2{x1 - radii[1].x, y0 + radii[1].y},
      Vec2{x1 - radii[2].x, y1 - radii[2].y}, Vec2{x0 + radii[3].x, y1 - radii[3].y}};
  for (int k = 0; k < 4; ++k) {
    // With y pointing down, PI is the left end and each corner turns a quarter further. A corner
    // with zero radius still emits its n + 1 points, all in one place, so the ring's point count
    // never changes. n must be at least 1, as it divides the angle.
    float start = PI + k * PI * 0.5f;
    for (int i = 0; i <= n; ++i) {
      float a = start + PI * 0.5f * float(i) / float(n);
      out.push_back({centres[k].x + std::cos(a) * radii[k].x, centres[k].y + std::sin(a) * radii[k].y});
    }
  }
}

// Which side (left, top, right, bottom) a point of a ring belongs to, for per-side colours.
int ring_side(size_t index, int n) {
  // The first half of a corner's points belongs to the side before it, the rest to the side after.
  // With n = 4, index 6 is step 1 of the top-right corner and gives 1 (top); index 8 is step 3 and
  // gives 2 (right).
  int corner = int(index) / (n + 1);
  int step = int(index) % (n + 1);
  static constexpr int FIRST[4] = {0, 1, 2, 3}, SECOND[4] = {1, 2, 3, 0};
  return step * 2 < n ? FIRST[corner] : SECOND[corner];
}

// Sums the cross products of neighbouring points, starting with the closing edge from last to
// first. The result is positive for points clockwise on screen: (0,0), (1,0), (1,1), (0,1) gives
// 1.
float signed_area(std::span<const Vec2> p) {
  float a = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].cross(p[i]);
  return a * 0.5f;
}

// Works for either winding: the point is outside only when it lies on different sides of two
// edges. A point on an edge counts as inside.
bool point_in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  float d1 = (b - a).cross(p - a), d2 = (c - b).cross(p - b), d3 = (a - c).cross(p - c);
  bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

}  // namespace

// The vectors keep their capacity, so a list that is cleared and filled again need not allocate
// anew.
void DrawList::clear() {
  _single = false;
  _vertices.clear();
  _indices.clear();
  _commands.clear();
}

// Covers every vertex, soft fringes included, and takes no account of clip commands. An empty list
// gives an empty rectangle at the origin.
Rect2 DrawList::bounds() const {
  if (_vertices.empty()) return {};
  float x0 = _vertices[0].x, y0 = _vertices[0].y, x1 = x0, y1 = y0;
  for (const Vertex& v : _vertices) {
    x0 = std::min(x0, v.x);
    y0 = std::min(y0, v.y);
    x1 = std::max(x1, v.x);
    y1 = std::max(y1, v.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Continues the last run if it has the same texture, else starts one. The returned index counts
// from the start of the whole vertex array, and callers pass such indices to push_triangle. It
// must come before any push, because the pushes update the last command.
uint32_t DrawList::begin_geometry(const std::shared_ptr<Texture>& texture) {
  _single = false;
  if (_commands.empty() || _commands.back().kind != Kind::geometry || _commands.back().texture != texture) {
    Command c;
    c.texture = texture;
    c.first_vertex = uint32_t(_vertices.size());
    c.first_index = uint32_t(_indices.size());
    _commands.push_back(std::move(c));
  }
  return uint32_t(_vertices.size());
}

void DrawList::push_vertex(Vec2 p, Vec2 uv, uint32_t color) {
  _vertices.push_back({p.x, p.y, uv.x, uv.y, color});
  ++_commands.back().vertex_count;
}

void DrawList::push_triangle(uint32_t a, uint32_t b, uint32_t c) {
  // Stored indices count from the run's first vertex: with a run starting at vertex 100, corner
  // 102 is stored as 2.
  uint32_t base = _commands.back().first_vertex;
  _indices.push_back(a - base);
  _indices.push_back(b - base);
  _indices.push_back(c - base);
  _commands.back().index_count += 3;
}

void DrawList::finish_geometry() {
  // A run that ended up with no triangles is dropped so it cannot split batches.
  if (!_commands.empty() && _commands.back().kind == Kind::geometry && _commands.back().index_count == 0) {
    _vertices.resize(_commands.back().first_vertex);
    _commands.pop_back();
  }
}

// UVs are used only if there is one per point; otherwise all are zero. One or two indices left
// over at the end are ignored.
void DrawList::add_triangles(std::span<const Vec2> points, std::span<const Vec2> uvs, Color color,
                             std::span<const uint32_t> indices, const std::shared_ptr<Texture>& texture) {
  if (points.empty() || indices.size() < 3) return;
  const bool with_uv = uvs.size() == points.size();
  const uint32_t c = color.to_rgba8();
  const uint32_t base = begin_geometry(texture);
  _vertices.reserve(_vertices.size() + points.size());
  for (std::size_t i = 0; i < points.size(); ++i) push_vertex(points[i], with_uv ? uvs[i] : Vec2{}, c);
  const auto n = uint32_t(points.size());
  _indices.reserve(_indices.size() + indices.size());
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    // A triangle that names a missing point is skipped alone; the others are still drawn.
    if (indices[i] >= n || indices[i + 1] >= n || indices[i + 2] >= n) continue;
    push_triangle(base + indices[i], base + indices[i + 1], base + indices[i + 2]);
  }
  finish_geometry();
}

// Joins two rings of `count` points each, point i of one to point i of the other, with two
// triangles per step. Four points make 8 triangles when closed and 6 when open, where the step
// from last back to first is left out.
void DrawList::stitch(uint32_t ring_a, uint32_t ring_b, uint32_t count, Closed closed) {
  uint32_t segments = closed == Closed::yes ? count : count - 1;
  for (uint32_t i = 0; i < segments; ++i) {
    uint32_t j = (i + 1) % count;
    push_triangle(ring_a + i, ring_a + j, ring_b + j);
    push_triangle(ring_a + i, ring_b + j, ring_b + i);
  }
}

void DrawList::add_rect(Rect2 rect, Color color) { add_texture_rect(nullptr, rect, color); }

void DrawList::add_texture_rect(const std::shared_ptr<Texture>& texture, Rect2 dst, Color modulate,
                                Rect2 src) {
  // Without a texture, or with a source of zero width or height, the UVs span the whole 0 to 1
  // range.
  Rect2 uv{0, 0, 1, 1};
  if (texture && src.size.x != 0 && src.size.y != 0 && texture->width() > 0 && texture->height() > 0) {
    // Source pixels become fractions of the texture: on a 64 by 32 texture, a source at (16, 8)
    // sized 32 by 16 gives position (0.25, 0.25) and size (0.5, 0.5).
    uv = {src.position / texture->size(), src.size / texture->size()};
  }
  // Has to be read before begin_geometry, which adds a command.
  const bool first = _commands.empty();
  uint32_t v = begin_geometry(texture);
  uint32_t c = modulate.to_rgba8();
  Vec2 p0 = dst.position, p1 = dst.end(), t0 = uv.position, t1 = uv.end();
  push_vertex(p0, t0, c);
  push_vertex({p1.x, p0.y}, {t1.x, t0.y}, c);
  push_vertex(p1, t1, c);
  push_vertex({p0.x, p1.y}, {t0.x, t1.y}, c);
  push_triangle(v, v + 1, v + 2);
  push_triangle(v, v + 2, v + 3);
  // _single holds only while this rectangle is the list's whole content; any later geometry, clip
  // or material command clears it. It is set last because begin_geometry resets it. The texture in
  // _quad is a plain pointer, kept alive by the run's command.
  if (first) {
    _quad = {dst, uv, c, texture.get()};
    _single = true;
  }
}

void DrawList::add_region(const AtlasRegion& region, Rect2 dst, Color modulate) {
  // A region without a texture draws nothing, whereas add_texture_rect would draw a plain coloured
  // rectangle.
  if (!region.texture) return;
  add_texture_rect(region.texture, dst, modulate, region.region);
}

void DrawList::add_quad(const std::shared_ptr<Texture>& texture, std::span<const Vec2, 4> points,
                        std::span<const Vec2, 4> uvs, Color modulate) {
  uint32_t v = begin_geometry(texture);
  uint32_t c = modulate.to_rgba8();
  for (size_t i = 0; i < 4; ++i) push_vertex(points[i], uvs[i], c);
  push_triangle(v, v + 1, v + 2);
  push_triangle(v, v + 2, v + 3);
}

void DrawList::add_polygon(std::span<const Vec2> points, std::span<const Color> colors,
                           std::span<const Vec2> uvs, const std::shared_ptr<Texture>& texture, Antialias aa) {
  size_t n = points.size();
  if (n < 3 || colors.empty()) return;
  float area = signed_area(points);
  // An outline with no area, such as points on one line, has no inner side to fill.
  if (area == 0.0f) return;
  // With anti-aliasing the body shrinks by half a pixel and a fringe grows by half a pixel.
  std::vector<Vec2> body(points.begin(), points.end()), fringe;
  if (aa == Antialias::on) {
    float outward = area > 0 ? -1.0f : 1.0f;
    fringe.resize(n);
    for (size_t i = 0; i < n; ++i) {
      Vec2 prev = points[(i + n - 1) % n], here = points[i], next = points[(i + 1) % n];
      Vec2 n0 = (here - prev).normalized().perpendicular() * outward;
      Vec2 n1 = (next - here).normalized().perpendicular() * outward;
      Vec2 m = (n0 + n1).normalized();
      // The two normals cancel where the outline doubles back on itself; one edge's normal then
      // serves alone.
      if (m == Vec2{}) m = n1;
      float cosine = m.dot(n1);
      // Dividing by the cosine keeps both edges half a pixel from the outline: a right angle has
      // cosine 0.707 and moves its corner by 0.707. At a cosine of 0.25 or less the move stays at
      // 2 pixels.
      Vec2 off = m * (cosine > 1.0f / MITER_LIMIT ? 0.5f / cosine : 0.5f * MITER_LIMIT);
      body[i] = here - off;
      fringe[i] = here + off;
    }
  }
  uint32_t v = begin_geometry(texture);
  // Any colour count other than one per point means the first colour everywhere.
  auto color_at = [&](size_t i) { return colors.size() == n ? colors[i] : colors[0]; };
  for (size_t i = 0; i < n; ++i)
    push_vertex(body[i], uvs.size() == n ? uvs[i] : Vec2{}, color_at(i).to_rgba8());
  // Ear clipping over a clockwise-on-screen (positive area in y-down) order.
  std::vector<uint32_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = uint32_t(i);
  // Only the index order is reversed; the vertices keep theirs, so body and fringe points still
  // match when stitched.
  if (area < 0) std::reverse(ring.begin(), ring.end());
  // Convex outlines (the common case: frames, bars, circles) are a fan; only concave ones pay
  // for ear clipping.
  bool convex = true;
  for (size_t i = 0; i < n && convex; ++i) {
    Vec2 a = body[ring[(i + n - 1) % n]], b = body[ring[i]], c = body[ring[(i + 1) % n]];
    if ((b - a).cross(c - b) < 0) convex = false;
  }
  size_t guard = 0;
  // Each pass cuts off one corner or leaves the loop, until a single triangle remains.
  while (!convex && ring.size() > 3 && guard++ < n * n) {
    bool clipped = false;
    for (size_t i = 0; i < ring.size(); ++i) {
      size_t ip = (i + ring.size() - 1) % ring.size(), in = (i + 1) % ring.size();
      Vec2 a = body[ring[ip]], b = body[ring[i]], c = body[ring[in]];
      if ((b - a).cross(c - b) <= 0) continue;  // reflex or flat corner
      bool empty = true;
      for (size_t k = 0; k < ring.size() && empty; ++k) {
        if (k == ip || k == i || k == in) continue;
        Vec2 p = body[ring[k]];
        // Points at the same place as a corner of the ear are ignored; otherwise an outline that
        // touches itself at a point could block each ear there.
        if (p != a && p != b && p != c && point_in_triangle(p, a, b, c)) empty = false;
      }
      if (!empty) continue;
      push_triangle(v + ring[ip], v + ring[i], v + ring[in]);
      ring.erase(ring.begin() + std::ptrdiff_t(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // degenerate outline: what is left is drawn as a fan below
  }
  // Draws the whole outline if it is convex, else what ear clipping left, normally one triangle.
  for (size_t i = 1; i + 1 < ring.size(); ++i) push_triangle(v + ring[0], v + ring[i], v + ring[i + 1]);
  if (aa == Antialias::on) {
    uint32_t f = uint32_t(_vertices.size());
    for (size_t i = 0; i < n; ++i) {
      push_vertex(fringe[i], uvs.size() == n ? uvs[i] : Vec2{}, color_at(i).with_alpha(0).to_rgba8());
    }
    stitch(v, f, uint32_t(n), Closed::yes);
  }
  finish_geometry();
}

void DrawList::add_polyline(std::span<const Vec2> points, std::span<const Color> colors, float width,
                            Antialias aa, Closed closed) {
  size_t n = points.size();
  if (n < 2 || colors.empty() || !(width > 0.0f)) return;
  // Two points cannot enclose anything; closing them would draw the same segment twice.
  if (closed == Closed::yes && n < 3) closed = Closed::no;
  // Per point: the offset direction scaled so that both neighbouring segments keep their width.
  std::vector<Vec2> offsets(n);
  auto seg_normal = [&](size_t i) {  // normal of segment i -> i+1
    Vec2 d = (points[(i + 1) % n] - points[i]).normalized();
    return d.perpendicular();
  };
  for (size_t i = 0; i < n; ++i) {
    bool has_prev = closed == Closed::yes || i > 0, has_next = closed == Closed::yes || i + 1 < n;
    Vec2 np = has_prev ? seg_normal((i + n - 1) % n) : Vec2{}, nn = has_next ? seg_normal(i) : Vec2{};
    // An end of an open line has one neighbouring segment and takes its normal, which gives a
    // square cut.
    if (!has_prev) np = nn;
    if (!has_next) nn = np;
    Vec2 m = (np + nn).normalized();
    if (m == Vec2{}) m = nn;
    float cosine = m.dot(nn);
    // A right-angled corner is lengthened by 1.41, and very sharp ones by at most MITER_LIMIT.
    float len = cosine > 1.0f / MITER_LIMIT ? 1.0f / cosine : MITER_LIMIT;
    offsets[i] = m * len;
  }
  float half = width * 0.5f;
  float fringe = aa == Antialias::on ? 0.5f : 0.0f;
  // With smoothing, width 6 gives a core of 2.5 and outer rings at 3.5, so alpha falls to zero
  // over one pixel centred on the true edge at 3. For width 0.4 the core is 0 and the middle has
  // 0.4 of the colour's alpha.
  float core = std::max(0.0f, half - fringe);
  // A line thinner than the fringe fades instead of growing.
  float fade = aa == Antialias::on && width < 1.0f ? width : 1.0f;
  auto color_at = [&](size_t i, float alpha_k) {
    Color c = colors.size() == n ? colors[i] : colors[0];
    c.a *= alpha_k;
    return c.to_rgba8();
  };
  uint32_t v = begin_geometry(nullptr);
  uint32_t count = uint32_t(n);
  auto ring = [&](float side, float alpha_k) {
    for (size_t i = 0; i < n; ++i) push_vertex(points[i] + offsets[i] * side, {}, color_at(i, alpha_k));
  };
  // Four rings run side by side along the line, clear, solid, solid, clear, and each stitch fills
  // the strip between two neighbours.
  if (aa == Antialias::on) {
    ring(-(core + 2 * fringe), 0.0f);
    ring(-core, fade);
    ring(core, fade);
    ring(core + 2 * fringe, 0.0f);
    stitch(v, v + count, count, closed);
    stitch(v + count, v + 2 * count, count, closed);
    stitch(v + 2 * count, v + 3 * count, count, closed);
  } else {
    ring(-half, 1.0f);
    ring(half, 1.0f);
    stitch(v, v + count, count, closed);
  }
  finish_geometry();
}

void DrawList::add_circle(Vec2 center, float radius, Color color, Antialias aa) {
  if (!(radius > 0.0f)) return;
  // Larger circles get more sides, within limits: radius 2 gives 12, radius 10 gives 23, and from
  // radius 80 on it is 128.
  int n = std::clamp(int(radius * 1.5f) + 8, 12, 128);
  float fringe = aa == Antialias::on ? 0.5f : 0.0f;
  uint32_t c = color.to_rgba8(), clear = color.with_alpha(0).to_rgba8();
  uint32_t v = begin_geometry(nullptr);
  push_vertex(center, {}, c);
  auto ring = [&](float r, uint32_t col) {
    for (int i = 0; i < n; ++i) {
      float a = 2 * PI * float(i) / float(n);
      push_vertex(center + Vec2{std::cos(a), std::sin(a)} * r, {}, col);
    }
  };
  ring(std::max(0.0f, radius - fringe), c);
  // Vertex v is the centre, so the ring starts at v + 1; the remainder closes the fan on its first
  // point.
  for (int i = 0; i < n; ++i) push_triangle(v, v + 1 + uint32_t(i), v + 1 + uint32_t((i + 1) % n));
  if (aa == Antialias::on) {
    ring(radius + fringe, clear);
    stitch(v + 1, v + 1 + uint32_t(n), uint32_t(n), Closed::yes);
  }
  finish_geometry();
}

void DrawList::add_arc(Vec2 center, float radius, float start_angle, float end_angle, Color color,
                       float width, Antialias aa, int segments) {
  if (!(radius > 0.0f)) return;
  float sweep = end_angle - start_angle;
  bool full = std::abs(sweep) >= 2 * PI - 1e-4f;
  // Steps are about 4 pixels long or shorter until the limit of 128: a quarter turn at radius 40
  // gives 15 + 4 = 19 segments.
  if (segments <= 0) segments = std::clamp(int(std::abs(sweep) * radius / 4.0f) + 4, 4, 128);
  segments = std::min(segments, 1024);
  std::vector<Vec2> points;
  // An open arc needs one more point than it has segments. A full circle leaves out the last
  // point, which would repeat the first, and lets the closed polyline join them.
  int count = full ? segments : segments + 1;
  for (int i = 0; i < count; ++i) {
    float a = start_angle + sweep * float(i) / float(segments);
    points.push_back(center + Vec2{std::cos(a), std::sin(a)} * radius);
  }
  const Color colors[1] = {color};
  add_polyline(points, colors, width, aa, full ? Closed::yes : Closed::no);
}

void DrawList::add_frame(Rect2 rect, const FrameStyle& s) {
  // Written as a negated comparison so that NaN sizes are turned away along with zero and negative
  // ones.
  if (!(rect.size.x > 0.0f) || !(rect.size.y > 0.0f)) return;
  std::array<float, 4> radius = s.corner_radius;
  float max_r = 0;
  for (float& r : radius) {
    r = std::clamp(r, 0.0f, std::min(rect.size.x, rect.size.y) * 0.5f);
    max_r = std::max(max_r, r);
  }
  std::array<float, 4> bw;
  for (int i = 0; i < 4; ++i) bw[i] = std::max(0.0f, s.border_width[i]);
  // Borders that together are wider than the frame would cross: scale them down.
  float kx = bw[0] + bw[2] > rect.size.x ? rect.size.x / (bw[0] + bw[2]) : 1.0f;
  float ky = bw[1] + bw[3] > rect.size.y ? rect.size.y / (bw[1] + bw[3]) : 1.0f;
  // In a frame 40 wide, left and right borders of 30 are scaled by 40 / 60 to 20 each, so they
  // just meet.
  bw = {bw[0] * kx, bw[1] * ky, bw[2] * kx, bw[3] * ky};
  float aa = s.anti_aliased ? std::max(0.0f, s.aa_size_px) : 0.0f;
  float h = aa * 0.5f;
  // Square corners use n = 1: two points in one place per corner, so that each can carry the
  // colour of its own side. A largest radius of 10 gives n = 6 and rings of 28 points.
  int n = max_r > 0 ? std::clamp(int(std::ceil(max_r / 2.0f)) + 1, 2, 16) : 1;
  const size_t ring_size = size_t(4 * (n + 1));
  std::vector<Vec2> pts;
  auto uniform = [](float d) { return std::array<float, 4>{d, d, d, d}; };
  // Adds one ring and returns its first vertex. All rings of a frame share n, which is what lets
  // stitch join any two of them and ring_side find the side of a point.
  auto make_ring = [&](Rect2 r, const std::array<float, 4>& inset, const std::array<float, 4>& rad,
                       auto&& color_of) {
    pts.clear();
    rounded_ring(r, inset, rad, n, pts);
    uint32_t first = uint32_t(_vertices.size());
    for (size_t i = 0; i < pts.size(); ++i) push_vertex(pts[i], {}, color_of(i));
    return first;
  };
  // Fills a ring from an added vertex at the mean of its points; this suits the convex rings made
  // here.
  auto fan = [&](uint32_t ring, uint32_t color) {
    Vec2 c{0, 0};
    for (size_t i = 0; i < ring_size; ++i) c += Vec2{_vertices[ring + i].x, _vertices[ring + i].y};
    c = c / float(ring_size);
    uint32_t centre = uint32_t(_vertices.size());
    push_vertex(c, {}, color);
    for (size_t i = 0; i < ring_size; ++i)
      push_triangle(centre, ring + uint32_t(i), ring + uint32_t((i + 1) % ring_size));
  };
  // One run serves the whole frame; shadow, edge, border and fill are layered by the order of
  // their triangles.
  begin_geometry(nullptr);

  // Comes first so that the frame covers it. A shadow with neither size nor offset would lie
  // hidden behind the frame and is left out.
  if (s.shadow.a > 0.0f && (s.shadow_size_px > 0.0f || s.shadow_offset != Vec2{})) {
    Rect2 sr{rect.position + s.shadow_offset, rect.size};
    uint32_t sc = s.shadow.to_rgba8(), sclear = s.shadow.with_alpha(0).to_rgba8();
    // Even a shadow of size zero gets a soft edge as wide as the frame's own.
    float spread = std::max(s.shadow_size_px, aa);
    uint32_t core = make_ring(sr, uniform(0.0f), radius, [&](size_t) { return sc; });
    fan(core, sc);
    if (spread > 0) {
      std::array<float, 4> grown_r = radius;
      for (float& r : grown_r) r += spread;
      uint32_t outer = make_ring(sr, uniform(-spread), grown_r, [&](size_t) { return sclear; });
      stitch(core, outer, uint32_t(ring_size), Closed::yes);
    }
  }

  bool has_border = s.border.a > 0.0f && (bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0);
  bool has_fill = s.draw_center && s.bg.a > 0.0f;
  // Any shadow already pushed stays; without one, finish_geometry drops the empty run.
  if (!has_border && !has_fill) {
    finish_geometry();
    return;
  }
  uint32_t bg = s.bg.to_rgba8(), border = s.border.to_rgba8();
  // The colour at the frame's outer edge: the border where that side has one, else the fill.
  auto edge_color = [&](size_t i) {
    bool bordered = has_border && bw[ring_side(i, n)] > 0;
    return bordered ? s.border : (has_fill ? s.bg : s.border.with_alpha(0));
  };
  std::array<float, 4> outer_r = radius;
  for (float& r : outer_r) r += h;
  // The solid ring lies h inside the rectangle and the clear one h outside, so with an aa of 1 the
  // alpha fades from half a pixel within the edge to half a pixel beyond. With no smoothing, h is
  // 0 and this ring is the edge itself.
  uint32_t outer = make_ring(rect, uniform(h), radius, [&](size_t i) { return edge_color(i).to_rgba8(); });
  if (aa > 0) {
    uint32_t fringe = make_ring(rect, uniform(-h), outer_r,
                                [&](size_t i) { return edge_color(i).with_alpha(0).to_rgba8(); });
    stitch(outer, fringe, uint32_t(ring_size), Closed::yes);
  }
  if (!has_border) {
    // With no border, edge_color has already given this ring the fill colour.
    fan(outer, bg);
    finish_geometry();
    return;
  }
  // Follows the rule of edge_color, so on a side without a border both rings have one colour and
  // no border tint shows there.
  auto inner_color = [&](size_t i) {
    bool bordered = bw[ring_side(i, n)] > 0;
    return bordered ? border : (has_fill ? bg : s.border.with_alpha(0).to_rgba8());
  };
  if (has_fill) {
    // At least h, or the inner ring would lie outside the outer one on sides with a thin border or
    // none.
    std::array<float, 4> inset{std::max(bw[0], h), std::max(bw[1], h), std::max(bw[2], h),
                               std::max(bw[3], h)};
    uint32_t inner = make_ring(rect, inset, radius, inner_color);
    stitch(outer, inner, uint32_t(ring_size), Closed::yes);
    // The fill meets the border on a shared ring; a second ring in the fill colour keeps the
    // border's colour from bleeding into it.
    uint32_t fill = make_ring(rect, inset, radius, [&](size_t) { return bg; });
    fan(fill, bg);
  } else {
    std::array<float, 4> in_full, in_clear;
    for (int i = 0; i < 4; ++i) {
      // With nothing to fill, the border's inner edge fades too: a border of 4 with h = 0.5 is
      // solid up to 3.5 and clear at 4.5. On a side without a border both insets equal h, so its
      // strips have no width.
      in_full[i] = bw[i] > 0 ? std::max(h, bw[i] - h) : h;
      in_clear[i] = bw[i] > 0 ? bw[i] + h : h;
    }
    uint32_t inner = make_ring(rect, in_full, radius, inner_color);
    stitch(outer, inner, uint32_t(ring_size), Closed::yes);
    if (aa > 0) {
      uint32_t clear_ring =
          make_ring(rect, in_clear, radius, [&](size_t) { return s.border.with_alpha(0).to_rgba8(); });
      stitch(inner, clear_ring, uint32_t(ring_size), Closed::yes);
    }
  }
  finish_geometry();
}

// All glyphs share one page and so one run; each glyph's colour is multiplied by the run's. Having
// at least one glyph guarantees triangles, so finish_geometry is not needed.
void DrawList::add_text_run(const std::shared_ptr<Texture>& page, std::span<const TextRunQuad> glyphs,
                            Color color) {
  if (glyphs.empty()) return;
  begin_geometry(page);
  for (const TextRunQuad& g : glyphs) {
    uint32_t v = uint32_t(_vertices.size());
    uint32_t c = (g.color * color).to_rgba8();
    Vec2 p0 = g.rect.position, p1 = g.rect.end(), t0 = g.uv.position, t1 = g.uv.end();
    push_vertex(p0, t0, c);
    push_vertex({p1.x, p0.y}, {t1.x, t0.y}, c);
    push_vertex(p1, t1, c);
    push_vertex({p0.x, p1.y}, {t0.x, t1.y}, c);
    push_triangle(v, v + 1, v + 2);
    push_triangle(v, v + 2, v + 3);
  }
}

// The command becomes the last one, so the next geometry starts a new run even with the same
// texture; pop_clip and set_material work likewise.
void DrawList::push_clip(Rect2 rect) {
  Command c;
  c.kind = Kind::push_clip;
  _single = false;
  c.clip = rect;
  _commands.push_back(std::move(c));
}

void DrawList::pop_clip() {
  Command c;
  c.kind = Kind::pop_clip;
  _single = false;
  _commands.push_back(std::move(c));
}

void DrawList::set_material(const std::shared_ptr<Material>& material) {
  Command c;
  c.kind = Kind::set_material;
  _single = false;
  c.material = material;
  _commands.push_back(std::move(c));
}

}  // namespace engine
