/*
 * Draws batches of triangles through OpenGL 3.3 core, with one vertex array, buffers refilled at
 * each draw and one linked program per compiled shader. `init` comes first, on a current context;
 * `begin_pass` then fixes the target, size, row order and projection for the drawing that follows.
 * `draw` walks the batches in order and asks their shaders and textures for GL names as it meets
 * them. Targets hold premultiplied colour, and the fragment suffix converts what straight-alpha
 * shaders return. Texture unit 0 carries the batch's texture, unit 1 the screen copy, and units
 * from 2 on a material's textures.
 */
#include "engine/render/gl_backend.h"

#include "engine/core/zero_pages.h"

#include "engine/render/frame_stats.h"
#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstring>

namespace engine {

namespace {

// The plain vertex stage: positions arrive in target pixels and only need the projection. It
// writes v_vary as zero because FRAGMENT_PREFIX declares that input for every program, with or
// without a vertex stage of the shader's own.
const char* VERTEX_SOURCE = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_proj;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_pos;
out vec4 v_vary;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_pos = a_pos;
  v_vary = vec4(0.0);
  gl_Position = u_proj * vec4(a_pos, 0.0, 1.0);
}
)";

// A shader's vertex stage: the vertex arrives in target pixels; the canvas's transform into
// the target (u_canvas, u_canvas_at) takes it back onto the canvas, where the stage moves it.
const char* VERTEX_STAGE_PREFIX = R"(#version 330 core
precision highp float;
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_stage;
uniform mat4 u_proj;
uniform mat2 u_canvas;
uniform vec2 u_canvas_at;
out vec2 v_uv;
out vec4 v_color;
out vec2 v_pos;
out vec4 v_vary;
vec4 vary = vec4(0.0);
#line 1
)";

// The shader's code goes before this and must define displace(), which returns an offset on the
// canvas. The offset goes through u_canvas without u_canvas_at, being a direction and not a point:
// on a canvas scaled by 2, (3, 0) moves the vertex 6 target pixels.
const char* VERTEX_STAGE_SUFFIX = R"(
void main() {
  vec2 map_pos = inverse(u_canvas) * (a_pos - u_canvas_at);
  vec2 moved = displace(a_stage.xy, a_stage.zw, map_pos);
  vec2 pos = a_pos + u_canvas * moved;
  v_uv = a_uv;
  v_color = a_color;
  v_pos = pos;
  v_vary = vary;
  gl_Position = u_proj * vec4(pos, 0.0, 1.0);
}
)";

// texel() hands the shader straight alpha: a premultiplied (0.25, 0, 0, 0.5) becomes (0.5, 0, 0,
// 0.5), and zero alpha gives black instead of a division by zero. screen_uv() counts from the
// framebuffer's first row, as the screen copy does, while view_uv() follows the drawing
// coordinates, so the two run opposite ways vertically in a bottom_up pass. The closing #line
// makes compile messages count from the shader's own first line.
const char* FRAGMENT_PREFIX = R"(#version 330 core
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec2 v_pos;
in vec4 v_vary;
uniform sampler2D u_texture;
uniform sampler2D u_screen;
uniform vec2 target_size;
uniform int u_tex_premul;
uniform int u_out_premul;
out vec4 o_color;
#define frag_pos v_pos
#define vary v_vary
vec4 texel(vec2 uv) {
  vec4 t = texture(u_texture, uv);
  if (u_tex_premul == 1) t.rgb = t.a > 0.0 ? t.rgb / t.a : vec3(0.0);
  return t;
}
vec2 screen_uv() { return gl_FragCoord.xy / target_size; }
vec2 view_uv() { return frag_pos / target_size; }
vec4 screen_texel(vec2 uv) { return texture(u_screen, uv); }
#line 1
)";

// The shader must define shade(). Its straight (1, 0, 0, 0.5) leaves here as (0.5, 0, 0, 0.5), the
// form the blend factors expect; with u_out_premul set, the result is taken as premultiplied
// already.
const char* FRAGMENT_SUFFIX = R"(
void main() {
  vec4 c = shade(v_uv, v_color);
  o_color = u_out_premul == 1 ? c : vec4(c.rgb * c.a, c.a);
}
)";

