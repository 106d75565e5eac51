#include "engine/platform/json_reader.h"

#include "engine/platform/json_key_index.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace {

using Array = Json::array_t;
using Members = Json::object_t::Container;

// Scratch bigger than this after a read is let go, so that one huge document does not pin its
// memory for the rest of the run.
constexpr std::size_t KEEP_MEMBERS = std::size_t{1} << 14;
constexpr std::size_t KEEP_ITEMS = std::size_t{1} << 15;

// A stack of values kept in blocks that never move, so that a value being read keeps its place
// while the values nested in it are pushed above it, and is read straight where it stays until
// its container closes. A container moves its values out and lets their places go without
// destroying them: a value moved from is empty, with nothing to free. clear() destroys what a
// failed read left.
template <class T>
class SlotStack {
 public:
  static constexpr std::size_t BLOCK = 1024;

  SlotStack() = default;
  SlotStack(const SlotStack&) = delete;
  SlotStack& operator=(const SlotStack&) = delete;
  ~SlotStack() { clear(); }

  std::size_t size() const { return _size; }
  // A new default value on top.
  T& push() {
    const std::size_t block = _size / BLOCK;
    if (block == _blocks.size()) _blocks.push_back(std::make_unique<Block>());
    T* slot = ::new (static_cast<void*>(_blocks[block]->bytes + (_size % BLOCK) * sizeof(T))) T();
    ++_size;
    return *slot;
  }
  T& operator[](std::size_t i) {
    return *std::launder(reinterpret_cast<T*>(_blocks[i / BLOCK]->bytes + (i % BLOCK) * sizeof(T)));
  }
  // Destroys the top value.
  void pop() {
    --_size;
    (*this)[_size].~T();
  }
  // Lets the places from `base` up go: their values were all moved from.
  void drop_moved(std::size_t base) { _size = base; }
  void clear() {
    while (_size > 0) pop();
  }
  // Keeps at most this many values' room (when empty).
  void trim(std::size_t keep) {
    const std::size_t blocks = (keep + BLOCK - 1) / BLOCK;
    if (_size == 0 && _blocks.size() > blocks) _blocks.resize(blocks);
  }

 private:
  struct Block {
    alignas(T) unsigned char bytes[BLOCK * sizeof(T)];
  };
  std::vector<std::unique_ptr<Block>> _blocks;
  std::size_t _size = 0;
};

// A member of an object being read: its key points into the text, or into the reader's kept keys
// when it had escapes or came from the value read into.
struct PendingMember {
  std::string_view key;
  Json value;
};

}  // namespace

struct JsonReader::Scratch {
  // Members and elements of the objects and arrays being read, innermost last; each container
  // takes its own off the end when it closes, so every container is allocated once at its size.
  SlotStack<PendingMember> members;
  SlotStack<Json> items;
  // Keys the text does not hold as they are, for the length of one read (a deque keeps them in
  // place as it grows).
  std::deque<std::string> keys;
  // One per nesting depth: only one object of each depth is open at a time.
  std::vector<json_detail::KeyIndex> indexes = std::vector<json_detail::KeyIndex>(JsonReader::MAX_DEPTH + 1);

  std::string_view keep_key(std::string_view key) { return keys.emplace_back(key); }

  void trim() {
    members.trim(KEEP_MEMBERS);
    items.trim(KEEP_ITEMS);
    keys.clear();
    for (auto& index : indexes)
      if (index.slots.capacity() > KEEP_MEMBERS * 2) std::vector<std::uint64_t>().swap(index.slots);
  }
};

namespace {

using json_detail::KeyIndex;
using json_detail::same_key;

// The most characters a string holds without memory of its own.
const std::size_t SMALL_STRING = std::string().capacity();

// FRAME: the values are read into frame memory (JsonFrame), where nothing is destroyed value by
// value: a value replaced or left over is let go as it stands, its strings already kept for the
// frame's end. A parameter of the type, so that the other reads compile without a trace of it.
template <bool FRAME>
class Parser {
 public:
  Parser(std::string_view text, JsonReader::Scratch& scratch)
      : _p(text.data()), _end(text.data() + text.size()), _s(scratch) {}

