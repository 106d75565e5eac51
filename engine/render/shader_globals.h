#pragma once
// Process-wide shader parameters read by every material whose shader declares a uniform of
// the same name (a sun direction, a shared normal-map texture). Lives for the whole run;
// main thread only.

#include "engine/render/shader_value.h"

#include <map>
#include <string>

namespace engine {

class ShaderGlobals {
 public:
  static ShaderGlobals& instance();

  void set(const std::string& name, ShaderValue value) { _values[name] = std::move(value); }
  // The value under name, or null when none was set.
  const ShaderValue* get(const std::string& name) const;
  bool has(const std::string& name) const { return _values.count(name) != 0; }
  void remove(const std::string& name) { _values.erase(name); }
  void clear() { _values.clear(); }

 private:
  std::map<std::string, ShaderValue> _values;
};

}  // namespace engine