// Returns 0 with the driver's log in `error` when compiling fails, and leaves `error` alone
// otherwise. The caller owns the shader object and must delete it.
GLuint compile_stage(GLenum kind, const std::string& source, std::string& error) {
  GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
    error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLint gl_filter(TextureFilter f) { return f == TextureFilter::nearest ? GL_NEAREST : GL_LINEAR; }

// Only the minifying filter can name mipmaps; GL accepts just nearest or linear for magnifying.
// With a mipmapped filter the texture is incomplete until its levels exist, so they must be
// generated before it is sampled.
GLint gl_min_filter(const TextureSampling& s) {
  if (s.mipmaps == Mipmaps::off) return gl_filter(s.filter);
  // Between two levels as well as within one for smooth pictures; pixel art keeps its pixels.
  return s.filter == TextureFilter::nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

GLint gl_wrap(TextureWrap w) {
  switch (w) {
    case TextureWrap::repeat:
      return GL_REPEAT;
    case TextureWrap::mirrored_repeat:
      return GL_MIRRORED_REPEAT;
    case TextureWrap::clamp:
      break;
  }
  return GL_CLAMP_TO_EDGE;
}

// Sets the bound texture's sampling.
void apply_sampling(const TextureSampling& s) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_min_filter(s));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(s.filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(s.wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(s.wrap));
}

}  // namespace

GlBackend::GlBackend() = default;

// The context must still be current, since these are GL calls. Names still 0 were not created and
// are skipped, so a backend whose `init` returned false can be destroyed too. Of the textures from
// `create_texture` only _white is deleted here; the others are left to `delete_texture`.
GlBackend::~GlBackend() {
  _alive.reset();
  for (auto& [program, info] : _programs) glDeleteProgram(program);
  if (_white) glDeleteTextures(1, &_white);
  if (_screen_copy) glDeleteTextures(1, &_screen_copy);
  if (_screen_fb) glDeleteFramebuffers(1, &_screen_fb);
  if (_screen_tex) glDeleteTextures(1, &_screen_tex);
  if (_vbo) glDeleteBuffers(1, &_vbo);
  if (_stage_vbo) glDeleteBuffers(1, &_stage_vbo);
  if (_ibo) glDeleteBuffers(1, &_ibo);
  if (_vao) glDeleteVertexArrays(1, &_vao);
}

// Fails before creating any GL object when the context is older than 3.3. The vertex layout is
// recorded in _vao once, so `draw` only has to bind it and refill the buffers.
bool GlBackend::init(std::string& error) {
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is not available";
    return false;
  }
  const GLubyte* name = glGetString(GL_RENDERER);
  _renderer_name = name ? reinterpret_cast<const char*>(name) : "";
  glGenVertexArrays(1, &_vao);
  glBindVertexArray(_vao);
  glGenBuffers(1, &_vbo);
  glGenBuffers(1, &_stage_vbo);
  glGenBuffers(1, &_ibo);
  glBindBuffer(GL_ARRAY_BUFFER, _stage_vbo);
  // An attribute pointer remembers the array buffer bound at the time of the call, so _stage_vbo
  // must be bound here and _vbo before the other three. Attribute 3 stays disabled and then reads
  // the constant zero set next; `draw` enables it for programs with a vertex stage.
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(StageVertex), nullptr);
  glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 0.0f);
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  // Normalised: the four colour bytes reach the shader as 0 to 1, so 255 becomes 1.0 and 51
  // becomes 0.2.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  // Bound wherever a batch or a material parameter has no texture, so that plain colour runs
  // through the same shaders: multiplying by a white texel changes nothing.
  _white = create_texture(Image(1, 1, Color::white()), TextureSampling{TextureFilter::nearest});
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  return true;
}

// Returns 0 for an empty image. The caller owns the name and gives it back through
// `delete_texture`.
uint32_t GlBackend::create_texture(const Image& image, const TextureSampling& sampling) {
  if (image.empty()) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  // Texture work binds on unit 0, which every draw call binds again: the units that hold a
  // material's textures keep theirs.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  // Unpack settings belong to the context, not the texture. They are set for tightly packed rows
  // so that values left by another upload cannot make the driver read at the wrong stride.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels().data());
  apply_sampling(sampling);
  // Comes after the upload, because the smaller levels are computed from level 0.
  if (sampling.mipmaps == Mipmaps::on) glGenerateMipmap(GL_TEXTURE_2D);
  return t;
}

// Starts fully transparent; a null pointer would leave the contents undefined. No mipmap levels
// are made here, so with mipmapped sampling `generate_mipmaps` must run before the texture is
// drawn.
uint32_t GlBackend::create_zeroed_texture(int width, int height, const TextureSampling& sampling) {
  // Checked before the casts below, where a negative size would turn into a huge unsigned one.
  if (width <= 0 || height <= 0) return 0;
  // The driver copies from zeros that take no memory of ours.
  const ZeroPages zeros(size_t(width) * size_t(height) * 4);
  GLuint t = 0;
  glGenTextures(1, &t);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  apply_sampling(sampling);
  return t;
}