  bool read(Json& out) {
    bool ok = false;
    try {
      // A byte order mark is allowed before the value (and skipped), as the file readers allow it.
      if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0) _p += 3;
      skip_ws();
      ok = value(out, 0);
      skip_ws();
      ok = ok && _p == _end;
    } catch (const std::exception&) {
      ok = false;  // out of memory on a hostile document
    }
    // A failed read leaves the scratch of the containers it had open.
    if constexpr (_frame) {
      _s.members.drop_moved(0);
      _s.items.drop_moved(0);
    } else {
      _s.members.clear();
      _s.items.clear();
    }
    _s.trim();
    return ok;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Overwrites a scalar of the same type in place; anything else is replaced. The library's
  // pointer to a signed integer also points into an unsigned one, so the type is compared first.
  template <class T>
  static constexpr Json::value_t type_of() {
    if constexpr (std::is_same_v<T, bool>) return Json::value_t::boolean;
    if constexpr (std::is_same_v<T, Json::number_unsigned_t>) return Json::value_t::number_unsigned;
    if constexpr (std::is_same_v<T, Json::number_integer_t>) return Json::value_t::number_integer;
    if constexpr (std::is_same_v<T, Json::number_float_t>) return Json::value_t::number_float;
  }

  template <class T>
  static void set(Json& out, T v) {
    if (out.type() == type_of<T>()) {
      *out.get_ptr<T*>() = v;
    } else {
      become(out, v);
    }
  }

  // Gives `out` a new value. One that holds nothing on the heap (null, most of all: every value
  // read into fresh storage starts as one) has nothing for its destructor to do, so the new
  // value is made in its place, without the library's copy, swap and teardown of the old.
  template <class T>
  static void become(Json& out, T&& v) {
    if (out.is_null() || out.is_boolean() || out.is_number()) {
      std::construct_at(&out, std::forward<T>(v));
    } else {
      out = std::forward<T>(v);
    }
  }

  void skip_ws() {
    while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(_end - _p) < word.size() || std::memcmp(_p, word.data(), word.size()) != 0)
      return false;
    _p += word.size();
    return true;
  }

