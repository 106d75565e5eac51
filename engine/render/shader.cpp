#include "engine/render/shader.h"

#include "engine/render/gl_backend.h"

namespace engine {

std::shared_ptr<Shader> Shader::create(std::string code) {
  std::shared_ptr<Shader> s(new Shader());
  s->_reads_screen = code.find("screen_texel") != std::string::npos;
  s->_code = std::move(code);
  return s;
}

std::shared_ptr<Shader> Shader::default_shader() {
  static const std::shared_ptr<Shader> shader =
      create("vec4 shade(vec2 uv, vec4 color) { return texel(uv) * color; }\n");
  return shader;
}

Shader::~Shader() {
  if (_program != 0 && !_backend_alive.expired()) _backend->delete_program(_program);
}

uint32_t Shader::gl_program(GlBackend& backend) {
  if (_program != 0 && (_backend != &backend || _backend_alive.expired())) {
    _program = 0;
    _failed = false;
  }
  if (_program != 0 || _failed) return _program;
  _program = backend.compile_program(_code, _error);
  if (_program == 0) {
    _failed = true;
    return 0;
  }
  _backend = &backend;
  _backend_alive = backend.alive_token();
  return _program;
}

}  // namespace engine