// Here `r` names both the source area in the page and the place in the texture, for a page laid
// out just like its texture.
void GlBackend::upload_texture_region(uint32_t texture, const uint8_t* rgba, int page_width, Rect2i r) {
  upload_texture_image(texture, rgba, page_width, r, r.x, r.y);
}

// `rgba` points at the page's first pixel, not at the region; the skip settings find the region.
// With page_width 512 and r = {10, 20, 8, 8}, reading starts 20 * 512 + 10 = 10250 pixels in (byte
// 41000) and steps 2048 bytes a row. Only level 0 is written, so a mipmapped texture needs
// `generate_mipmaps` afterwards.
void GlBackend::upload_texture_image(uint32_t texture, const uint8_t* rgba, int page_width, Rect2i r,
                                     int dst_x, int dst_y) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, page_width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, r.x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, r.y);
  glTexSubImage2D(GL_TEXTURE_2D, 0, dst_x, dst_y, r.w, r.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

void GlBackend::set_texture_sampling(uint32_t texture, const TextureSampling& sampling) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  apply_sampling(sampling);
}

void GlBackend::generate_mipmaps(uint32_t texture) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGenerateMipmap(GL_TEXTURE_2D);
}

// GL ignores the name 0, so the result of a failed creation may be passed.
void GlBackend::delete_texture(uint32_t texture) {
  GLuint t = texture;
  glDeleteTextures(1, &t);
}

// An empty `vertex_code` selects the plain vertex stage. Success clears `error` and records the
// program in _programs, where `draw` looks it up; failure returns 0 with the log in `error` and
// leaves no GL object behind.
uint32_t GlBackend::compile_program(const std::string& code, const std::string& vertex_code, std::string& error) {
  const bool staged = !vertex_code.empty();
  GLuint vs = staged ? compile_stage(GL_VERTEX_SHADER,
                                     std::string(VERTEX_STAGE_PREFIX) + vertex_code + VERTEX_STAGE_SUFFIX, error)
                     : compile_stage(GL_VERTEX_SHADER, VERTEX_SOURCE, error);
  if (!vs) return 0;
  GLuint fs = compile_stage(GL_FRAGMENT_SHADER, std::string(FRAGMENT_PREFIX) + code + FRAGMENT_SUFFIX, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion and go with the program, so dropping them here
  // serves both the linked and the failed case.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
    error = log;
    glDeleteProgram(p);
    return 0;
  }
  Program info;
  // A uniform the compiler dropped as unused gets location -1, which glUniform calls ignore, so
  // `draw` can set them all without checking.
  info.proj = glGetUniformLocation(p, "u_proj");
  info.texture = glGetUniformLocation(p, "u_texture");
  info.screen = glGetUniformLocation(p, "u_screen");
  info.target_size = glGetUniformLocation(p, "target_size");
  info.tex_premul = glGetUniformLocation(p, "u_tex_premul");
  info.out_premul = glGetUniformLocation(p, "u_out_premul");
  info.staged = staged;
  info.canvas = glGetUniformLocation(p, "u_canvas");
  info.canvas_at = glGetUniformLocation(p, "u_canvas_at");
  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  // What is left after the backend's own uniforms are the shader's parameters, which
  // `apply_params` fills by name. A new built-in uniform must be added to this list, or it would
  // be looked up as a parameter.
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p, GLuint(i), sizeof(name) - 1, nullptr, &size, &type, name);
    std::string n = name;
    if (n == "u_proj" || n == "u_texture" || n == "u_screen" || n == "u_tex_premul" || n == "u_out_premul" ||
        n == "target_size" || n == "u_canvas" || n == "u_canvas_at")
      continue;
    info.params.push_back({n, type, glGetUniformLocation(p, name)});
  }
  _programs[p] = std::move(info);
  error.clear();
  return p;
}

void GlBackend::delete_program(uint32_t program) {
  _programs.erase(program);
  glDeleteProgram(program);
}

// Building and checking need the framebuffer bound, so the pass's own target is bound again before
// returning; a canvas can therefore be made in the middle of a pass. The texture stays the
// caller's. Returns 0 if GL finds the framebuffer incomplete.
uint32_t GlBackend::create_framebuffer(uint32_t texture) {
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  if (!ok) {
    glDeleteFramebuffers(1, &fb);
    return 0;
  }
  return fb;
}

