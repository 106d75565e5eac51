/*
 * Pairs a shader with a blend mode and finds parameter values by name.
 */
#include "engine/render/material.h"

namespace engine {

std::shared_ptr<Material> Material::create(std::shared_ptr<Shader> shader, BlendMode blend) {
  std::shared_ptr<Material> m(new Material());
  m->_shader = shader ? std::move(shader) : Shader::default_shader();
  // Read once, since no method replaces _shader after this.
  m->_staged = m->_shader->has_vertex_stage();
  m->_blend = blend;
  return m;
}

const ShaderValue* Material::param(const std::string& name) const {
  auto it = _params.find(name);
  return it == _params.end() ? nullptr : &it->second;
}

}  // namespace engine
