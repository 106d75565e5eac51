#pragma once
// Small value types for 2D drawing: points, rectangles and affine transforms.
// Plain values: copy them freely; nothing here owns anything.

#include <algorithm>
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float k) const { return {x * k, y * k}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2 operator/(float k) const { return {x / k, y / k}; }
  constexpr Vec2 operator/(Vec2 o) const { return {x / o.x, y / o.y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Vec2& operator*=(float k) {
    x *= k;
    y *= k;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;

  constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
  constexpr float cross(Vec2 o) const { return x * o.y - y * o.x; }
  float length() const { return std::sqrt(x * x + y * y); }
  Vec2 normalized() const {
    float l = length();
    return l > 0.0f ? Vec2{x / l, y / l} : Vec2{};
  }
  // Turned a quarter to the left in a y-down frame (clockwise on screen).
  constexpr Vec2 perpendicular() const { return {-y, x}; }
};

struct Rect2 {
  Vec2 position;
  Vec2 size;

  constexpr Rect2() = default;
  constexpr Rect2(Vec2 p, Vec2 s) : position(p), size(s) {}
  constexpr Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

  constexpr Vec2 end() const { return position + size; }
  constexpr bool has_point(Vec2 p) const {
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
  }
  constexpr bool operator==(const Rect2&) const = default;
  Rect2 intersection(const Rect2& o) const {
    float x0 = std::max(position.x, o.position.x), y0 = std::max(position.y, o.position.y);
    float x1 = std::min(end().x, o.end().x), y1 = std::min(end().y, o.end().y);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  Rect2 grown(float by) const { return {position.x - by, position.y - by, size.x + 2 * by, size.y + 2 * by}; }
};

struct Rect2i {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  constexpr bool empty() const { return w <= 0 || h <= 0; }
  constexpr bool operator==(const Rect2i&) const = default;
};

// Affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty (columns are the axes).
struct Transform2D {
  float a = 1.0f, b = 0.0f;  // x axis
  float c = 0.0f, d = 1.0f;  // y axis
  float tx = 0.0f, ty = 0.0f;

  static Transform2D translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Transform2D scaling(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  // Scale, then a horizontal shear (x += tan(skew) * y), then rotation, then translation.
  static Transform2D from_parts(Vec2 position, float rotation, Vec2 scale, float skew = 0.0f) {
    float cr = std::cos(rotation), sr = std::sin(rotation);
    float t = skew != 0.0f ? std::tan(skew) : 0.0f;
    // R * K * S with K = [[1, t], [0, 1]].
    Transform2D m;
    m.a = cr * scale.x;
    m.b = sr * scale.x;
    m.c = (cr * t - sr) * scale.y;
    m.d = (sr * t + cr) * scale.y;
    m.tx = position.x;
    m.ty = position.y;
    return m;
  }

  constexpr Vec2 xform(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  constexpr Vec2 basis_xform(Vec2 p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
  constexpr Vec2 origin() const { return {tx, ty}; }
  // The axis-aligned box around a local rectangle once it is transformed.
  Rect2 xform_bounds(Rect2 r) const {
    Vec2 p[4] = {xform(r.position), xform({r.end().x, r.position.y}), xform(r.end()),
                 xform({r.position.x, r.end().y})};
    Vec2 lo = p[0], hi = p[0];
    for (const Vec2& q : p) {
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    return {lo, hi - lo};
  }

  // this * o: applies o first.
  constexpr Transform2D operator*(const Transform2D& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Transform2D inverse() const {
    float det = a * d - b * c;
    if (det == 0.0f) return {};
    float id = 1.0f / det;
    Transform2D r{d * id, -b * id, -c * id, a * id, 0, 0};
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
  }
  constexpr bool operator==(const Transform2D&) const = default;
};

}  // namespace engine
