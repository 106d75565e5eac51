/*
 * Looks a variable up in a mutex-guarded override table first and in the process environment
 * second; the override functions change only the table.
 */
#include "engine/core/env.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace engine {
namespace {

struct Overrides {
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>> values;
};

Overrides& overrides() {
  // Never deleted, so a lookup from a static destructor still finds a live mutex and map.
  static Overrides* o = new Overrides;
  return *o;
}

}  // namespace

std::optional<std::string> env_get(const std::string& name) {
  {
    Overrides& o = overrides();
    std::lock_guard lock(o.mutex);
    // A found entry ends the lookup even when it holds nullopt, which is how an override hides a
    // variable the process really has.
    if (auto it = o.values.find(name); it != o.values.end()) return it->second;
  }
  // getenv is safe to call concurrently as long as nobody calls setenv; we never do.
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

bool env_has(const std::string& name) { return env_get(name).has_value(); }

void env_override(const std::string& name, std::optional<std::string> value) {
  Overrides& o = overrides();
  std::lock_guard lock(o.mutex);
  o.values[name] = std::move(value);
}

void env_clear_override(const std::string& name) {
  Overrides& o = overrides();
  std::lock_guard lock(o.mutex);
  o.values.erase(name);
}

void env_clear_overrides() {
  Overrides& o = overrides();
  std::lock_guard lock(o.mutex);
  o.values.clear();
}

}  // namespace engine
