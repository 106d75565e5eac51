/*
 * Keeps named shader values and gives each write a fresh render stamp, so readers can compare
 * stamps instead of values. Time is published through the same set, while a double beside it keeps
 * the running total.
 */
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
  // fmod keeps the sign of its first argument: -10 stays -10, and adding 3600 makes it 3590.
  if (t < 0.0) t += TIME_WRAP_S;
  _time_s = t;
  set(TIME, float(t));
}

void ShaderGlobals::set(const std::string& name, ShaderValue value) {
  Slot& slot = _values[name];
  slot.value = std::move(value);
  slot.stamp = next_render_stamp();
}

void ShaderGlobals::remove(const std::string& name) {
  if (_values.erase(name) != 0) _removed_stamp = next_render_stamp();
}

void ShaderGlobals::clear() {
  if (!_values.empty()) _removed_stamp = next_render_stamp();
  _values.clear();
}

uint64_t ShaderGlobals::stamp(const std::string& name) const {
  auto it = _values.find(name);
  const uint64_t own = it == _values.end() ? 0 : it->second.stamp;
  // An erased slot takes its stamp with it, so removals share one, and other names with older
  // stamps read as changed too.
  return own > _removed_stamp ? own : _removed_stamp;
}

ShaderGlobals& ShaderGlobals::instance() {
  static ShaderGlobals globals;
  return globals;
}

const ShaderValue* ShaderGlobals::get(const std::string& name) const {
  auto it = _values.find(name);
  return it == _values.end() ? nullptr : &it->second.value;
}

}  // namespace engine