  bool value(Json& out, int depth) {
    if (_p == _end) return false;
    switch (*_p) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        ++_p;
        if (out.is_string()) {
          out.get_ref<std::string&>().clear();
        } else {
          become(out, Json::value_t::string);
        }
        std::string& s = out.get_ref<std::string&>();
        if constexpr (_frame) {
          return frame_string(s);
        } else {
          return string_body(s);
        }
      }
      case 't':
        if (!literal("true")) return false;
        set(out, true);
        return true;
      case 'f':
        if (!literal("false")) return false;
        set(out, false);
        return true;
      case 'n':
        if (!literal("null")) return false;
        if (!out.is_null()) out = nullptr;
        return true;
      default:
        return number(out);
    }
  }

  // A string's body read into frame memory: the string is kept for the frame's end if it took
  // memory of its own, also when the text breaks off (or memory runs out) midway.
  [[gnu::noinline]] bool frame_string(std::string& s) {
    json_alloc::frame::reserve_strings(1);
    struct Keep {
      std::string& s;
      ~Keep() {
        if (s.capacity() > SMALL_STRING) json_alloc::frame::keep_string(s);
      }
    } keep{s};
    return string_body(s);
  }

  // After a value inside a container: true with the cursor past a comma (more follows) or past
  // the closing bracket (`done` set); false on anything else.
  bool next(char close, bool& done) {
    skip_ws();
    if (_p == _end) return false;
    if (*_p == ',') {
      ++_p;
      skip_ws();
      return true;
    }
    if (*_p != close) return false;
    ++_p;
    done = true;
    return true;
  }

  bool array(Json& out, int depth) {
    if (depth > JsonReader::MAX_DEPTH) return false;
    ++_p;  // [
    skip_ws();
    if (_p < _end && *_p == ']') {
      ++_p;
      if (out.is_array()) {
        out.get_ref<Array&>().clear();
      } else {
        become(out, Json::value_t::array);
      }
      return true;
    }
    if (out.is_array() && !out.empty()) return array_in_place(out.get_ref<Array&>(), depth);

    // Fresh: the elements wait on the scratch stack and move into an array of their exact size.
    auto& stack = _s.items;
    const std::size_t base = stack.size();
    for (bool done = false; !done;) {
      if (!value(stack.push(), depth)) return false;
      if (!next(']', done)) return false;
    }
    if (!out.is_array()) become(out, Json::value_t::array);  // else it is an empty one
    Array& items = out.get_ref<Array&>();
    items.reserve(stack.size() - base);
    for (std::size_t i = base; i < stack.size(); ++i) items.emplace_back(std::move(stack[i]));
    stack.drop_moved(base);
    return true;
  }

  // Element n goes where element n was last time.
  bool array_in_place(Array& items, int depth) {
    std::size_t n = 0;
    for (bool done = false; !done;) {
      if (n == items.size()) items.emplace_back();
      if (!value(items[n], depth)) return false;
      ++n;
      if (!next(']', done)) return false;
    }
    while (items.size() > n) items.pop_back();
    return true;
  }

  // Reads a key and its colon. The key is a view into the text when it holds no escape, else
  // into `decoded` (and `_key_decoded` says so).
  bool key(std::string_view& key, std::string& decoded) {
    if (_p == _end || *_p != '"') return false;
    ++_p;
    const char* start = _p;
    _p = skip_plain(_p, _end);
    if (_p < _end && *_p == '"') {
      key = std::string_view(start, static_cast<std::size_t>(_p - start));
      _key_decoded = false;
      ++_p;
    } else {
      decoded.assign(start, static_cast<std::size_t>(_p - start));
      if (!string_body(decoded)) return false;
      key = decoded;
      _key_decoded = true;
    }
    skip_ws();
    if (_p == _end || *_p != ':') return false;
    ++_p;
    skip_ws();
    return true;
  }

  static std::uint64_t key_bit(std::string_view k) {
    const std::size_t h = k.empty() ? 0 : k.size() * 7 + static_cast<unsigned char>(k.front()) +
                                              static_cast<unsigned char>(k.back()) * 3;
    return std::uint64_t{1} << (h & 63);
  }

  bool object(Json& out, int depth) {
    if (depth > JsonReader::MAX_DEPTH) return false;
    ++_p;  // {
    skip_ws();
    if (_p < _end && *_p == '}') {
      ++_p;
      if (out.is_object()) {
        out.get_ref<Json::object_t&>().clear();
      } else {
        become(out, Json::value_t::object);
      }
      return true;
    }

    std::string_view k;
    std::string decoded;
    bool done = false;
    std::size_t n = 0;  // members that matched last time's, in place
    Members* kept = out.is_object() ? &out.get_ref<Json::object_t&>() : nullptr;
    if (kept) {
      // Members whose keys come in last time's order are read where they are.
      Members& members = *kept;
      for (;;) {
        if (!key(k, decoded)) return false;
        if (n == members.size() || !same_key(members[n].first, k)) break;
        if (!value(members[n].second, depth)) return false;
        ++n;
        if (!next('}', done)) return false;
        if (done) {
          while (members.size() > n) members.pop_back();
          return true;
        }
      }
      // Another key: what matched so far joins the fresh members below; the rest is dropped.
    } else {
      if (!key(k, decoded)) return false;
    }

    // Fresh members wait on the scratch stack; a repeated key keeps its first place and takes the
    // last value, found by a scan while the object is small and by an index once it grows.
    // Last time's later members still lend their storage to values under the same key: `old` walks
    // them in step with the text, so a key that came or went between two messages costs only its
    // own value.
    // `seen` has a bit for every key so far, picked from its length and ends: a key whose bit is
    // not set is new without a search (most keys of a small object).
    auto& stack = _s.members;
    const std::size_t base = stack.size();
    std::size_t old = n;
    std::uint64_t seen = 0;
    if (kept) {
      for (std::size_t i = 0; i < n; ++i) {
        PendingMember& m = stack.push();
        m.key = _s.keep_key((*kept)[i].first);
        m.value = std::move((*kept)[i].second);
        seen |= key_bit(m.key);
      }
    }
    KeyIndex& index = _s.indexes[static_cast<std::size_t>(depth)];
    const auto key_at = [&stack, base](std::size_t pos) -> std::string_view { return stack[base + pos].key; };
    bool indexed = false;
    for (;;) {
      const std::size_t count = stack.size() - base;
      PendingMember& m = stack.push();
      if (kept) {
        for (std::size_t look = old; look < kept->size() && look < old + 2; ++look) {
          if (same_key((*kept)[look].first, k)) {
            m.value = std::move((*kept)[look].second);
            old = look + 1;
            break;
          }
        }
      }
      if (!value(m.value, depth)) return false;
      const std::uint64_t bit = key_bit(k);
      const std::size_t found =
          indexed || (seen & bit) ? json_detail::find_key(k, count, indexed, index, key_at) : KeyIndex::NOT_FOUND;
      seen |= bit;
      if (found != KeyIndex::NOT_FOUND) {
        Json& first = stack[base + found].value;
        if constexpr (_frame) {
          std::construct_at(&first, std::move(m.value));
        } else {
          first = std::move(m.value);
        }
        stack.pop();
      } else {
        m.key = _key_decoded ? _s.keep_key(k) : k;
        json_detail::note_key(k, count, indexed, index, key_at);
      }
      if (!next('}', done)) return false;
      if (done) break;
      if (!key(k, decoded)) return false;
    }

    Members* members = kept;
    if (!members) {
      become(out, Json::value_t::object);
      members = &out.get_ref<Json::object_t&>();
    }
    members->clear();
    members->reserve(stack.size() - base);
    if constexpr (_frame) json_alloc::frame::reserve_strings(stack.size() - base);
    for (std::size_t i = base; i < stack.size(); ++i) {
      PendingMember& m = stack[i];
      auto& member = members->emplace_back(std::piecewise_construct,
                                           std::forward_as_tuple(m.key.data(), m.key.size()),
                                           std::forward_as_tuple(std::move(m.value)));
      if (_frame && m.key.size() > SMALL_STRING)
        json_alloc::frame::keep_string(const_cast<std::string&>(member.first));
    }
    stack.drop_moved(base);
    return true;
  }

  bool number(Json& out) {
    const char* start = _p;
    const bool negative = *_p == '-';
    if (negative) ++_p;
    const char* digits = _p;
    if (_p == _end) return false;
    if (*_p == '0') {
      ++_p;
    } else if (*_p >= '1' && *_p <= '9') {
      while (_p < _end && is_digit(*_p)) ++_p;
    } else {
      return false;
    }
    const std::size_t int_digits = static_cast<std::size_t>(_p - digits);
    bool fractional = false;
    const char* frac = nullptr;
    std::size_t frac_digits = 0;
    if (_p < _end && *_p == '.') {
      ++_p;
      frac = _p;
      if (_p == _end || !is_digit(*_p)) return false;
      while (_p < _end && is_digit(*_p)) ++_p;
      frac_digits = static_cast<std::size_t>(_p - frac);
      fractional = true;
    }
    int exp10 = 0;
    if (_p < _end && (*_p == 'e' || *_p == 'E')) {
      ++_p;
      const bool exp_negative = _p < _end && *_p == '-';
      if (_p < _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !is_digit(*_p)) return false;
      while (_p < _end && is_digit(*_p)) {
        if (exp10 < 100000) exp10 = exp10 * 10 + (*_p - '0');
        ++_p;
      }
      if (exp_negative) exp10 = -exp10;
      fractional = true;
    }
    if (fractional && int_digits + frac_digits <= 15) {
      // Few digits and a small power of ten: one exact division or product is correctly rounded.
      std::uint64_t m = 0;
      for (const char* d = digits; d < digits + int_digits; ++d)
        m = m * 10 + static_cast<std::uint64_t>(*d - '0');
      for (const char* d = frac; d && d < frac + frac_digits; ++d)
        m = m * 10 + static_cast<std::uint64_t>(*d - '0');
      const int e = exp10 - static_cast<int>(frac_digits);
      if (e >= -22 && e <= 22) {
        static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double d = static_cast<double>(m);
        d = e < 0 ? d / POW10[-e] : d * POW10[e];
        set(out, static_cast<Json::number_float_t>(negative ? -d : d));
        return true;
      }
    }
    std::uint64_t v = 0;
    bool fits = !fractional && int_digits <= 20;
    for (const char* d = digits; fits && d < digits + int_digits; ++d)
      fits = !__builtin_mul_overflow(v, 10u, &v) &&
             !__builtin_add_overflow(v, static_cast<unsigned>(*d - '0'), &v);
    if (fits) {
      if (!negative) {
        set(out, static_cast<Json::number_unsigned_t>(v));
        return true;
      }
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        set(out, static_cast<Json::number_integer_t>(-static_cast<std::int64_t>(v)));
        return true;
      }
      if (v == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        become(out, std::numeric_limits<std::int64_t>::min());
        return true;
      }
    }
    // Fractions, exponents and integers past 64 bits are doubles; beyond a double's range is an error.
    double d = 0;
    const auto [ptr, ec] = std::from_chars(start, _p, d);
    if (ec == std::errc::result_out_of_range) {
      // Too small comes out as zero (or a denormal) as everywhere else; too large is refused below.
      d = std::strtod(std::string(start, _p).c_str(), nullptr);
    } else if (ec != std::errc() || ptr != _p) {
      return false;
    }
    if (!std::isfinite(d)) return false;
    set(out, static_cast<Json::number_float_t>(d));
    return true;
  }

  bool hex4(std::uint32_t& cp) {
    if (_end - _p < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *_p++;
      cp <<= 4;
      if (c >= '0' && c <= '9')
        cp |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        cp |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        cp |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  static void put_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string& s) {
    if (_p == _end) return false;
    const char c = *_p++;
    switch (c) {
      case '"':
        s += '"';
        return true;
      case '\\':
        s += '\\';
        return true;
      case '/':
        s += '/';
        return true;
      case 'b':
        s += '\b';
        return true;
      case 'f':
        s += '\f';
        return true;
      case 'n':
        s += '\n';
        return true;
      case 'r':
        s += '\r';
        return true;
      case 't':
        s += '\t';
        return true;
      case 'u': {
        std::uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u') return false;
          _p += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(s, cp);
        return true;
      }
      default:
        return false;
    }
  }

  // One UTF-8 sequence starting at a byte >= 0x80: shortest form, no surrogates, at most U+10FFFF.
  bool utf8(std::string& s) {
    const auto* u = reinterpret_cast<const unsigned char*>(_p);
    const std::size_t left = static_cast<std::size_t>(_end - _p);
    const unsigned char b0 = u[0];
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (left < len) return false;
    if (u[1] < lo || u[1] > hi) return false;
    for (std::size_t i = 2; i < len; ++i)
      if (u[i] < 0x80 || u[i] > 0xBF) return false;
    s.append(_p, len);
    _p += len;
    return true;
  }

  // After the opening quote: appends the decoded text to s and passes the closing quote.
  bool string_body(std::string& s) {
    for (;;) {
      const char* run = _p;
      _p = skip_plain(_p, _end);
      s.append(run, static_cast<std::size_t>(_p - run));
      if (_p == _end) return false;
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"') {
        ++_p;
        return true;
      }
      if (c == '\\') {
        ++_p;
        if (!escape(s)) return false;
      } else if (c < 0x20) {
        return false;
      } else if (!utf8(s)) {
        return false;
      }
    }
  }

  // The first byte at or after p that ends a plain run (or end): sixteen bytes a step where the
  // processor has SSE2, which covers most of a snapshot's keys and names in one step.
  static const char* skip_plain(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed compare: bytes >= 0x80 read as negative, so "below 0x20" catches them too.
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                       _mm_cmplt_epi8(v, space));
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
      p += 16;
    }
