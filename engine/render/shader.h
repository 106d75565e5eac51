#pragma once
// A canvas shader: GLSL (330 core, kept to what GLES 3.0 also takes) that defines
//
//   vec4 shade(vec2 uv, vec4 color)
//
// returning the straight-alpha colour of a fragment. `uv` is the texture coordinate and
// `color` the vertex colour (modulate included). The code may call texel(uv) (the drawn
// texture, straight alpha), screen_uv() and screen_texel(uv) (a copy of what was drawn
// beneath, premultiplied), view_uv() (where the fragment lies on the target, 0 to 1 from the
// top-left: the coordinates to sample a picture laid out like the view, such as an offscreen
// canvas of masks), read `target_size` and `frag_pos` (pixels of the target), and
// declare its own uniforms, which materials and the global registry fill by name.
//
// A shader may add a vertex stage: GLSL that defines
//
//   vec2 displace(vec2 local, vec2 item_pos, vec2 map_pos)
//
// returning how far the vertex moves, in the coordinates of the item's canvas (map pixels for
// the world). `local` is the vertex in the coordinates of the item whose material it is (for a
// child drawing with its parent's material, the parent's), `item_pos` that item's origin on
// the canvas and `map_pos` the vertex on the canvas. It may write `vary`, a vec4 the pixel
// stage reads under the same name (zero without a vertex stage). Items that share a material
// still batch: these values travel with each vertex.
// Shared by shared_ptr; compiled once per GL context on first use.

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GlBackend;

class Shader {
 public:
  static std::shared_ptr<Shader> create(std::string code, std::string vertex_code = {});
  // The built-in shader: the texture times the vertex colour.
  static std::shared_ptr<Shader> default_shader();
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  const std::string& code() const { return _code; }
  const std::string& vertex_code() const { return _vertex_code; }
  bool has_vertex_stage() const { return !_vertex_code.empty(); }
  // True when the code samples what was drawn beneath; the backend then copies the target first.
  bool reads_screen() const { return _reads_screen; }
  // The names the code declares as uniforms (read from the text, so a uniform the compiler
  // drops is still listed): the parameters a material or the globals may fill.
  const std::vector<std::string>& declared_uniforms() const { return _uniforms; }
  // The compiler's message when the code did not compile; empty otherwise (or before first use).
  const std::string& error() const { return _error; }

  // For the backend: the linked program, compiling on first use; 0 when compiling failed.
  uint32_t gl_program(GlBackend& backend);

 private:
  Shader() = default;

  std::string _code;
  std::string _vertex_code;
  bool _reads_screen = false;
  std::vector<std::string> _uniforms;
  std::string _error;
  uint32_t _program = 0;
  bool _failed = false;
  GlBackend* _backend = nullptr;
  std::weak_ptr<int> _backend_alive;
};

}  // namespace engine
