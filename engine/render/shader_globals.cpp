#include "engine/render/shader_globals.h"

namespace engine {

ShaderGlobals& ShaderGlobals::instance() {
  static ShaderGlobals globals;
  return globals;
}

const ShaderValue* ShaderGlobals::get(const std::string& name) const {
  auto it = _values.find(name);
  return it == _values.end() ? nullptr : &it->second;
}

}  // namespace engine
