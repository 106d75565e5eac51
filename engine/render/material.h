#pragma once
// A shader with named parameter values and a blend mode. A drawn item with a material uses
// its shader; parameters the material lacks are looked up in ShaderGlobals by name.
// Shared by shared_ptr; items that share one material batch together.

#include "engine/render/blend_mode.h"
#include "engine/render/render_stamp.h"
#include "engine/render/shader.h"
#include "engine/render/shader_value.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class Material {
 public:
  // A null shader means the built-in one (useful for a blend mode alone).
  static std::shared_ptr<Material> create(std::shared_ptr<Shader> shader, BlendMode blend = BlendMode::mix);

  const std::shared_ptr<Shader>& shader() const { return _shader; }
  // Whether its shader moves vertices (see Shader): items drawn with it carry their own
  // coordinates and origin to the vertex stage.
  bool has_vertex_stage() const { return _staged; }
  BlendMode blend_mode() const { return _blend; }
  void set_blend_mode(BlendMode blend) {
    _blend = blend;
    _stamp = next_render_stamp();
  }

  void set_param(const std::string& name, ShaderValue value) {
    _params[name] = std::move(value);
    _stamp = next_render_stamp();
  }
  // Changes with every set_param and set_blend_mode (see render_stamp.h); the pixels of the
  // textures it holds have stamps of their own.
  uint64_t stamp() const { return _stamp; }
  // The value under name, or null when the material has none.
  const ShaderValue* param(const std::string& name) const;
  const std::map<std::string, ShaderValue>& params() const { return _params; }

 private:
  Material() = default;

  std::shared_ptr<Shader> _shader;
  bool _staged = false;
  BlendMode _blend = BlendMode::mix;
  std::map<std::string, ShaderValue> _params;
  uint64_t _stamp = next_render_stamp();
};

}  // namespace engine
