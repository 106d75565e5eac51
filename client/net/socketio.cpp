#include "client/net/socketio.h"

#include "client/net/api.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace nadrel {
namespace {

using engine::Json;
using State = SocketIO::State;

constexpr const char* DEBUG_ENV = "NADREL_DEBUG_NET";

std::function<std::string()>& user_agent_source() {
  static std::function<std::string()> source;
  return source;
}

bool debug_net() { return engine::env_has(DEBUG_ENV); }

int state_number(State s) { return static_cast<int>(s); }

// A strict JSON reader (RFC 8259, UTF-8 checked, nesting limited) that parses into an existing
// value and reuses what that value already holds: strings keep their buffers, arrays and objects
// their storage, and an object's keys stay in place while they come in the same order. World
// snapshots arrive many times a second with the same shape, so after the first one a frame is
// decoded with almost no allocation. The nesting limit keeps this reader and every later walk
// over the value (placeholder filling, dumping, copies in handlers) within a small stack.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  // True when the whole text is one JSON value; `out` then holds it. On false `out` holds some
  // valid but meaningless value.
  bool read(Json& out) {
    try {
      skip_ws();
      if (!value(out, 0)) return false;
      skip_ws();
      return _p == _end;
    } catch (const std::exception&) {
      return false;  // out of memory on a hostile document
    }
  }

 private:
  using Array = Json::array_t;
  using Members = Json::object_t::Container;

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Keys are short: a plain loop beats a call into the library's memcmp.
  static bool same_key(const std::string& have, std::string_view key) {
    if (have.size() != key.size()) return false;
    const char* a = have.data();
    for (std::size_t i = 0; i < key.size(); ++i)
      if (a[i] != key[i]) return false;
    return true;
  }

  // Overwrites a scalar of the same type in place; anything else is replaced.
  template <class T>
  static void set(Json& out, T v) {
    if (T* same = out.get_ptr<T*>()) {
      *same = v;
    } else {
      out = v;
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
          auto& s = out.get_ref<std::string&>();
          s.clear();
          return string_body(s);
        }
        std::string s;
        if (!string_body(s)) return false;
        out = std::move(s);
        return true;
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

  bool array(Json& out, int depth) {
    if (depth > SocketIO::MAX_JSON_DEPTH) return false;
    ++_p;  // [
    if (!out.is_array()) out = Json::array();
    Array& items = out.get_ref<Array&>();
    std::size_t n = 0;
    skip_ws();
    if (_p < _end && *_p == ']') {
      ++_p;
      items.clear();
      return true;
    }
    for (;;) {
      skip_ws();
      if (n == items.size()) items.emplace_back();
      if (!value(items[n], depth)) return false;
      ++n;
      skip_ws();
      if (_p == _end) return false;
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != ']') return false;
      ++_p;
      break;
    }
    while (items.size() > n) items.pop_back();
    return true;
  }

  bool object(Json& out, int depth) {
    if (depth > SocketIO::MAX_JSON_DEPTH) return false;
    ++_p;  // {
    if (!out.is_object()) out = Json::object();
    Members& members = out.get_ref<Json::object_t&>();
    std::size_t n = 0;
    skip_ws();
    if (_p < _end && *_p == '}') {
      ++_p;
      members.clear();
      return true;
    }
    for (;;) {
      skip_ws();
      if (_p == _end || *_p != '"') return false;
      ++_p;
      // Keys without escapes are compared where they lie; only others are decoded first.
      const char* key_start = _p;
      _p = skip_plain(_p, _end);
      std::string_view key;
      if (_p < _end && *_p == '"') {
        key = std::string_view(key_start, static_cast<std::size_t>(_p - key_start));
        ++_p;
      } else {
        _key.assign(key_start, static_cast<std::size_t>(_p - key_start));
        if (!string_body(_key)) return false;
        key = _key;
      }
      skip_ws();
      if (_p == _end || *_p != ':') return false;
      ++_p;
      skip_ws();
      Json* slot = nullptr;
      if (n < members.size() && same_key(members[n].first, key)) {
        slot = &members[n].second;  // same key in the same place as last time
        ++n;
      } else {
        while (members.size() > n) members.pop_back();
        for (std::size_t i = 0; i < n; ++i) {
          if (same_key(members[i].first, key)) {
            slot = &members[i].second;  // a repeated key: the last value wins, in the first place
            break;
          }
        }
        if (!slot) {
          members.emplace_back(std::string(key), nullptr);
          slot = &members.back().second;
          ++n;
        }
      }
      if (!value(*slot, depth)) return false;
      skip_ws();
      if (_p == _end) return false;
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != '}') return false;
      ++_p;
      break;
    }
    while (members.size() > n) members.pop_back();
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
        out = std::numeric_limits<std::int64_t>::min();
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
  std::string _key;
};

