#pragma once
// What one item draws, recorded once and replayed every frame until it changes: geometry
// already cut into triangles in the item's own coordinates, with the texture, material and
// clip state each run of triangles needs. The batcher transforms and merges these runs.
// A value owned by its item; it keeps the textures and materials it names alive.

#include "engine/render/color.h"
#include "engine/render/frame_style.h"
#include "engine/render/geometry.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

struct Vertex {
  float x, y;
  float u, v;
  uint32_t color;  // RGBA8, straight alpha
};

// One glyph of a text run: where it goes (pixels) and which part of the page (0 to 1) it shows.
struct TextRunQuad {
  Rect2 rect;
  Rect2 uv;
  Color color = Color::white();
};

enum class Antialias { off, on };
enum class Closed { no, yes };

class DrawList {
 public:
  enum class Kind : uint8_t { geometry, push_clip, pop_clip, set_material };
  struct Command {
    Kind kind = Kind::geometry;
    std::shared_ptr<Texture> texture;    // geometry: null means plain colour
    std::shared_ptr<Material> material;  // set_material: null returns to the item's own
    Rect2 clip;                          // push_clip, in the item's coordinates
    uint32_t first_vertex = 0, vertex_count = 0;
    uint32_t first_index = 0, index_count = 0;
  };

  // A list that holds exactly one rectangle (add_rect or add_texture_rect alone), kept also in
  // this compact form so that the batcher reads it without touching the arrays.
  struct Quad {
    Rect2 rect;
    Rect2 uv;
    uint32_t color = 0;
    Texture* texture = nullptr;
  };

  void clear();
  bool empty() const { return _commands.empty(); }
  // The list's one rectangle, or null when it holds anything else.
  const Quad* single_quad() const { return _single ? &_quad : nullptr; }
  // The box around every vertex recorded (clips not applied); empty when there are none.
  Rect2 bounds() const;

  void add_rect(Rect2 rect, Color color);
  // `src` in texture pixels; an empty src means the whole texture.
  void add_texture_rect(const std::shared_ptr<Texture>& texture, Rect2 dst, Color modulate = Color::white(),
                        Rect2 src = {});
  void add_region(const AtlasRegion& region, Rect2 dst, Color modulate = Color::white());
  // Any four-cornered quad (turned, sheared), corners in order around it, with one UV each.
  void add_quad(const std::shared_ptr<Texture>& texture, std::span<const Vec2, 4> points,
                std::span<const Vec2, 4> uvs, Color modulate = Color::white());
  // Convex or concave simple polygon. `colors` holds one colour or one per point; `uvs` none
  // or one per point. Degenerate or self-crossing outlines may draw partly. Anti-aliasing adds
  // a one-pixel fringe that fades out across the outline.
  void add_polygon(std::span<const Vec2> points, std::span<const Color> colors,
                   std::span<const Vec2> uvs = {}, const std::shared_ptr<Texture>& texture = nullptr,
                   Antialias aa = Antialias::off);
  // An indexed triangle list (a mesh refilled every frame): `uvs` none or one per point, one
  // colour for every vertex. Indices that name no point are skipped with their triangle.
  void add_triangles(std::span<const Vec2> points, std::span<const Vec2> uvs, Color color,
                     std::span<const uint32_t> indices, const std::shared_ptr<Texture>& texture = nullptr);
  // `colors` holds one colour or one per point.
  void add_polyline(std::span<const Vec2> points, std::span<const Color> colors, float width,
                    Antialias aa = Antialias::off, Closed closed = Closed::no);
  void add_circle(Vec2 center, float radius, Color color, Antialias aa = Antialias::on);
  // Angles in radians, clockwise on screen from +x; `segments` 0 picks a count from the radius.
  void add_arc(Vec2 center, float radius, float start_angle, float end_angle, Color color, float width,
               Antialias aa = Antialias::on, int segments = 0);
  void add_frame(Rect2 rect, const FrameStyle& style);
  // Glyph quads from one atlas page, tinted by `color`.
  void add_text_run(const std::shared_ptr<Texture>& page, std::span<const TextRunQuad> glyphs,
                    Color color = Color::white());
  void push_clip(Rect2 rect);
  void pop_clip();
  void set_material(const std::shared_ptr<Material>& material);

  const std::vector<Vertex>& vertices() const { return _vertices; }
  const std::vector<uint32_t>& indices() const { return _indices; }
  const std::vector<Command>& commands() const { return _commands; }

 private:
  // Starts (or continues) a geometry run with this texture; returns the first new vertex.
  uint32_t begin_geometry(const std::shared_ptr<Texture>& texture);
  void push_vertex(Vec2 p, Vec2 uv, uint32_t color);
  void push_triangle(uint32_t a, uint32_t b, uint32_t c);
  void finish_geometry();
  // Joins two point rings of equal length with a band of triangles.
  void stitch(uint32_t ring_a, uint32_t ring_b, uint32_t count, Closed closed);

  Quad _quad;
  bool _single = false;
  std::vector<Vertex> _vertices;
  std::vector<uint32_t> _indices;
  std::vector<Command> _commands;
};

}  // namespace engine
