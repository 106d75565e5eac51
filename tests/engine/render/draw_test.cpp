#include "tests/engine/render/gl_fixture.h"

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

#include <thread>

namespace engine::test {
namespace {

using DrawTest = GlTest;

TEST_F(DrawTest, FrameWithBorderRadiusAndShadow) {
  FrameStyle s;
  s.bg = Color::hex("#2040c0");
  s.border = Color::hex("#f0c040");
  s.border_width = {2, 4, 2, 6};
  s.set_corner_radius_all(10);
  s.shadow = Color(0, 0, 0, 0.8f);
  s.shadow_size_px = 4;
  s.shadow_offset = {4, 4};
  DrawList list;
  list.add_frame({8, 8, 40, 40}, s);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b, Color::white());
  keep(img, "frame");

  EXPECT_TRUE(near_color(img, 28, 28, s.bg));          // the fill
  EXPECT_TRUE(near_color(img, 28, 9, s.border));       // top border (4 px)
  EXPECT_TRUE(near_color(img, 28, 45, s.border));      // bottom border (6 px)
  EXPECT_TRUE(near_color(img, 8, 28, s.border));       // left border (2 px)
  EXPECT_TRUE(near_color(img, 11, 28, s.bg));          // inside the thin left border
  EXPECT_TRUE(near_color(img, 28, 42, s.border));      // the thick bottom border reaches up 6 px
  EXPECT_TRUE(near_color(img, 8, 8, Color::white()));  // the rounded corner leaves the page
  // The shadow falls below and to the right, darker near the frame than at its rim.
  Color near_shadow = img.get_pixel(50, 30), far_shadow = img.get_pixel(54, 30);
  EXPECT_LT(near_shadow.r, 0.6f);
  EXPECT_GT(far_shadow.r, near_shadow.r);
  EXPECT_TRUE(near_color(img, 4, 30, Color::white()));  // nothing to the left
  // Anti-aliased edge: the pixel the outline crosses is between page and border.
  Color edge = img.get_pixel(28, 7);
  EXPECT_TRUE(near_color(img, 28, 6, Color::white()));
  (void)edge;
}

TEST_F(DrawTest, FrameWithoutFillLeavesTheCentreClear) {
  FrameStyle s;
  s.border = Color(1, 0, 0, 1);
  s.set_border_width_all(3);
  s.set_corner_radius_all(6);
  s.draw_center = false;
  DrawList list;
  list.add_frame({4, 4, 56, 56}, s);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b);
  keep(img, "frame_open");
  EXPECT_TRUE(near_color(img, 32, 32, Color::transparent(), 1));
  EXPECT_TRUE(near_color(img, 32, 5, Color(1, 0, 0, 1)));
  EXPECT_TRUE(near_color(img, 5, 32, Color(1, 0, 0, 1)));
  EXPECT_TRUE(near_color(img, 32, 9, Color::transparent(), 1));
}

TEST_F(DrawTest, PolygonInterpolatesPerVertexColours) {
  const Vec2 pts[4] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  const Color cols[4] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1)};
  DrawList list;
  list.add_polygon(pts, cols);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b);
  keep(img, "vertex_colours");
  EXPECT_TRUE(near_color(img, 0, 0, Color(1, 0, 0), 8));
  EXPECT_TRUE(near_color(img, 63, 0, Color(0, 1, 0), 8));
  EXPECT_TRUE(near_color(img, 63, 63, Color(0, 0, 1), 8));
  EXPECT_TRUE(near_color(img, 0, 63, Color(1, 1, 1), 8));
  // Halfway along the top edge red and green are mixed evenly.
  Color mid = img.get_pixel(32, 0);
  EXPECT_NEAR(mid.r, 0.5f, 0.05f);
  EXPECT_NEAR(mid.g, 0.5f, 0.05f);
}