std::optional<Json> parse_bounded(std::string_view text) {
  Json out;
  if (!JsonReader(text).read(out)) return std::nullopt;
  return out;
}

// Parses into `into`, reusing what it holds; false (and `into` meaningless) when the text is not
// one JSON value within the nesting limit.
bool parse_reusing(std::string_view text, Json& into) { return JsonReader(text).read(into); }

// Splits off leading decimal digits. No digits, or more than fit, give -1 (no id).
std::int64_t take_id(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::int64_t id = -1;
  if (i > 0 && i <= 18) {
    id = 0;
    for (std::size_t k = 0; k < i; ++k) id = id * 10 + (text[k] - '0');
  }
  text.remove_prefix(i);
  return id;
}

const Json& null_json() {
  static const Json none;
  return none;
}

std::string name_of(const Json& first) {
  if (first.is_string()) return first.get_ref<const std::string&>();
  return engine::json_dump(first);
}

void fill_placeholders(Json& value, const std::vector<std::string>& parts) {
  if (value.is_object()) {
    auto flag = value.find("_placeholder");
    if (flag != value.end() && flag->is_boolean() && flag->get<bool>()) {
      const std::int64_t num = engine::jint(value, "num", 0);
      Json::binary_t bytes;
      if (num >= 0 && static_cast<std::uint64_t>(num) < parts.size()) {
        const std::string& part = parts[static_cast<std::size_t>(num)];
        bytes.assign(part.begin(), part.end());
      }
      value = Json::binary(std::move(bytes));
      return;
    }
    for (auto& [key, child] : value.items()) {
      (void)key;
      fill_placeholders(child, parts);
    }
  } else if (value.is_array()) {
    for (auto& child : value) fill_placeholders(child, parts);
  }
}

}  // namespace

SocketIO::SocketIO(std::string name) : Node(std::move(name)) { set_process(true); }

SocketIO::~SocketIO() = default;

void SocketIO::set_user_agent_source(std::function<std::string()> source) {
  user_agent_source() = std::move(source);
}

std::string SocketIO::user_agent() {
  if (auto& source = user_agent_source()) return source();
  return Api::USER_AGENT;
}

std::string SocketIO::socket_url(std::string_view base_url) {
  std::string url;
  if (base_url.starts_with("https://")) {
    url = "wss://" + std::string(base_url.substr(8));
  } else if (base_url.starts_with("http://")) {
    url = "ws://" + std::string(base_url.substr(7));
  } else {
    url = std::string(base_url);
  }
  if (url.ends_with('/')) url.pop_back();
  url += SOCKET_PATH;
  return url;
}

std::int64_t SocketIO::_now_ms() const {
  if (auto* tree = get_tree()) return tree->clock().monotonic_ms();
  if (auto* tree = engine::SceneTree::current()) return tree->clock().monotonic_ms();
  return 0;
}

std::unique_ptr<engine::WebSocketPeer> SocketIO::_swap_ws() {
  auto old = std::move(_ws);
  _ws = engine::make_websocket_peer();
  ++_generation;
  _state = State::closed;
  _closing_at = -1;
  _bin_head.reset();
  _bin_parts.clear();
  _bin_bytes = 0;
  _server_reason_owed = false;
  return old;
}