#endif
    while (p < end && !special(static_cast<unsigned char>(*p))) ++p;
    return p;
  }

  // Bytes that end a plain run inside a string: the quote, a backslash, controls and non-ASCII.
  static bool special(unsigned char c) { return SPECIAL[c]; }
  static constexpr std::array<bool, 256> SPECIAL = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
    return t;
  }();

  const char* _p;
  const char* _end;
  JsonReader::Scratch& _s;
  static constexpr bool _frame = FRAME;
  bool _key_decoded = false;
};

}  // namespace

JsonReader::JsonReader() : _scratch(std::make_unique<Scratch>()) {}

JsonReader::~JsonReader() = default;

std::optional<Json> JsonReader::read(std::string_view text) {
  Json out;
  if (!Parser<false>(text, *_scratch).read(out)) return std::nullopt;
  return out;
}

bool JsonReader::read_into(std::string_view text, Json& into) { return Parser<false>(text, *_scratch).read(into); }

bool JsonReader::read_frame(std::string_view text, JsonFrame& frame) {
  frame.end();
  try {
    frame._frame = json_alloc::frame::open();
  } catch (const std::bad_alloc&) {
    return false;
  }
  frame._open = true;
  const bool ok = Parser<true>(text, *_scratch).read(frame._value);
  json_alloc::frame::stop_filling();
  if (!ok) frame.end();
  return ok;
}

void JsonFrame::end() noexcept {
  if (!_open) return;
  _open = false;
  json_alloc::frame::end(_frame);
  // Its blocks went with the frame: the value is let go as it stands.
  std::construct_at(&_value);
}

namespace {

void release(Json& j, int depth) {
  if (depth > JsonReader::MAX_DEPTH) return;  // deeper than any read: the library's own teardown
  // Emptied here, a container's own teardown has nothing left to move.
  if (j.is_array()) {
    Array& items = j.get_ref<Array&>();
    for (Json& item : items)
      if (item.is_structured()) release(item, depth + 1);
    items.clear();
  } else if (j.is_object()) {
    Members& members = j.get_ref<Json::object_t&>();
    for (auto& member : members)
      if (member.second.is_structured()) release(member.second, depth + 1);
    members.clear();
  }
  j = nullptr;
}

}  // namespace

void json_release(Json& value) { release(value, 0); }

std::optional<Json> json_read(std::string_view text) {
  thread_local JsonReader reader;
  return reader.read(text);
}

}  // namespace engine