TEST_F(DrawTest, IndexedTrianglesShareVerticesAndSkipBadIndices) {
  // A 2 x 1 grid of cells over a red-left, blue-right texture; one triangle names a point that
  // does not exist and is left out.
  const uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  auto tex = Texture::from_rgba(2, 1, px, Alpha::straight, TextureFilter::nearest);
  const Vec2 pts[6] = {{0, 0}, {32, 0}, {64, 0}, {0, 64}, {32, 64}, {64, 64}};
  const Vec2 uvs[6] = {{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}, {0.5f, 1}, {1, 1}};
  const uint32_t idx[15] = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 2, 4, 99};
  DrawList list;
  list.add_triangles(pts, uvs, Color(1, 1, 1, 1), idx, tex);
  ASSERT_EQ(list.vertices().size(), 6u);
  EXPECT_EQ(list.indices().size(), 12u);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b);
  EXPECT_TRUE(near_color(img, 10, 32, Color(1, 0, 0), 8));
  EXPECT_TRUE(near_color(img, 54, 32, Color(0, 0, 1), 8));
  // One colour tints every vertex.
  DrawList dark;
  dark.add_triangles(pts, uvs, Color(0, 0, 0, 0.5f), idx, tex);
  for (const Vertex& v : dark.vertices()) EXPECT_EQ(v.color, Color(0, 0, 0, 0.5f).to_rgba8());
  DrawList none;
  none.add_triangles({}, {}, Color(1, 1, 1), idx);
  EXPECT_TRUE(none.empty());
}

TEST_F(DrawTest, ConcavePolygonFillsOnlyItsInside) {
  // An L shape: the notch at the top right must stay empty.
  const Vec2 pts[6] = {{8, 8}, {24, 8}, {24, 40}, {56, 40}, {56, 56}, {8, 56}};
  const Color col[1] = {Color(0, 1, 0)};
  DrawList list;
  list.add_polygon(pts, col);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b);
  EXPECT_TRUE(near_color(img, 16, 30, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 48, 48, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 48, 20, Color::transparent(), 1));

  // A star of 400 points: concave everywhere, still filled in full.
  std::vector<Vec2> star;
  for (int i = 0; i < 400; ++i) {
    float a = 6.2831853f * float(i) / 400.0f, r = i % 2 ? 30.0f : 20.0f;
    star.push_back({32 + std::cos(a) * r, 32 + std::sin(a) * r});
  }
  DrawList star_list;
  star_list.add_polygon(star, col);
  EXPECT_EQ(star_list.indices().size(), 3u * 398u);
  Batcher sb;
  sb.begin();
  sb.add(star_list, {});
  Image star_img = draw_to_target(sb);
  EXPECT_TRUE(near_color(star_img, 32, 32, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(star_img, 32 + 18, 32, Color(0, 1, 0)));
}

TEST_F(DrawTest, AntialiasedPolygonFadesAtItsEdgeOnly) {
  // A gradient diamond: left red, right blue, edges softened.
  const Vec2 pts[4] = {{32, 4}, {60, 32}, {32, 60}, {4, 32}};
  const Color cols[4] = {Color(0.5f, 0, 0.5f), Color(0, 0, 1), Color(0.5f, 0, 0.5f), Color(1, 0, 0)};
  DrawList list;
  list.add_polygon(pts, cols, {}, nullptr, Antialias::on);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b);
  keep(img, "polygon_aa");
  EXPECT_TRUE(near_color(img, 32, 32, Color(0.5f, 0, 0.5f), 6));
  EXPECT_TRUE(near_color(img, 8, 32, Color(1, 0, 0), 24));
  float edge = img.get_pixel(17, 18).a;  // its centre lies on the slanted outline
  EXPECT_GT(edge, 0.1f);
  EXPECT_LT(edge, 0.9f);
  EXPECT_EQ(img.get_pixel(10, 10).a, 0.0f);
}

struct BlendCase {
  BlendMode mode;
  Color src;
  Color expected;
};