void SocketIO::open(const std::string& base_url, const std::string& cookie) {
  _url = socket_url(base_url);
  auto old = _swap_ws();
  old.reset();
  // Answers meant for the old connection can never arrive now.
  _acks.clear();
  _is_open = false;
  _closing_reason.clear();
  _opened_at = _rx_at = _now_ms();
  if (!_ws) {
    disconnected.emit(fmt::format("connect failed ({})", -1));
    return;
  }
  _ws->set_inbound_buffer_size(INBOUND_BUFFER_BYTES);
  _ws->set_outbound_buffer_size(OUTBOUND_BUFFER_BYTES);
  _ws->set_max_queued_packets(MAX_QUEUED_PACKETS);
  _ws->set_handshake_headers({"Cookie: " + cookie, "User-Agent: " + user_agent()});
  const int err = _ws->connect_to_url(_url);
  if (err != 0) {
    disconnected.emit(fmt::format("connect failed ({})", err));
    return;
  }
  // What this side saw at the start: an attempt that fails before the first poll still counts as
  // a connection that was under way, and gets reported.
  _state = _ws->state();
}

void SocketIO::close(const std::string& reason) {
  _closing_reason = reason;
  if (!_ws) return;
  switch (_ws->state()) {
    case State::open:
      _send("41");
      _ws->close(1000, "");
      break;
    case State::connecting:
      // A half-made connection would otherwise open later and serve an owner that asked to close.
      _drop(reason);
      break;
    default:
      break;
  }
}

void SocketIO::emit_event(const std::string& name, const engine::Json& data, AckFn ack) {
  if (!_ws || _ws->state() != State::open) return;
  Json args = Json::array();
  args.push_back(name);
  if (!data.is_null()) args.push_back(data);
  std::string frame = "42";
  std::int64_t id = -1;
  if (ack) {
    id = ++_ack_id;
    frame += std::to_string(id);
  }
  frame += engine::json_dump(args);
  const int err = _ws->send_text(frame);
  // A frame that never left can never be answered: keep no callback for it.
  if (ack && err == 0) _acks.emplace(id, std::move(ack));
}

void SocketIO::drop_and_retry() { _drop("no connection"); }

void SocketIO::_drop(const std::string& reason_in) {
  const std::string reason = reason_in;  // may name _closing_reason, which the swap keeps
  if (debug_net()) engine::log_info("[sock] drop: " + reason);
  _is_open = false;
  _acks.clear();
  auto old = _swap_ws();
  if (old) old->close(1000, "");
  old.reset();
  disconnected.emit(reason);
}

void SocketIO::_send(std::string_view text) {
  if (_ws) _ws->send_text(text);
}

bool SocketIO::_still_current(const SocketIO* sock, const engine::Weak<engine::Node>& self,
                              std::uint64_t generation) {
  return self.get() != nullptr && sock->_generation == generation;
}

