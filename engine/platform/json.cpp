#include "engine/platform/json.h"

#include "engine/platform/json_key_index.h"
#include "engine/platform/json_reader.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace {

const Json& empty_object() {
  static const Json value = Json::object();
  return value;
}

const Json& empty_array() {
  static const Json value = Json::array();
  return value;
}

const Json* at_index(const Json& j, std::size_t index) {
  if (!j.is_array() || index >= j.size()) return nullptr;
  return &j[index];
}

std::string as_str(const Json* v, std::string_view def) {
  if (v && v->is_string()) return v->get_ref<const std::string&>();
  return std::string(def);
}

std::int64_t as_int(const Json* v, std::int64_t def) {
  if (!v) return def;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(u)
               : def;
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    // 2^63 is exact as a double; anything at or past it (and NaN) does not fit.
    constexpr double LIMIT = 9223372036854775808.0;
    if (!(d >= -LIMIT && d < LIMIT)) return def;
    return static_cast<std::int64_t>(std::trunc(d));
  }
  return def;
}

double as_num(const Json* v, double def) {
  if (!v) return def;
  if (v->is_number_float()) return v->get<double>();
  if (v->is_number_unsigned()) return static_cast<double>(v->get<std::uint64_t>());
  if (v->is_number_integer()) return static_cast<double>(v->get<std::int64_t>());
  return def;
}

bool as_bool(const Json* v, bool def) { return v && v->is_boolean() ? v->get<bool>() : def; }

const Json& as_obj(const Json* v) { return v && v->is_object() ? *v : empty_object(); }

const Json& as_arr(const Json* v) { return v && v->is_array() ? *v : empty_array(); }

// Builds the value for the library's parser. Its own builder finds each key of an object by a
// linear search of the keys before it, which makes an object of many keys quadratic; this one keeps
// each open object's members apart with an index of their keys and moves them into place, at their
// exact size, when the object closes. Key order and repeated keys (first place, last value) come
// out as with the library's builder. Nesting is limited as the network reader limits it.
class DomBuilder {
 public:
  explicit DomBuilder(Json& root) : _root(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t& /*text*/) { return put(Json(v)); }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t /*size*/) { return open(true); }
  bool start_array(std::size_t /*size*/) { return open(false); }

  bool key(Json::string_t& k) {
    Frame& f = top();
    const auto key_at = [&f](std::size_t pos) -> std::string_view { return f.members[pos].first; };
    const std::size_t count = f.members.size();
    const std::size_t found = json_detail::find_key(k, count, f.indexed, f.index, key_at);
    if (found != json_detail::KeyIndex::NOT_FOUND) {
      f.pending = found;  // the last value wins, in the first place
      return true;
    }
    f.members.emplace_back(std::move(k), nullptr);
    f.pending = count;
    json_detail::note_key(f.members.back().first, count, f.indexed, f.index, key_at);
    return true;
  }

  bool end_object() {
    Frame& f = top();
    Json::object_t members;
    members.reserve(f.members.size());
    for (auto& [k, v] : f.members) members.emplace_back(std::move(k), std::move(v));
    f.members.clear();
    --_depth;
    return put(Json(std::move(members)));
  }

  bool end_array() {
    Frame& f = top();
    Json::array_t items;
    items.reserve(f.items.size());
    for (auto& v : f.items) items.push_back(std::move(v));
    f.items.clear();
    --_depth;
    return put(Json(std::move(items)));
  }

  bool parse_error(std::size_t /*at*/, const std::string& /*token*/, const nlohmann::detail::exception& /*e*/) {
    return false;
  }

 private:
  // Frames stay allocated when they close, for the next container at the same depth.
  struct Frame {
    bool is_object = false;
    std::vector<std::pair<std::string, Json>> members;
    std::vector<Json> items;
    json_detail::KeyIndex index;
    bool indexed = false;
    std::size_t pending = 0;  // the member the next value goes to
  };

  Frame& top() { return _frames[_depth - 1]; }

  bool open(bool is_object) {
    if (_depth >= JsonReader::MAX_DEPTH) return false;
    if (_depth == _frames.size()) _frames.emplace_back();
    Frame& f = _frames[_depth++];
    f.is_object = is_object;
    f.indexed = false;
    return true;
  }

  bool put(Json&& v) {
    if (_depth == 0) {
      _root = std::move(v);
      return true;
    }
    Frame& f = top();
    if (f.is_object) {
      f.members[f.pending].second = std::move(v);
    } else {
      f.items.push_back(std::move(v));
    }
    return true;
  }

  Json& _root;
  std::vector<Frame> _frames;
  std::size_t _depth = 0;
};

}  // namespace

std::optional<Json> json_parse(std::string_view text) {
  try {
    Json out;
    DomBuilder builder(out);
    if (!Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true)) return std::nullopt;
    return out;
  } catch (...) {
    // Out of memory on a hostile document is the only thing left that can throw here.
    return std::nullopt;
  }
}

std::string json_dump(const Json& j) {
  try {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

const Json* jfind(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::string jstr(const Json& j, std::string_view key, std::string_view def) {
  return as_str(jfind(j, key), def);
}
std::int64_t jint(const Json& j, std::string_view key, std::int64_t def) {
  return as_int(jfind(j, key), def);
}
double jnum(const Json& j, std::string_view key, double def) { return as_num(jfind(j, key), def); }
bool jbool(const Json& j, std::string_view key, bool def) { return as_bool(jfind(j, key), def); }
const Json& jobj(const Json& j, std::string_view key) { return as_obj(jfind(j, key)); }
const Json& jarr(const Json& j, std::string_view key) { return as_arr(jfind(j, key)); }

std::string jstr(const Json& j, std::size_t index, std::string_view def) {
  return as_str(at_index(j, index), def);
}
std::int64_t jint(const Json& j, std::size_t index, std::int64_t def) {
  return as_int(at_index(j, index), def);
}
double jnum(const Json& j, std::size_t index, double def) { return as_num(at_index(j, index), def); }
bool jbool(const Json& j, std::size_t index, bool def) { return as_bool(at_index(j, index), def); }
const Json& jobj(const Json& j, std::size_t index) { return as_obj(at_index(j, index)); }
const Json& jarr(const Json& j, std::size_t index) { return as_arr(at_index(j, index)); }

}  // namespace engine
