#pragma once
// Process-wide shader parameters read by every material whose shader declares a uniform of
// the same name (a sun direction, a shared normal-map texture). Among them "time": seconds
// that the frame loop advances once per frame and that wrap at TIME_WRAP_S, so a shader that
// declares `uniform float time;` animates without a material of its own (a material's own
// "time" still wins). Lives for the whole run; main thread only.

#include "engine/render/render_stamp.h"
#include "engine/render/shader_value.h"

#include <map>
#include <string>

namespace engine {

class ShaderGlobals {
 public:
  static constexpr const char* TIME = "time";
  // Long enough that no effect sees the jump more than once an hour; short enough that a
  // float still tells milliseconds apart.
  static constexpr double TIME_WRAP_S = 3600.0;

  static ShaderGlobals& instance();

  // Adds a frame's time to "time" (negative or non-finite steps are ignored).
  void advance_time(double delta_s);
  // Sets "time" (wrapped into 0 .. TIME_WRAP_S).
  void set_time(double seconds);
  double time() const { return _time_s; }

  void set(const std::string& name, ShaderValue value);
  // The value under name, or null when none was set.
  const ShaderValue* get(const std::string& name) const;
  bool has(const std::string& name) const { return _values.count(name) != 0; }
  void remove(const std::string& name);
  void clear();
  // Changes whenever the value under name may have changed, its removal included (see
  // render_stamp.h); the pixels of a texture value have stamps of their own.
  uint64_t stamp(const std::string& name) const;

 private:
  struct Slot {
    ShaderValue value;
    uint64_t stamp = 0;
  };
  std::map<std::string, Slot> _values;
  uint64_t _removed_stamp = 0;  // names that went away read as changed
  double _time_s = 0.0;
};

}  // namespace engine
