#pragma once
// The reader of JSON that arrives over the network (socket event data, HTTP bodies): strict
// RFC 8259 (UTF-8 checked, no trailing commas, comments or other extensions; a leading byte order
// mark is skipped), nesting limited to MAX_DEPTH, and time in proportion to the text whatever its
// shape, including objects of many thousand keys.
//
// Values come out exactly as json_parse gives them: the same types (unsigned for non-negative
// integers, signed for negative ones, doubles for fractions, exponents and integers past 64 bits),
// keys in the order they came, and a repeated key keeping its first place with the last value.
//
// read_into parses into a value that already holds something and reuses what it can: strings keep
// their buffers, arrays their elements, objects their members while the keys come in the same
// order as before. A stream of messages of one shape (world snapshots) is then decoded with
// almost no allocation; the result is the same as a fresh read in every case.
//
// A reader keeps scratch storage between calls and is not shared between threads; json_read uses
// one per thread.
#include "engine/platform/json.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace engine {

class JsonFrame;

class JsonReader {
 public:
  // Arrays and objects nested deeper than this are refused: every later walk over a value (copies,
  // dumps, placeholder filling) recurses, and must stay within a small stack.
  static constexpr int MAX_DEPTH = 256;

  JsonReader();
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  // The text's one value, or nothing when the text is anything else.
  std::optional<Json> read(std::string_view text);
  // Parses into `into`, reusing its storage. On false `into` holds some valid but meaningless
  // value.
  bool read_into(std::string_view text, Json& into);
  // Reads into frame memory (JsonFrame), ending whatever `frame` held first. On false the frame
  // holds null.
  bool read_frame(std::string_view text, JsonFrame& frame);

  struct Scratch;

 private:
  std::unique_ptr<Scratch> _scratch;
};

// A value read for a short while (one network message handed to its handlers): its blocks are cut
// one after another from this thread's frame memory and all given back at once when the frame
// ends, with no teardown value by value. The value is read only: it lives until the frame ends
// and must not be moved out or changed (its parts lie in the frame's memory); a copy of it, or of
// any part, is an ordinary value of its own. A frame ends on the thread that read it, at the
// latest when it is destroyed.
class JsonFrame {
 public:
  JsonFrame() = default;
  ~JsonFrame() { end(); }
  JsonFrame(const JsonFrame&) = delete;
  JsonFrame& operator=(const JsonFrame&) = delete;

  const Json& value() const { return _value; }
  // Gives the value's memory back; the value is null afterwards.
  void end() noexcept;

 private:
  friend class JsonReader;
  Json _value;
  std::size_t _frame = 0;
  bool _open = false;
};

// JsonReader::read with this thread's reader.
std::optional<Json> json_read(std::string_view text);

// Frees a value (it is null afterwards), innermost containers first: quicker than the library's
// own teardown, which first moves every nested value onto a list of its own.
void json_release(Json& value);

}  // namespace engine
