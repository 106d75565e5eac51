// The network reader against the library's parser behind json_parse: for any bytes both accept or
// both refuse, and what they accept is the same value (types, float bits, key order). Reading into
// the value an earlier document left behind gives what a fresh read gives, and so does reading into
// frame memory.
//
// The input is one document, or two separated by the first byte 0x1E (record separator): the
// first is read into a value, then the second into the same value.
#include "fuzz/fuzz_lines.h"

#include "engine/platform/json.h"
#include "engine/platform/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using engine::Json;

bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same(x.value(), y.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a == b;
}

// The library's parser takes a NUL byte outside a string as the end of the text; no JSON text
// holds a NUL anywhere, so the network reader refuses it. Up to the first NUL both must agree.
void check_against_library(std::string_view text) {
  const auto ours = engine::json_read(text);
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    fuzzing::check(!ours.has_value(), "the reader took a text holding a NUL byte");
    text = text.substr(0, nul);
    const auto before_nul = engine::json_read(text);
    const auto library = engine::json_parse(text);
    fuzzing::check(before_nul.has_value() == library.has_value(), "the readers disagree on a text before a NUL");
    if (library) fuzzing::check(same(*before_nul, *library), "the readers read different values");
    return;
  }
  const auto library = engine::json_parse(text);
  fuzzing::check(ours.has_value() == library.has_value(), "the readers disagree on whether a text is JSON");
  if (library) fuzzing::check(same(*ours, *library), "the readers read different values");
  // Read into frame memory, the same value (and, under the sanitizers, nothing left behind).
  static engine::JsonReader reader;
  engine::JsonFrame frame;
  const bool framed = reader.read_frame(text, frame);
  fuzzing::check(framed == library.has_value(), "a frame read disagrees on whether a text is JSON");
  if (library) fuzzing::check(same(frame.value(), *library), "a frame read gave another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\x1e');
  const std::string_view first = input.substr(0, split);
  check_against_library(first);
  if (split == std::string_view::npos) return 0;

  const std::string_view second = input.substr(split + 1);
  check_against_library(second);
  engine::JsonReader reader;
  Json into;
  reader.read_into(first, into);
  const bool ok = reader.read_into(second, into);
  const auto fresh = engine::json_read(second);
  fuzzing::check(ok == fresh.has_value(), "reading into an earlier value changed whether a text reads");
  if (ok) fuzzing::check(same(into, *fresh), "reading into an earlier value gave another value");
  return 0;
}
