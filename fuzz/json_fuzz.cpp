// JSON as it arrives from the server or a file: parsing never throws, the getters read any value
// with any key or index without a fault, and whatever was parsed (or any string, valid UTF-8 or
// not) dumps to text that parses again.
#include "fuzz/fuzz_lines.h"

#include "engine/platform/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using engine::Json;

// Deep enough to reach every getter on nested values; the walk itself must not be what overflows.
constexpr int WALK_DEPTH = 64;

void read_everything(const Json& j, std::string_view key, std::size_t index) {
  // Results feed a sum the compiler cannot drop.
  volatile std::size_t sink = 0;
  sink = sink + engine::jstr(j, key, "d").size();
  sink = sink + static_cast<std::size_t>(engine::jint(j, key, -1));
  sink = sink + static_cast<std::size_t>(engine::jnum(j, key, 0.5) != 0.0);
  sink = sink + engine::jbool(j, key, true);
  sink = sink + engine::jobj(j, key).size();
  sink = sink + engine::jarr(j, key).size();
  sink = sink + (engine::jfind(j, key) != nullptr);
  sink = sink + engine::jstr(j, index, "d").size();
  sink = sink + static_cast<std::size_t>(engine::jint(j, index, -1));
  sink = sink + static_cast<std::size_t>(engine::jnum(j, index, 0.5) != 0.0);
  sink = sink + engine::jbool(j, index, true);
  sink = sink + engine::jobj(j, index).size();
  sink = sink + engine::jarr(j, index).size();
  fuzzing::check(engine::jobj(j, key).is_object(), "jobj gave something other than an object");
  fuzzing::check(engine::jarr(j, index).is_array(), "jarr gave something other than an array");
}

void walk(const Json& j, std::string_view stray_key, int depth) {
  if (depth > WALK_DEPTH) return;
  read_everything(j, stray_key, 0);
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      read_everything(j, it.key(), 0);
      walk(it.value(), it.key(), depth + 1);
    }
  } else if (j.is_array()) {
    for (std::size_t i = 0; i <= j.size(); ++i) {
      read_everything(j, stray_key, i);
      if (i < j.size()) walk(j[i], stray_key, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto parsed = engine::json_parse(text)) {
    walk(*parsed, text.substr(0, 8), 0);
    const std::string dumped = engine::json_dump(*parsed);
    auto again = engine::json_parse(dumped);
    fuzzing::check(again.has_value(), "a parsed value dumped to text that does not parse");
    fuzzing::check(engine::json_dump(*again) == dumped, "dumping a value read back from its dump changed it");
  }

  // Raw bytes as a string value and as a key: dumping replaces what is not UTF-8.
  Json holder = Json::object();
  holder[std::string(text)] = std::string(text);
  holder["bytes"] = Json::binary(Json::binary_t::container_type(data, data + size));
  const std::string dumped = engine::json_dump(holder);
  fuzzing::check(engine::json_parse(dumped).has_value(), "a dump of raw bytes does not parse");
  fuzzing::check(fuzzing::is_utf8(dumped), "a dump is not valid UTF-8");
  return 0;
}