void GlBackend::delete_framebuffer(uint32_t framebuffer) {
  GLuint fb = framebuffer;
  // _framebuffer has to be cleared along with the binding, or `create_framebuffer` and
  // `read_pixels` would later bind a deleted name.
  if (_framebuffer == framebuffer) {
    _framebuffer = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  glDeleteFramebuffers(1, &fb);
}

// Only stores the settings; they take effect at the next `begin_pass` on framebuffer 0.
void GlBackend::set_own_screen(bool on, int surface_w, int surface_h) {
  _own_screen = on;
  _surface_w = surface_w;
  _surface_h = surface_h;
}

// Returns the backend's own target at exactly this size, kept until the size changes. A resize
// gives the same texture new storage, whose contents are undefined until drawn. On failure it
// returns 0 but keeps the texture name for the next attempt.
uint32_t GlBackend::screen_buffer(int width, int height) {
  if (_screen_fb && _screen_fb_w == width && _screen_fb_h == height) return _screen_fb;
  if (!_screen_tex) glGenTextures(1, &_screen_tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _screen_tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minifying filter expects mipmaps, which this texture lacks; without this line it
  // would be incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (!_screen_fb) glGenFramebuffers(1, &_screen_fb);
  glBindFramebuffer(GL_FRAMEBUFFER, _screen_fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _screen_tex, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &_screen_fb);
    _screen_fb = 0;
    _screen_fb_w = _screen_fb_h = 0;
    return 0;
  }
  _screen_fb_w = width;
  _screen_fb_h = height;
  return _screen_fb;
}

void GlBackend::begin_pass(uint32_t framebuffer, int width, int height, RowOrder order) {
  // At least 1 each way, so that the divisions in the projection below stay finite.
  width = std::max(1, width);
  height = std::max(1, height);
  // The window's own surface stands in when no buffer of the backend's can be made.
  if (framebuffer == 0 && _own_screen) {
    if (width > _surface_w || height > _surface_h) {
      framebuffer = screen_buffer(width, height);
    } else if (_screen_fb) {
      // Back within the surface: the own buffer's memory goes.
      glDeleteFramebuffers(1, &_screen_fb);
      glDeleteTextures(1, &_screen_tex);
      _screen_fb = _screen_tex = 0;
      _screen_fb_w = _screen_fb_h = 0;
    }
  }
  // Holds the buffer really drawn to, which may be the own screen instead of the 0 passed in, so
  // `read_pixels` reads the right one.
  _framebuffer = framebuffer;
  _width = width;
  _height = height;
  _order = order;
  // Tells `draw` that the projection and size stored in each program are out of date.
  ++_pass_serial;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, _width, _height);
  glDisable(GL_SCISSOR_TEST);
  // Column-major map from target pixels to -1..1. At width 800, x = 0, 400 and 800 give -1, 0 and
  // 1. At height 600 in bottom_up order y = 0 gives 1, the top of a window; in the other order it
  // gives -1, so the picture's first row is the first in memory.
  std::memset(_proj, 0, sizeof(_proj));
  _proj[0] = 2.0f / float(_width);
  _proj[5] = order == RowOrder::bottom_up ? -2.0f / float(_height) : 2.0f / float(_height);
  _proj[10] = 1.0f;
  _proj[12] = -1.0f;
  _proj[13] = order == RowOrder::bottom_up ? 1.0f : -1.0f;
  _proj[15] = 1.0f;
}

void GlBackend::clear(Color c) {
  // The scissor limits glClear too, so a clip still switched on would leave part of the target
  // uncleared.
  glDisable(GL_SCISSOR_TEST);
  // Targets hold premultiplied colour.
  glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
  glClear(GL_COLOR_BUFFER_BIT);
}

// mix and premultiplied share their factors because the fragment suffix has already evened out the
// difference. White at alpha 0.5 arrives as 0.5, and over 0.2 gives 0.5 + 0.2 * 0.5 = 0.6.
void GlBackend::apply_blend(BlendMode blend) {
  switch (blend) {
    case BlendMode::mix:
    case BlendMode::premultiplied:
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::add:
      // Colour and coverage both add (coverage saturates at 1), so stamps added into a
      // transparent mask canvas build up an opacity that shaders can read.
      glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
      break;
    // The target's alpha stays as it was. For example, a source of 0.5 at alpha 0.5 arrives as
    // 0.25, and over 0.8 gives 0.8 * 0.25 + 0.8 * 0.5 = 0.6.
    case BlendMode::multiply:
      // dst * (src * a + (1 - a)), with src premultiplied: fades out with the source's alpha.
      glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
      break;
  }
}