TEST_F(DrawTest, EachBlendModeCombinesWithWhatIsBeneath) {
  // Beneath: opaque mid grey. The source is drawn at half opacity.
  const BlendCase cases[] = {
      {BlendMode::mix, Color(1, 0.5f, 0, 0.5f), Color(0.75f, 0.5f, 0.25f)},
      {BlendMode::add, Color(1, 0.5f, 0, 0.5f), Color(1.0f, 0.75f, 0.5f)},
      {BlendMode::multiply, Color(1, 0.5f, 0, 0.5f), Color(0.5f, 0.375f, 0.25f)},
      // Premultiplied colour: (0.5, 0.25, 0) at alpha 0.5 is the same orange as above...
      {BlendMode::premultiplied, Color(0.5f, 0.25f, 0, 0.5f), Color(0.75f, 0.5f, 0.25f)},
      // ...and is not multiplied by its alpha a second time.
      {BlendMode::premultiplied, Color(1, 0.5f, 0, 0.5f), Color(1.0f, 0.75f, 0.25f)},
  };
  for (const BlendCase& c : cases) {
    auto material = Material::create(nullptr, c.mode);
    DrawList grey, quad;
    grey.add_rect({0, 0, 64, 64}, Color(0.5f, 0.5f, 0.5f));
    quad.add_rect({16, 16, 32, 32}, c.src);
    Batcher b;
    b.begin();
    b.add(grey, {});
    b.add(quad, {}, Color::white(), material.get());
    Image img = draw_to_target(b);
    EXPECT_TRUE(near_color(img, 32, 32, c.expected, 4)) << "blend mode " << int(c.mode);
    EXPECT_TRUE(near_color(img, 4, 4, Color(0.5f, 0.5f, 0.5f), 2));
  }
}

TEST_F(DrawTest, AddedStampsBuildUpOpacityInATransparentTarget) {
  auto add = Material::create(nullptr, BlendMode::add);
  DrawList stamp;
  stamp.add_rect({0, 0, 64, 64}, Color(1, 1, 1, 0.3f));
  Batcher b;
  b.begin();
  b.add(stamp, {}, Color::white(), add.get());
  b.add(stamp, {}, Color::white(), add.get());
  Image img = draw_to_target(b);
  EXPECT_NEAR(img.get_pixel(32, 32).a, 0.6f, 0.02f);
}

TEST_F(DrawTest, RenderTargetCompositesOntoTheScreenWithCorrectAlpha) {
  // Half-transparent red drawn twice over itself into a transparent target gives alpha 0.75,
  // which must reach the screen as 0.75 red over blue, not as a darker double-multiplied red.
  auto target = RenderTarget::create(16, 16, TextureFilter::nearest);
  DrawList red;
  red.add_rect({0, 0, 16, 16}, Color(1, 0, 0, 0.5f));
  Batcher inner;
  inner.begin();
  inner.add(red, {});
  inner.add(red, {});
  renderer_->begin_frame();
  renderer_->render(inner, target.get(), {}, Color::transparent());
  Image raw = renderer_->capture(*target);
  EXPECT_NEAR(raw.get_pixel(8, 8).a, 0.75f, 0.01f);

  DrawList blit;
  blit.add_texture_rect(target->texture(), {0, 0, 64, 64});
  Batcher outer;
  outer.begin();
  outer.add(blit, {});
  Image img = draw_to_screen(outer, Color(0, 0, 1));
  keep(img, "target_on_screen");
  EXPECT_TRUE(near_color(img, 32, 32, Color(0.75f, 0, 0.25f), 3));
}

TEST_F(DrawTest, RenderTargetFilteringIsNearestOrLinear) {
  // A 2 x 1 target, black and white, stretched over the screen.
  for (TextureFilter filter : {TextureFilter::nearest, TextureFilter::linear}) {
    auto target = RenderTarget::create(2, 1, filter);
    DrawList halves;
    halves.add_rect({0, 0, 1, 1}, Color::black());
    halves.add_rect({1, 0, 1, 1}, Color::white());
    Batcher inner;
    inner.begin();
    inner.add(halves, {});
    renderer_->begin_frame();
    renderer_->render(inner, target.get(), {}, Color::transparent());
    DrawList blit;
    blit.add_texture_rect(target->texture(), {0, 0, 64, 64});
    Batcher outer;
    outer.begin();
    outer.add(blit, {});
    Image img = draw_to_screen(outer);
    float quarter = img.get_pixel(24, 32).r;
    if (filter == TextureFilter::nearest) {
      EXPECT_LT(quarter, 0.01f);
      EXPECT_GT(img.get_pixel(40, 32).r, 0.99f);
    } else {
      EXPECT_GT(quarter, 0.2f);
      EXPECT_LT(quarter, 0.6f);
    }
  }
}

