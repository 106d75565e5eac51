#pragma once
// Environment variables, with an override table so that tests can set or hide a variable without
// touching the process environment. An override with std::nullopt makes the variable read as unset.
//
// Callable from any thread.
#include <optional>
#include <string>

namespace engine {

std::optional<std::string> env_get(const std::string& name);
bool env_has(const std::string& name);
void env_override(const std::string& name, std::optional<std::string> value);
void env_clear_override(const std::string& name);
void env_clear_overrides();

}  // namespace engine