// The program must already be in use, since glUniform writes to the current one. A material's
// value wins over the global of the same name; with neither, the uniform keeps what the program
// last held.
void GlBackend::apply_params(Program& p, Material* material) {
  int unit = 2;
  const ShaderGlobals& globals = ShaderGlobals::instance();
  for (const Uniform& u : p.params) {
    const ShaderValue* v = material ? material->param(u.name) : nullptr;
    if (!v) v = globals.get(u.name);
    if (!v) continue;
    if (const float* f = std::get_if<float>(v)) {
      // GL rejects an integer call on a float uniform and the reverse, so numbers are converted to
      // the declared type. A float going to an int is cut, not rounded: 2.9 arrives as 2.
      if (u.type == GL_INT || u.type == GL_BOOL)
        glUniform1i(u.location, int(*f));
      else
        glUniform1f(u.location, *f);
    } else if (const int* i = std::get_if<int>(v)) {
      if (u.type == GL_FLOAT)
        glUniform1f(u.location, float(*i));
      else
        glUniform1i(u.location, *i);
    } else if (const Vec2* v2 = std::get_if<Vec2>(v)) {
      glUniform2f(u.location, v2->x, v2->y);
    } else if (const Vec3* v3 = std::get_if<Vec3>(v)) {
      glUniform3f(u.location, (*v3)[0], (*v3)[1], (*v3)[2]);
    } else if (const Color* c = std::get_if<Color>(v)) {
      if (u.type == GL_FLOAT_VEC3)
        glUniform3f(u.location, c->r, c->g, c->b);
      else
        glUniform4f(u.location, c->r, c->g, c->b, c->a);
    } else if (const auto* t = std::get_if<std::shared_ptr<Texture>>(v)) {
      if (u.type != GL_SAMPLER_2D) continue;
      // Asked for before the unit is selected, because this backend's texture calls switch to unit
      // 0 and bind there.
      uint32_t handle = *t ? (*t)->gl_handle(*this) : 0;
      glActiveTexture(GL_TEXTURE0 + GLenum(unit));
      glBindTexture(GL_TEXTURE_2D, handle ? handle : _white);
      glUniform1i(u.location, unit);
      ++unit;
    }
  }
  glActiveTexture(GL_TEXTURE0);
}

// Copies the current target to unit 1 for shaders that read beneath themselves. Storage is remade
// only when the target's size differs from the last copy's. That step may bind over unit 0, so
// `draw` calls this before binding the batch's texture.
void GlBackend::copy_screen() {
  if (!_screen_copy || _screen_w != _width || _screen_h != _height) {
    if (!_screen_copy) glGenTextures(1, &_screen_copy);
    glBindTexture(GL_TEXTURE_2D, _screen_copy);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    _screen_w = _width;
    _screen_h = _height;
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, _screen_copy);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, _width, _height);
  glActiveTexture(GL_TEXTURE0);
}

