/*
 * Scans shader text for the names it declares and compiles it the first time a backend asks for
 * the program. Reading the source at creation makes the declared uniforms and the screen-reading
 * flag known without a GL context. gl_program keeps the program together with the backend that
 * made it and that backend's alive token, and the destructor uses the same pair to decide whether
 * there is still something to delete.
 */
#include "engine/render/shader.h"

#include "engine/render/gl_backend.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace engine {

namespace {

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The identifiers declared after each `uniform` keyword: `uniform [precision] type a[, b];`.
std::vector<std::string> uniform_names(std::string_view code) {
  std::vector<std::string> names;
  auto skip_blanks = [&](size_t i) {
    while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
    return i;
  };
  auto word_at = [&](size_t i) {
    size_t j = i;
    while (j < code.size() && word_char(code[j])) ++j;
    return code.substr(i, j - i);
  };
  constexpr std::string_view KEYWORD = "uniform";
  for (size_t at = code.find(KEYWORD); at != std::string_view::npos; at = code.find(KEYWORD, at + 1)) {
    // Whole words only: `my_uniform` and `uniforms` are passed over.
    if ((at > 0 && word_char(code[at - 1])) ||
        (at + KEYWORD.size() < code.size() && word_char(code[at + KEYWORD.size()])))
      continue;
    size_t i = skip_blanks(at + KEYWORD.size());
    std::string_view type = word_at(i);
    if (type == "lowp" || type == "mediump" || type == "highp") {
      i = skip_blanks(i + type.size());
      type = word_at(i);
    }
    if (type.empty()) continue;
    i = skip_blanks(i + type.size());
    // With `uniform vec2 a[4], b;` the first pass takes `a` and skips `[4]` up to the comma, the
    // second takes `b` and stops at the semicolon.
    for (;;) {
      std::string_view name = word_at(i);
      if (name.empty()) break;
      names.emplace_back(name);
      i += name.size();
      // An array size, then either another name after a comma or the end of the declaration.
      while (i < code.size() && code[i] != ',' && code[i] != ';') ++i;
      if (i >= code.size() || code[i] == ';') break;
      i = skip_blanks(i + 1);
    }
  }
  return names;
}

}  // namespace

std::shared_ptr<Shader> Shader::create(std::string code, std::string vertex_code) {
  std::shared_ptr<Shader> s(new Shader());
  s->_reads_screen = code.find("screen_texel") != std::string::npos;
  s->_uniforms = uniform_names(code);
  // A uniform both stages declare is one parameter.
  for (std::string& name : uniform_names(vertex_code)) {
    if (std::find(s->_uniforms.begin(), s->_uniforms.end(), name) == s->_uniforms.end())
      s->_uniforms.push_back(std::move(name));
  }
  // Moved only now, because the scans above still read both strings.
  s->_code = std::move(code);
  s->_vertex_code = std::move(vertex_code);
  return s;
}

std::shared_ptr<Shader> Shader::default_shader() {
  static const std::shared_ptr<Shader> shader =
      create("vec4 shade(vec2 uv, vec4 color) { return texel(uv) * color; }\n");
  return shader;
}

Shader::~Shader() {
  // The token is tested before the raw pointer is used, since the pointer cannot tell that its
  // backend is gone.
  if (_program != 0 && !_backend_alive.expired()) _backend->delete_program(_program);
}

uint32_t Shader::gl_program(GlBackend& backend) {
  // A program name means nothing on another context, so it is forgotten here, not deleted, and
  // compiled afresh below.
  if (_program != 0 && (_backend != &backend || _backend_alive.expired())) {
    _program = 0;
    _failed = false;
  }
  // A failed compile is remembered too, so a broken shader is not compiled again on each use.
  if (_program != 0 || _failed) return _program;
  _program = backend.compile_program(_code, _vertex_code, _error);
  if (_program == 0) {
    _failed = true;
    return 0;
  }
  _backend = &backend;
  _backend_alive = backend.alive_token();
  return _program;
}

}  // namespace engine
