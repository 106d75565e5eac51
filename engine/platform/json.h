#pragma once
// JSON as the engine reads and writes it: ordered objects (several payloads depend on key order),
// parsing that never throws, and getters that check the type before they read.
//
// Server payloads are read key by key through these getters: a missing or mistyped key yields the
// caller's default, never an exception. The references that jobj and jarr return point either into
// the given value or at a shared empty value that lives for the whole program; they are valid as
// long as the value they were read from. Byte arrays ride as binary values (Json::binary).
// Values take their memory through JsonAllocator (json_alloc.h), which keeps freed blocks for the
// next ones.
#include "engine/platform/json_alloc.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, double, JsonAllocator>;

// The parsed value, or nothing for text that is not one complete JSON value.
std::optional<Json> json_parse(std::string_view text);

// Compact text. Strings holding invalid UTF-8 get U+FFFD in place of the bad bytes, so dumping
// never throws whatever the value holds.
std::string json_dump(const Json& j);

// Getters by key. `j` may be any value: when it is not an object, or the key is missing, or the
// value has another type, the default comes back.
std::string jstr(const Json& j, std::string_view key, std::string_view def = {});
// Any number: integers as they are, finite floats truncated toward zero when they fit.
std::int64_t jint(const Json& j, std::string_view key, std::int64_t def = 0);
// Any number, integers included.
double jnum(const Json& j, std::string_view key, double def = 0.0);
// Only true and false count; no truthiness of numbers or strings.
bool jbool(const Json& j, std::string_view key, bool def = false);
// The object under the key, or a shared empty object.
const Json& jobj(const Json& j, std::string_view key);
// The array under the key, or a shared empty array.
const Json& jarr(const Json& j, std::string_view key);

// The same getters by index, for arrays (anything else, or an index past the end, gives the default).
std::string jstr(const Json& j, std::size_t index, std::string_view def = {});
std::int64_t jint(const Json& j, std::size_t index, std::int64_t def = 0);
double jnum(const Json& j, std::size_t index, double def = 0.0);
bool jbool(const Json& j, std::size_t index, bool def = false);
const Json& jobj(const Json& j, std::size_t index);
const Json& jarr(const Json& j, std::size_t index);

// The value under the key whatever its type, or nullptr when `j` has no such key.
const Json* jfind(const Json& j, std::string_view key);

}  // namespace engine