// Needs a `begin_pass` before it. All geometry is uploaded once and each batch draws its own range
// of indices. Batches are drawn in the order given, so later ones cover earlier ones.
void GlBackend::draw(std::span<const Vertex> vertices, std::span<const StageVertex> stage,
                     std::span<const uint32_t> indices, std::span<const Batch> batches, FrameStats& stats) {
  if (batches.empty() || indices.empty()) return;
  glBindVertexArray(_vao);
  if (!stage.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, _stage_vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(stage.size_bytes()), stage.data(), GL_STREAM_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, _vbo);
  // glBufferData copies the data, so the spans need to live only for this call, and giving the
  // buffer fresh storage spares waiting for earlier draws that still read the old one.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size_bytes()), vertices.data(), GL_STREAM_DRAW);
  bool stage_on = false;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size_bytes()), indices.data(), GL_STREAM_DRAW);

  // These starting values match no batch, so the first one drawn sets its program, parameters and
  // blending whatever an earlier call left behind.
  uint32_t current_program = 0;
  Material* current_material = nullptr;
  bool params_set = false;
  int blend = -1;
  bool scissor = false;
  for (const Batch& b : batches) {
    if (b.index_count == 0) continue;
    if (b.clipped && b.clip.empty()) continue;
    Shader* shader = b.material ? b.material->shader().get() : nullptr;
    if (!shader) shader = Shader::default_shader().get();
    uint32_t program = shader->gl_program(*this);
    if (program == 0) continue;  // a shader that failed to compile draws nothing
    Program& info = _programs[program];
    if (program != current_program) {
      glUseProgram(program);
      current_program = program;
      params_set = false;
      // Uniform values stay in the program object, so projection, size and sampler units are sent
      // once per program and pass, not at every switch.
      if (info.pass_serial != _pass_serial) {
        glUniformMatrix4fv(info.proj, 1, GL_FALSE, _proj);
        glUniform2f(info.target_size, float(_width), float(_height));
        glUniform1i(info.texture, 0);
        glUniform1i(info.screen, 1);
        info.pass_serial = _pass_serial;
      }
    }
    // Parameters live in the program as well, so a switch resends them even for the same material.
    // Materials are compared by address within this call only; the next call sends them afresh and
    // picks up changed values.
    if (!params_set || b.material != current_material) {
      apply_params(info, b.material);
      current_material = b.material;
      params_set = true;
    }
    if (int(b.blend) != blend) {
      apply_blend(b.blend);
      blend = int(b.blend);
    }
    // Under premultiplied blending the texel stays premultiplied and the output is passed on as it
    // is. Otherwise a premultiplied texture is divided by its alpha first, since the suffix
    // multiplies by alpha again.
    bool premul_out = b.blend == BlendMode::premultiplied;
    uint32_t tex = b.texture ? b.texture->gl_handle(*this) : 0;
    if (b.texture && tex == 0) continue;  // a texture whose pixels are gone draws nothing
    glUniform1i(info.tex_premul, (b.texture && b.texture->premultiplied() && !premul_out) ? 1 : 0);
    glUniform1i(info.out_premul, premul_out ? 1 : 0);
    if (b.clipped != scissor) {
      if (b.clipped)
        glEnable(GL_SCISSOR_TEST);
      else
        glDisable(GL_SCISSOR_TEST);
      scissor = b.clipped;
    }
    if (b.clipped) {
      // glScissor counts rows from the framebuffer's bottom. In a bottom_up pass 600 high, a clip
      // at y = 10 with height 50 starts at 600 - 60 = 540.
      int y = _order == RowOrder::bottom_up ? _height - (b.clip.y + b.clip.h) : b.clip.y;
      glScissor(b.clip.x, y, b.clip.w, b.clip.h);
    }
    // Copied again for each such batch, so that it sees what the batches before it drew.
    if (shader->reads_screen()) {
      copy_screen();
      ++stats.screen_copies;
    }
    // Only a vertex stage reads the stage buffer, which holds entries up to the last vertex one
    // reads; every other program sees the array switched off.
    const bool staged = info.staged && !stage.empty();
    if (info.staged && stage.empty()) continue;
    if (staged != stage_on) {
      if (staged)
        glEnableVertexAttribArray(3);
      else
        glDisableVertexAttribArray(3);
      stage_on = staged;
    }
    if (staged) {
      const Transform2D& t = b.canvas_to_target;
      // GL reads matrices by column, and Transform2D's columns are its axes (a, b) and (c, d), so
      // nothing is transposed.
      const float m[4] = {t.a, t.b, t.c, t.d};
      glUniformMatrix2fv(info.canvas, 1, GL_FALSE, m);
      glUniform2f(info.canvas_at, t.tx, t.ty);
    }
    // Bound last, after the parameter, handle and screen copy steps that may have used unit 0.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : _white);
    // The offset is in bytes: first_index 6 starts at byte 24.
    glDrawElements(GL_TRIANGLES, GLsizei(b.index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(size_t(b.first_index) * sizeof(uint32_t)));
    ++stats.draw_calls;
    stats.primitives += b.index_count / 3;
  }
  // The vertex array remembers enabled attributes, while the next call assumes this one is off;
  // left on, plain programs could read past the end of the stage data.
  if (stage_on) glDisableVertexAttribArray(3);
  glDisable(GL_SCISSOR_TEST);
}

// Reads the last pass's target, waiting for its drawing to finish. GL returns the framebuffer's
// bottom row first, so bottom_up pictures are flipped to start at the top. Colours come back
// premultiplied, as the target holds them.
Image GlBackend::read_pixels(int width, int height, RowOrder order) {
  Image img(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels().data());
  if (order == RowOrder::bottom_up) img = img.flipped_vertically();
  return img;
}

// Blocks until the GPU has completed every command issued so far.
void GlBackend::finish() { glFinish(); }

}  // namespace engine
