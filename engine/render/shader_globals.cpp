#include "engine/render/shader_globals.h"

#include <cmath>

namespace engine {

void ShaderGlobals::advance_time(double delta_s) {
  if (!std::isfinite(delta_s) || delta_s <= 0.0) return;
  set_time(_time_s + delta_s);
}

void ShaderGlobals::set_time(double seconds) {
  if (!std::isfinite(seconds)) return;
  double t = std::fmod(seconds, TIME_WRAP_S);
  if (t < 0.0) t += TIME_WRAP_S;
  _time_s = t;
  _values[TIME] = float(t);
}

ShaderGlobals& ShaderGlobals::instance() {
  static ShaderGlobals globals;
  return globals;
}

const ShaderValue* ShaderGlobals::get(const std::string& name) const {
  auto it = _values.find(name);
  return it == _values.end() ? nullptr : &it->second;
}

}  // namespace engine