void SocketIO::_process(double /*delta_s*/) {
  if (!_ws) return;
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;

  _ws->poll();
  const State st = _ws->state();
  const std::int64_t now = _now_ms();
  const State prev = _state;
  const bool debug = debug_net();

  if (debug) {
    const std::int64_t bucket = now / 5000;
    if (bucket != _debug_bucket) {
      _debug_bucket = bucket;
      engine::log_info(fmt::format("[sock] state={} silent={}ms limit={}ms", state_number(st), now - _rx_at,
                                   silence_limit_ms()));
    }
  }

  if (st == State::open && now - _rx_at > silence_limit_ms()) {
    _drop("ping timeout");
    return;
  }
  if (st == State::connecting && now - _opened_at > CONNECT_TIMEOUT_MS) {
    _drop("connect timeout");
    return;
  }
  if (st == State::closing) {
    if (_closing_at < 0) {
      _closing_at = now;
    } else if (now - _closing_at > CLOSE_TIMEOUT_MS) {
      _closing_at = -1;
      _drop(_closing_reason.empty() ? std::string("close timeout") : _closing_reason);
      return;
    }
  } else {
    _closing_at = -1;
  }

  // Stored before the handlers run, so that a handler's own calls see this poll's state.
  _state = st;

  // Frames that arrived before a close are read too, in whatever state this poll found: the
  // server's last words (a ban, its disconnect) often come in the same moment as the close.
  {
    std::size_t waiting = _ws->available_packet_count();
    if (waiting > 0) _rx_at = now;
    while (waiting-- > 0) {
      auto packet = _ws->get_packet();
      if (!packet) break;
      if (!_on_frame(*packet)) return;
    }
  }

  if (st == State::closed && prev != State::closed) {
    const bool was_open = _is_open;
    _is_open = false;
    std::string reason = _closing_reason;
    if (reason.empty()) reason = fmt::format("closed ({} {})", _ws->close_code(), _ws->close_reason());
    if (debug)
      engine::log_info(
          fmt::format("[sock] closed: {} (was={} prev={})", reason, was_open, state_number(prev)));
    const bool owed = _server_reason_owed;
    _server_reason_owed = false;
    _acks.clear();
    _bin_head.reset();
    _bin_parts.clear();
    _bin_bytes = 0;
    if (was_open || owed || prev == State::connecting || prev == State::open) {
      disconnected.emit(reason);
      if (!_still_current(this, self, generation)) return;
    }
  }

  _state = st;
}

bool SocketIO::_on_frame(engine::WebSocketPeer::Packet& packet) {
  if (packet.is_text) return _on_engine_packet(packet.data);
  return _on_attachment(std::move(packet.data));
}

bool SocketIO::_on_engine_packet(std::string_view text) {
  if (text.empty()) return true;
  const char type = text.front();
  text.remove_prefix(1);
  switch (type) {
    case '0': {
      if (auto open = parse_bounded(text); open && open->is_object()) {
        _ping_ms =
            std::clamp<std::int64_t>(engine::jint(*open, "pingInterval", _ping_ms), 0, MAX_PING_FIGURE_MS);
        _ping_timeout_ms = std::clamp<std::int64_t>(engine::jint(*open, "pingTimeout", _ping_timeout_ms), 0,
                                                    MAX_PING_FIGURE_MS);
      }
      _send("40");
      return true;
    }
    case '2':
      _send("3");
      return true;
    case '1':
      _closing_reason = "server closed";
      _server_reason_owed = true;
      _ws->close(1000, "");
      return true;
    case '4':
      return _on_socket_packet(text);
    default:
      return true;
  }
}