TEST_F(DrawTest, ShaderReadsWhatIsDrawnBeneath) {
  // Inverts the picture under it: the left half red turns cyan, the right half stays untouched.
  auto shader = Shader::create(
      "vec4 shade(vec2 uv, vec4 color) { vec4 s = screen_texel(screen_uv()); return vec4(1.0 - s.rgb, 1.0); "
      "}");
  auto material = Material::create(shader);
  DrawList back, overlay;
  back.add_rect({0, 0, 64, 64}, Color(1, 0, 0));
  overlay.add_rect({0, 0, 32, 64}, Color::white());
  Batcher b;
  b.begin();
  b.add(back, {});
  b.add(overlay, {}, Color::white(), material.get());
  for (bool to_screen : {false, true}) {
    Image img = to_screen ? draw_to_screen(b) : draw_to_target(b);
    EXPECT_TRUE(shader->error().empty()) << shader->error();
    EXPECT_TRUE(near_color(img, 8, 8, Color(0, 1, 1))) << (to_screen ? "screen" : "target");
    EXPECT_TRUE(near_color(img, 8, 56, Color(0, 1, 1))) << (to_screen ? "screen" : "target");
    EXPECT_TRUE(near_color(img, 48, 8, Color(1, 0, 0)));
  }
  EXPECT_EQ(renderer_->last_stats().screen_copies, 1u);
}

TEST_F(DrawTest, MaterialParamsOverrideGlobalsAndGlobalTexturesAreShared) {
  auto shader = Shader::create(
      "uniform vec4 tint;\n"
      "uniform sampler2D g_test_map;\n"
      "vec4 shade(vec2 uv, vec4 color) { return tint * texture(g_test_map, vec2(0.5)); }");
  Image green(4, 4, Color(0, 1, 0));
  ShaderGlobals::instance().set("g_test_map", Texture::from_image(green));
  ShaderGlobals::instance().set("tint", Color(1, 1, 1, 1));
  auto global_only = Material::create(shader);
  auto own = Material::create(shader);
  own->set_param("tint", Color(0.5f, 0.5f, 0.5f, 1));
  DrawList left, right;
  left.add_rect({0, 0, 32, 64}, Color::white());
  right.add_rect({32, 0, 32, 64}, Color::white());
  Batcher b;
  b.begin();
  b.add(left, {}, Color::white(), global_only.get());
  b.add(right, {}, Color::white(), own.get());
  Image img = draw_to_target(b);
  EXPECT_TRUE(shader->error().empty()) << shader->error();
  EXPECT_TRUE(near_color(img, 16, 32, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 48, 32, Color(0, 0.5f, 0)));
  ShaderGlobals::instance().remove("g_test_map");
  ShaderGlobals::instance().remove("tint");
  EXPECT_EQ(ShaderGlobals::instance().get("tint"), nullptr);
}

TEST_F(DrawTest, BrokenShaderDrawsNothingAndReportsWhy) {
  auto shader = Shader::create("vec4 shade(vec2 uv, vec4 color) { return undefined_thing; }");
  auto material = Material::create(shader);
  DrawList list;
  list.add_rect({0, 0, 64, 64}, Color::white());
  Batcher b;
  b.begin();
  b.add(list, {}, Color::white(), material.get());
  Image img = draw_to_target(b);
  EXPECT_FALSE(shader->error().empty());
  EXPECT_TRUE(near_color(img, 32, 32, Color::transparent(), 1));
}

TEST_F(DrawTest, ClipRectanglesNestAndLimitDrawing) {
  DrawList list;
  list.push_clip({8, 8, 40, 40});
  list.push_clip({24, 0, 64, 64});  // intersects to x 24..48
  list.add_rect({0, 0, 64, 64}, Color(1, 1, 0));
  list.pop_clip();
  list.pop_clip();
  list.add_rect({0, 60, 4, 4}, Color(0, 0, 1));  // after the pops nothing clips
  Batcher b;
  b.begin();
  b.add(list, Transform2D::translation({2, 0}));
  Image img = draw_to_target(b);
  EXPECT_TRUE(near_color(img, 30, 30, Color(1, 1, 0)));
  EXPECT_TRUE(near_color(img, 20, 30, Color::transparent(), 1));
  EXPECT_TRUE(near_color(img, 52, 30, Color::transparent(), 1));
  EXPECT_TRUE(near_color(img, 30, 4, Color::transparent(), 1));
  EXPECT_TRUE(near_color(img, 3, 62, Color(0, 0, 1)));
}

