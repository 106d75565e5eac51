#pragma once
// The one place that speaks OpenGL (3.3 core; the shaders stay within what GLES 3.0 takes).
// Made after a GL context is current and used only while it stays current; textures,
// shaders and targets made through it check its alive token before they free GL names, so
// destroying the backend (or the context) first never frees a stale name.

#include "engine/render/batcher.h"
#include "engine/render/color.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct FrameStats;

// Row order of a target as GL stores it. Render targets are drawn upside down so that their
// texture's first row is the picture's top, like every uploaded image.
enum class RowOrder { bottom_up, top_down };

class GlBackend {
 public:
  GlBackend();
  ~GlBackend();
  GlBackend(const GlBackend&) = delete;
  GlBackend& operator=(const GlBackend&) = delete;

  // Sets up buffers and the blank texture; false (and a message) when GL 3.3 is missing.
  bool init(std::string& error);
  std::weak_ptr<int> alive_token() const { return _alive; }
  const std::string& renderer_name() const { return _renderer_name; }

  uint32_t create_texture(const Image& image, const TextureSampling& sampling);
  // A transparent texture of that size, 0 when it cannot be made.
  uint32_t create_zeroed_texture(int width, int height, const TextureSampling& sampling);
  // `rgba` is a whole page `page_width` pixels wide; only `rect` of it is sent.
  void upload_texture_region(uint32_t texture, const uint8_t* rgba, int page_width, Rect2i rect);
  // The same, with `rect` of the source page written at (dst_x, dst_y) of the texture.
  void upload_texture_image(uint32_t texture, const uint8_t* rgba, int page_width, Rect2i rect, int dst_x,
                            int dst_y);
  void set_texture_sampling(uint32_t texture, const TextureSampling& sampling);
  void generate_mipmaps(uint32_t texture);
  void delete_texture(uint32_t texture);

  // Links `code` (and `vertex_code`, a vertex stage, when not empty) into the canvas program
  // frame; 0 and a message when it does not compile.
  uint32_t compile_program(const std::string& code, const std::string& vertex_code, std::string& error);
  void delete_program(uint32_t program);

  uint32_t create_framebuffer(uint32_t texture);
  void delete_framebuffer(uint32_t framebuffer);

  // Starts drawing into `framebuffer` (0: the window) of that size.
  void begin_pass(uint32_t framebuffer, int width, int height, RowOrder order);
  // For a window that shows nothing (the offscreen video driver), whose GL surface keeps the size it
  // was made at (`surface_w` x `surface_h`) whatever size the window takes later: a pass larger than
  // that surface goes into a buffer of the backend's own, made at the size it asks, so a picture
  // read back is whole at any size (a larger window read from the old surface lost its top rows and
  // right columns). Passes that fit the surface draw into it, as on any other driver.
  void set_own_screen(bool on, int surface_w = 0, int surface_h = 0);
  bool own_screen() const { return _own_screen; }
  void clear(Color color);
  // `stage` holds what vertex stages read (Batcher::stage_vertices).
  void draw(std::span<const Vertex> vertices, std::span<const StageVertex> stage, std::span<const uint32_t> indices,
            std::span<const Batch> batches, FrameStats& stats);
  // The same for batches none of whose shaders has a vertex stage.
  void draw(std::span<const Vertex> vertices, std::span<const uint32_t> indices, std::span<const Batch> batches,
            FrameStats& stats) {
    draw(vertices, {}, indices, batches, stats);
  }
  // The pixels of the current pass as an Image, top row first (premultiplied for targets).
  Image read_pixels(int width, int height, RowOrder order);
  void finish();

 private:
  struct Uniform {
    std::string name;
    uint32_t type = 0;
    int location = -1;
  };
  struct Program {
    int proj = -1, texture = -1, screen = -1, target_size = -1, tex_premul = -1, out_premul = -1;
    bool staged = false;
    int canvas = -1, canvas_at = -1;
    std::vector<Uniform> params;
    uint64_t pass_serial = 0;
  };

  void apply_blend(BlendMode blend);
  void apply_params(Program& p, Material* material);
  void copy_screen();
  // The own screen buffer at that size, made or resized as needed; 0 when it cannot be made.
  uint32_t screen_buffer(int width, int height);

  std::shared_ptr<int> _alive = std::make_shared<int>(0);
  std::string _renderer_name;
  uint32_t _vao = 0, _vbo = 0, _ibo = 0, _stage_vbo = 0;
  uint32_t _white = 0;
  uint32_t _screen_copy = 0;
  int _screen_w = 0, _screen_h = 0;
  std::map<uint32_t, Program> _programs;
  uint64_t _pass_serial = 0;
  uint32_t _framebuffer = 0;
  bool _own_screen = false;
  int _surface_w = 0, _surface_h = 0;
  uint32_t _screen_fb = 0, _screen_tex = 0;
  int _screen_fb_w = 0, _screen_fb_h = 0;
  int _width = 0, _height = 0;
  RowOrder _order = RowOrder::bottom_up;
  float _proj[16] = {};
};

}  // namespace engine