bool SocketIO::_on_socket_packet(std::string_view text) {
  if (text.empty()) return true;
  const char type = text.front();
  text.remove_prefix(1);
  // Only the main namespace is spoken; anything addressed elsewhere is not ours.
  if (!text.empty() && text.front() == '/') return true;

  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;
  switch (type) {
    case '0':
      _is_open = true;
      connected.emit();
      return _still_current(this, self, generation);
    case '1':
      _is_open = false;
      _closing_reason = "io server disconnect";
      _server_reason_owed = true;
      _ws->close(1000, "");
      return true;
    case '4':
      _closing_reason = "refused: " + std::string(text);
      _server_reason_owed = true;
      _ws->close(1000, "");
      return true;
    case '2': {
      take_id(text);  // the client never answers the server's events
      // Decoded into the tree the last such event left behind, so that its storage is reused.
      Json args = _take_scratch(text);
      if (!parse_reusing(text, args) || !args.is_array() || args.empty()) {
        _keep_scratch(std::move(args), text.size());
        return true;
      }
      const std::string name = name_of(args[0]);
      event.emit(name, args.size() > 1 ? args[1] : null_json());
      if (!self.get()) return false;  // the event's tree goes with this frame
      _keep_scratch(std::move(args), text.size());
      return _still_current(this, self, generation);
    }
    case '3': {
      const std::int64_t id = take_id(text);
      if (!_acks.contains(id)) return true;
      auto args = parse_bounded(text);
      return _complete_ack(id, args ? &*args : nullptr);
    }
    case '5':
    case '6': {
      _bin_head.reset();
      _bin_parts.clear();
      _bin_bytes = 0;
      const std::size_t dash = text.find('-');
      if (dash == std::string_view::npos || dash == 0 || dash > 4) return true;
      std::size_t n = 0;
      for (std::size_t i = 0; i < dash; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return true;
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (n > MAX_ATTACHMENTS) return true;
      text.remove_prefix(dash + 1);
      if (!text.empty() && text.front() == '/') return true;
      BinaryHead head;
      head.kind = type;
      head.n = n;
      head.id = take_id(text);
      head.json = std::string(text);
      _bin_head = std::move(head);
      if (n == 0) return _finish_binary();
      return true;
    }
    default:
      return true;
  }
}

namespace {

// The event name when the array opens with a plain string (no escapes), else "".
std::string_view peek_name(std::string_view args) {
  if (args.size() < 3 || args[0] != '[' || args[1] != '"') return {};
  const std::size_t close = args.find('"', 2);
  if (close == std::string_view::npos) return {};
  const std::string_view name = args.substr(2, close - 2);
  return name.find('\\') == std::string_view::npos ? name : std::string_view{};
}

}  // namespace

engine::Json SocketIO::_take_scratch(std::string_view packet) {
  const std::string_view name = peek_name(packet);
  for (auto it = _scratch.begin(); it != _scratch.end(); ++it) {
    if (it->first == name) {
      Json tree = std::move(it->second);
      _scratch.erase(it);
      return tree;
    }
  }
  return Json();
}

void SocketIO::_keep_scratch(engine::Json&& tree, std::size_t frame_bytes) {
  if (frame_bytes > SCRATCH_MAX_FRAME_BYTES || !tree.is_array() || tree.empty() || !tree[0].is_string())
    return;
  // Newest first; the kinds seen least recently make room.
  _scratch.emplace(_scratch.begin(), tree[0].get<std::string>(), std::move(tree));
  if (_scratch.size() > SCRATCH_KINDS) _scratch.pop_back();
}

bool SocketIO::_on_attachment(std::string&& bytes) {
  if (!_bin_head) return true;
  _bin_bytes += bytes.size();
  if (_bin_bytes > MAX_ATTACHMENT_BYTES) {
    _bin_head.reset();
    _bin_parts.clear();
    _bin_bytes = 0;
    return true;
  }
  _bin_parts.push_back(std::move(bytes));
  if (_bin_parts.size() < _bin_head->n) return true;
  return _finish_binary();
}

bool SocketIO::_finish_binary() {
  BinaryHead head = std::move(*_bin_head);
  _bin_head.reset();
  std::vector<std::string> parts = std::move(_bin_parts);
  _bin_parts.clear();
  _bin_bytes = 0;

  auto args = parse_bounded(head.json);
  if (!args || !args->is_array() || args->empty()) return true;
  fill_placeholders(*args, parts);
  if (head.kind == '6') {
    if (!_acks.contains(head.id)) return true;
    return _complete_ack(head.id, &*args);
  }
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;
  const std::string name = name_of((*args)[0]);
  Json data = args->size() > 1 ? std::move((*args)[1]) : Json(nullptr);
  event.emit(name, data);
  return _still_current(this, self, generation);
}

bool SocketIO::_complete_ack(std::int64_t id, engine::Json* args) {
  auto it = _acks.find(id);
  if (it == _acks.end()) return true;
  AckFn fn = std::move(it->second);
  _acks.erase(it);
  Json first = (args && args->is_array() && !args->empty()) ? std::move((*args)[0]) : Json(nullptr);
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;
  if (fn) fn(first);
  return _still_current(this, self, generation);
}

}  // namespace nadrel