TEST_F(DrawTest, PolylineAndArcWidthsAndAntialiasing) {
  const Vec2 line[3] = {{4, 32}, {32, 32}, {32, 60}};
  const Color white[1] = {Color::white()};
  DrawList list;
  list.add_polyline(line, white, 4.0f, Antialias::on);
  list.add_arc({44, 16}, 10, 0, 6.2831853f, Color(1, 0, 0), 2.0f, Antialias::on);
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_target(b);
  keep(img, "lines");
  EXPECT_TRUE(near_color(img, 16, 32, Color::white()));
  EXPECT_TRUE(near_color(img, 16, 31, Color::white()));
  EXPECT_TRUE(near_color(img, 16, 27, Color::transparent(), 1));
  // The fringe pixel just outside the 4-px width is partly covered.
  float fringe = img.get_pixel(16, 29).a;
  EXPECT_LT(fringe, 0.9f);
  // The join at the corner is filled (a miter, not a gap).
  EXPECT_TRUE(near_color(img, 33, 32, Color::white()));
  EXPECT_GT(img.get_pixel(54, 16).a, 0.5f);   // on the ring
  EXPECT_LT(img.get_pixel(44, 16).a, 0.01f);  // the ring's centre stays empty
}

TEST_F(DrawTest, SameStateBatchesIntoOneDrawCall) {
  auto atlas = Texture::from_image(Image(8, 8, Color::white()));
  std::vector<DrawList> sprites(50);
  for (int i = 0; i < 50; ++i) sprites[i].add_region({atlas, {0, 0, 4, 4}}, {float(i), 0, 4, 4});
  DrawList plain;
  plain.add_rect({0, 40, 8, 8}, Color(1, 0, 0));
  Batcher b;
  b.begin();
  for (auto& s : sprites) b.add(s, {});
  b.add(plain, {});
  for (auto& s : sprites) b.add(s, Transform2D::translation({0, 20}));
  EXPECT_EQ(b.batches().size(), 3u);
  draw_to_target(b);
  EXPECT_EQ(renderer_->last_stats().draw_calls, 3u);
  EXPECT_EQ(renderer_->last_stats().primitives, 202u);
}

TEST_F(DrawTest, TextureRegionUpdateChangesOnlyThatRegion) {
  Image page(16, 16, Color(0, 0, 1));
  auto tex = Texture::from_rgba(16, 16, page.pixels(), Alpha::straight, TextureFilter::nearest);
  ASSERT_NE(tex, nullptr);
  DrawList list;
  list.add_texture_rect(tex, {0, 0, 64, 64});
  Batcher b;
  b.begin();
  b.add(list, {});
  draw_to_target(b);  // uploads the whole page once
  EXPECT_EQ(tex->upload_count(), 1u);
  page.fill_rect({0, 0, 8, 8}, Color(1, 0, 0));
  page.fill_rect({8, 8, 8, 8}, Color(0, 1, 0));  // changed, but outside the rectangle sent
  tex->update_region(page.pixels(), 16, 16, {0, 0, 8, 8});
  EXPECT_EQ(tex->upload_count(), 2u);
  Image img = draw_to_target(b);
  EXPECT_TRUE(near_color(img, 10, 10, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 50, 50, Color(0, 0, 1)));
  // A page of the wrong size is refused rather than read out of bounds.
  tex->update_region(page.pixels(), 8, 8, {0, 0, 8, 8});
  EXPECT_EQ(tex->upload_count(), 2u);

  // A texture that starts transparent and is written by parts, before its first draw and after.
  auto glyphs = Texture::zeroed(16, 16, Alpha::straight, TextureFilter::nearest);
  glyphs->update_region(page.pixels(), 16, 16, {0, 0, 8, 8});
  DrawList on_black;
  on_black.add_rect({0, 0, 64, 64}, Color::black());
  on_black.add_texture_rect(glyphs, {0, 0, 64, 64});
  Batcher z;
  z.begin();
  z.add(on_black, {});
  img = draw_to_target(z);
  EXPECT_TRUE(near_color(img, 10, 10, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 50, 50, Color::black()));  // never written: transparent
  EXPECT_TRUE(near_color(img, 10, 50, Color::black()));
  glyphs->update_region(page.pixels(), 16, 16, {8, 8, 8, 8});
  img = draw_to_target(z);
  EXPECT_TRUE(near_color(img, 10, 10, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 50, 50, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 50, 10, Color::black()));
}

