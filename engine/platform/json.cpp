#include "engine/platform/json.h"

#include <cmath>
#include <limits>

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

}  // namespace

std::optional<Json> json_parse(std::string_view text) {
  try {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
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