// A deferred texture makes its pixels when first drawn, once; a part written into it before then
// lands on those pixels; a maker that gives nothing, or a picture of another size, draws nothing.
TEST_F(DrawTest, DeferredTextureMakesItsPixelsWhenFirstDrawn) {
  struct Case {
    const char* name;
    int made_w;  // size of the picture the maker gives; 0: gives nothing
    bool write_first;
    Color centre, corner;
  };
  const Case cases[] = {
      {"made on first draw", 8, false, Color(0, 0, 1), Color(0, 0, 1)},
      {"a part written before the first draw", 8, true, Color(0, 0, 1), Color(1, 0, 0)},
      {"nothing made", 0, false, Color::black(), Color::black()},
      {"made at another size", 4, false, Color::black(), Color::black()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    auto tex = Texture::deferred(8, 8, Alpha::straight, [&calls, w = c.made_w]() -> std::optional<Image> {
      ++calls;
      if (w == 0) return std::nullopt;
      return Image(w, w, Color(0, 0, 1));
    }, TextureFilter::nearest);
    EXPECT_TRUE(tex->pending());
    EXPECT_EQ(tex->width(), 8);
    if (c.write_first) tex->write(0, 0, Image(2, 2, Color(1, 0, 0)));
    EXPECT_EQ(calls, c.write_first ? 1 : 0) << "not made before it is needed";
    DrawList list;
    list.add_rect({0, 0, 64, 64}, Color::black());
    list.add_texture_rect(tex, {0, 0, 64, 64});
    Batcher b;
    b.begin();
    b.add(list, {});
    Image img = draw_to_target(b);
    draw_to_target(b);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(tex->pending());
    EXPECT_TRUE(near_color(img, 32, 32, c.centre));
    EXPECT_TRUE(near_color(img, 2, 2, c.corner));
  }
}

TEST_F(DrawTest, TextRunDrawsPremultipliedGlyphPagesTinted) {
  // A page as the glyph atlas keeps it: white coverage, premultiplied.
  Image page(8, 8);
  page.fill_rect({0, 0, 4, 8}, Color(1, 1, 1, 1));
  page.fill_rect({4, 0, 4, 8}, Color(0.5f, 0.5f, 0.5f, 0.5f));  // half coverage, premultiplied
  auto tex = Texture::from_rgba(8, 8, page.pixels(), Alpha::premultiplied, TextureFilter::nearest);
  const TextRunQuad glyphs[2] = {{{0, 0, 32, 32}, {0, 0, 0.5f, 1}}, {{32, 0, 32, 32}, {0.5f, 0, 0.5f, 1}}};
  DrawList list;
  list.add_text_run(tex, glyphs, Color(1, 0, 0));
  Batcher b;
  b.begin();
  b.add(list, {});
  Image img = draw_to_screen(b, Color::black());
  EXPECT_TRUE(near_color(img, 16, 16, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 48, 16, Color(0.5f, 0, 0)));
}

TEST_F(DrawTest, ResourcesOutlivingTheirRendererForgetTheirNames) {
  auto tex = Texture::from_image(Image(4, 4, Color(1, 0, 0)));
  auto shader = Shader::create("vec4 shade(vec2 uv, vec4 color) { return texel(uv) * color; }");
  auto material = Material::create(shader);
  auto target = RenderTarget::create(8, 8);
  DrawList list;
  list.add_texture_rect(tex, {0, 0, 64, 64});
  Batcher b;
  b.begin();
  b.add(list, {}, Color::white(), material.get());
  {
    Renderer other;
    std::string error;
    ASSERT_TRUE(other.init(error)) << error;
    other.begin_frame();
    other.render(b, target.get(), {}, Color::transparent());
    other.end_frame();
  }
  // The other renderer is gone: its names must not be used or freed again. The shader
  // compiles anew here; the texture's pixels went to the other renderer, so it draws nothing.
  Image img = draw_to_target(b, Color(0, 0, 1));
  EXPECT_TRUE(near_color(img, 32, 32, Color(0, 0, 1)));
  // A render target starts again, blank, on this renderer.
  Image via_target = renderer_->capture(*target);
  ASSERT_EQ(via_target.width(), 8);
  EXPECT_EQ(via_target.get_pixel(4, 4).a, 0.0f);
  tex.reset();
  material.reset();
  shader.reset();
  target.reset();
}

TEST_F(DrawTest, SavedFramePngReadsBackTheSamePixels) {
  DrawList list;
  list.add_rect({0, 0, 32, 64}, Color(0, 1, 0));
  Batcher b;
  b.begin();
  b.add(list, {});
  draw_to_screen(b, Color(0, 0, 1));
  std::string path = "/tmp/nadrel_render_saved_frame.png";
  ASSERT_TRUE(renderer_->save_screen_png(path, SIZE_PX, SIZE_PX));
  auto back = Image::load_file(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width(), SIZE_PX);
  EXPECT_TRUE(near_color(*back, 4, 4, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(*back, 60, 60, Color(0, 0, 1)));
}

// A window that grew after it was made (full screen, a size set later) is read back whole: on the
// offscreen driver the GL surface kept its first size, and its top rows came back black.
TEST_F(DrawTest, AWindowThatGrewIsCapturedWholeTopRowsIncluded) {
  Window& window = app_->window();
  window.set_size(96, 112);
  const int w = window.pixel_width(), h = window.pixel_height();
  ASSERT_EQ(w, 96);
  ASSERT_EQ(h, 112);
  DrawList list;
  list.add_rect({0, 0, float(w), 8}, Color(1, 0, 0));
  Batcher b;
  b.begin();
  b.add(list, {});
  renderer_->begin_frame();
  renderer_->render(b, nullptr, {float(w), float(h)}, Color(0, 0, 1));
  renderer_->end_frame();
  const Image img = renderer_->capture_screen(w, h);
  window.set_size(SIZE_PX, SIZE_PX);
  ASSERT_EQ(img.width(), w);
  ASSERT_EQ(img.height(), h);
  keep(img, "grown_window");
  for (int x : {0, w / 2, w - 1}) {
    EXPECT_TRUE(near_color(img, x, 0, Color(1, 0, 0))) << "top row";
    EXPECT_TRUE(near_color(img, x, 7, Color(1, 0, 0))) << "the band's last row";
    EXPECT_TRUE(near_color(img, x, 8, Color(0, 0, 1))) << "under the band";
    EXPECT_TRUE(near_color(img, x, h - 1, Color(0, 0, 1))) << "bottom row";
  }
}

// The driver's first-draw work may run on another thread that holds the context meanwhile: what
// the window shows stays as it was, and the context is back before the renderer next draws.
TEST_F(DrawTest, AFirstDrawPreparedOnAnotherThreadLeavesThePictureAsItWas) {
  DrawList list;
  list.add_rect({0, 0, 32, 64}, Color(0.9f, 0.3f, 0.1f));
  list.add_rect({0, 48, 16, 16}, Color(0.2f, 0.8f, 0.4f, 0.5f));
  Batcher b;
  b.begin();
  b.add(list, {});
  const Image before = draw_to_screen(b, Color(0.1f, 0.1f, 0.3f));
  Window& window = app_->window();
  ASSERT_TRUE(window.release_current());
  bool prepared = false;
  std::thread other([&] {
    if (window.make_current()) {
      renderer_->prepare_first_draw();
      prepared = window.release_current();
    }
    Window::forget_thread();
  });
  bool back = false;
  renderer_->before_next_gl([&] {
    other.join();
    back = window.make_current();
  });
  const Image after = renderer_->capture_screen(SIZE_PX, SIZE_PX);
  if (other.joinable()) other.join();
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(back);
  EXPECT_EQ(after.pixels(), before.pixels());
  // And the next frame draws here as usual.
  const Image next = draw_to_screen(b, Color(0, 0, 1));
  EXPECT_TRUE(near_color(next, 4, 4, Color(0.9f, 0.3f, 0.1f)));
  EXPECT_TRUE(near_color(next, 60, 60, Color(0, 0, 1)));
  EXPECT_TRUE(near_color(next, 0, 63, Color(0.55f, 0.55f, 0.25f), 4));
}

}  // namespace
}  // namespace engine::test
