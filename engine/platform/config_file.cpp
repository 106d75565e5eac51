/*
 * Keeps all sections in one Json object of objects and moves it to and from line-based text, plain
 * or encrypted. On the way out, to_text walks the sections and passes each value through
 * encode_value, which tags what JSON cannot hold; from_text splits lines, reads names and undoes
 * the tags with decode_value. The four disk calls wrap these two with reading, sealing and atomic
 * writing. from_text fills a separate object and moves it into _sections as its last step, so a
 * failure at any line changes nothing.
 */
#include "engine/platform/config_file.h"

#include "engine/platform/base64.h"
#include "engine/platform/crypto.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

namespace {

constexpr const char* TAG = "$";
constexpr const char* TAG_VALUE = "v";

// Decodes each sequence to its code point, since checks on single bytes would let some bad forms
// by. E2 82 AC starts with cp = 2, grows to 0x82 and then to 0x20AC, which is past 0x800 and so a
// proper three-byte form. An empty string is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    std::uint32_t cp;
    // C0 and C1 could only start overlong two-byte forms, so leads begin at C2 and length 2 needs
    // no overlong check below.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::string_view bytes_view(const Json::binary_t& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Json tagged(const char* kind, Json value) {
  Json out = Json::object();
  out[TAG] = kind;
  out[TAG_VALUE] = std::move(value);
  return out;
}

// What a value is written as (see the header's table).
bool encode_value(const Json& in, Json& out, int depth, std::string& err) {
  // A value directly under a key has depth 0, so depth 200 still passes and 201 fails. The limit
  // also bounds the recursion.
  if (depth > ConfigFile::MAX_DEPTH) {
    err = "a value is nested too deeply";
    return false;
  }
  switch (in.type()) {
    case Json::value_t::binary:
      out = tagged("bytes", base64_encode(bytes_view(in.get_binary())));
      return true;
    case Json::value_t::number_float: {
      double d = in.get<double>();
      // The library dumps a number that is not finite as null, so these must be tagged before they
      // reach dump.
      if (std::isnan(d))
        out = tagged("num", "nan");
      else if (std::isinf(d))
        out = tagged("num", d > 0 ? "inf" : "-inf");
      else
        out = in;
      return true;
    }
    case Json::value_t::string: {
      const auto& s = in.get_ref<const std::string&>();
      out = valid_utf8(s) ? in : tagged("str", base64_encode(s));
      return true;
    }
    case Json::value_t::array: {
      out = Json::array();
      for (const auto& item : in) {
        Json e;
        if (!encode_value(item, e, depth + 1, err)) return false;
        out.push_back(std::move(e));
      }
      return true;
    }
    case Json::value_t::object: {
      bool plain = true;
      for (const auto& [k, v] : in.items()) {
        (void)v;
        // A dictionary with its own "$" key would be taken for a tagged value when read. One such
        // key, or one with bad UTF-8, turns the whole dictionary into pairs: {"$":1} becomes
        // {"$":"dict","v":[["$",1]]}.
        if (k == TAG || !valid_utf8(k)) {
          plain = false;
          break;
        }
      }
      if (plain) {
        out = Json::object();
        for (const auto& [k, v] : in.items()) {
          Json e;
          if (!encode_value(v, e, depth + 1, err)) return false;
          out[k] = std::move(e);
        }
      } else {
        Json pairs = Json::array();
        for (const auto& [k, v] : in.items()) {
          Json ek, ev;
          // Keys go through encode_value too, so one that is not valid UTF-8 becomes a "str" tag
          // within its pair. Depth grows by one per pair, just as decode_tagged counts it, so a
          // value that passes the limit here passes it there.
          if (!encode_value(Json(k), ek, depth + 1, err) || !encode_value(v, ev, depth + 1, err))
            return false;
          pairs.push_back(Json::array({std::move(ek), std::move(ev)}));
        }
        out = tagged("dict", std::move(pairs));
      }
      return true;
    }
    case Json::value_t::discarded:
      out = nullptr;
      return true;
    default:
      out = in;
      return true;
  }
}

bool decode_value(const Json& in, Json& out, int depth, std::string& err);

bool decode_tagged(const Json& in, Json& out, int depth, std::string& err) {
  const Json* kind = jfind(in, TAG);
  const Json* value = jfind(in, TAG_VALUE);
  if (in.size() != 2 || !kind || !value || !kind->is_string()) {
    err = "a tagged value is malformed";
    return false;
  }
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "bytes" || k == "str") {
    std::optional<std::string> raw;
    if (value->is_string()) raw = base64_decode(value->get_ref<const std::string&>());
    if (!raw) {
      err = "a tagged value has bad Base64";
      return false;
    }
    if (k == "str")
      out = std::move(*raw);
    else
      out = Json::binary(Json::binary_t::container_type(raw->begin(), raw->end()));
    return true;
  }
  if (k == "num") {
    std::string v = jstr(in, TAG_VALUE);
    if (v == "nan")
      out = std::numeric_limits<double>::quiet_NaN();
    else if (v == "inf")
      out = std::numeric_limits<double>::infinity();
    else if (v == "-inf")
      out = -std::numeric_limits<double>::infinity();
    else {
      err = "a tagged number is unknown";
      return false;
    }
    return true;
  }
  if (k == "dict") {
    if (!value->is_array()) {
      err = "a tagged dictionary is malformed";
      return false;
    }
    out = Json::object();
    for (const auto& pair : *value) {
      Json key, item;
      // An error from a nested value is kept as it is; the general message fills in only when the
      // pair itself has the wrong shape and err is still empty. The caller must therefore pass in
      // an empty err.
      if (!pair.is_array() || pair.size() != 2 || !decode_value(pair[0], key, depth + 1, err) ||
          !decode_value(pair[1], item, depth + 1, err))
        return err.empty() ? (err = "a tagged dictionary is malformed", false) : false;
      if (!key.is_string()) {
        err = "a dictionary key is not a string";
        return false;
      }
      // The key is stored directly, so "$" comes back as an ordinary key. When a key repeats, the
      // last pair wins.
      out[key.get_ref<const std::string&>()] = std::move(item);
    }
    return true;
  }
  err = "a tagged value has an unknown kind";
  return false;
}

bool decode_value(const Json& in, Json& out, int depth, std::string& err) {
  if (depth > ConfigFile::MAX_DEPTH) {
    err = "a value is nested too deeply";
    return false;
  }
  switch (in.type()) {
    // The parser reports integers without a minus sign as unsigned, so 100 is turned back into a
    // signed number here. From 9223372036854775808 on they do not fit and stay unsigned.
    case Json::value_t::number_unsigned: {
      auto u = in.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        out = static_cast<std::int64_t>(u);
      else
        out = in;
      return true;
    }
    case Json::value_t::array: {
      out = Json::array();
      for (const auto& item : in) {
        Json e;
        if (!decode_value(item, e, depth + 1, err)) return false;
        out.push_back(std::move(e));
      }
      return true;
    }
    case Json::value_t::object: {
      // Any object with a "$" key goes the tagged way, even one typed by hand, and fails if its
      // form is not known. Depth is passed on unchanged, since the tag is no level of its own.
      if (jfind(in, TAG)) return decode_tagged(in, out, depth, err);
      out = Json::object();
      for (const auto& [k, v] : in.items()) {
        Json e;
        if (!decode_value(v, e, depth + 1, err)) return false;
        out[k] = std::move(e);
      }
      return true;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      err = "a value is not JSON";
      return false;
    default:
      out = in;
      return true;
  }
}

// Leaves out '[', '"', ';', '#', '=' and blanks, the characters that steer from_text, so a bare
// name cannot be mistaken for another kind of line.
bool bare_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '/';
}

bool bare_name(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!bare_char(c)) return false;
  return true;
}

bool write_name(std::string_view name, std::string& out, std::string& err) {
  if (bare_name(name)) {
    out += name;
    return true;
  }
  // Names have no tagged form, unlike dictionary keys inside a value, so bad UTF-8 is an error
  // here.
  if (!valid_utf8(name)) {
    err = "a section or key name is not valid UTF-8";
    return false;
  }
  out += json_dump(Json(std::string(name)));
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Reads a JSON string literal at the start of `s`; `used` is its length with both quotes.
std::optional<std::string> read_quoted(std::string_view s, std::size_t& used) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // Steps over the escaped character, so that an escaped quote does not end the literal. For
    // "a\"b" = 1 the scan goes on to the third quote and used is 6.
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      used = i + 1;
      auto j = json_parse(s.substr(0, used));
      if (!j || !j->is_string()) return std::nullopt;
      return j->get<std::string>();
    }
  }
  return std::nullopt;
}

// Stops at the first character that is not bare and leaves the rest to the caller: for "ui_scale =
// 100" used is 8. Rely on used only when a name is returned.
std::optional<std::string> read_name(std::string_view s, std::size_t& used) {
  if (!s.empty() && s.front() == '"') return read_quoted(s, used);
  std::size_t n = 0;
  while (n < s.size() && bare_char(s[n])) ++n;
  if (n == 0) return std::nullopt;
  used = n;
  return std::string(s.substr(0, n));
}

FileResult line_error(std::size_t line, const char* what) {
  return FileResult::failure("line " + std::to_string(line) + ": " + what);
}

FileResult with_path(const std::filesystem::path& path, FileResult r) {
  if (!r.ok) r.error = path.string() + ": " + r.error;
  return r;
}

// The key that seals a file for a pass; the pass itself is never kept.
std::string key_for(std::string_view pass) { return sha256(pass); }

}  // namespace

Json ConfigFile::get_value(std::string_view section, std::string_view key, const Json& def) const {
  const Json* v = jfind(jobj(_sections, section), key);
  return v ? *v : def;
}

void ConfigFile::set_value(std::string_view section, std::string_view key, Json value) {
  // A new section starts as null and is made an object here, so that each entry of _sections stays
  // a dictionary, as to_text and keys expect.
  Json& s = _sections[std::string(section)];
  if (!s.is_object()) s = Json::object();
  s[std::string(key)] = std::move(value);
}

bool ConfigFile::has_section(std::string_view section) const { return jfind(_sections, section) != nullptr; }

bool ConfigFile::has_key(std::string_view section, std::string_view key) const {
  return jfind(jobj(_sections, section), key) != nullptr;
}

void ConfigFile::erase_section_key(std::string_view section, std::string_view key) {
  auto it = _sections.find(section);
  if (it != _sections.end()) it->erase(std::string(key));
}

void ConfigFile::erase_section(std::string_view section) { _sections.erase(std::string(section)); }

void ConfigFile::clear() { _sections = Json::object(); }

std::vector<std::string> ConfigFile::sections() const {
  std::vector<std::string> out;
  for (const auto& [name, v] : _sections.items()) {
    (void)v;
    out.push_back(name);
  }
  return out;
}

std::vector<std::string> ConfigFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  for (const auto& [name, v] : jobj(_sections, section).items()) {
    (void)v;
    out.push_back(name);
  }
  return out;
}

Json ConfigFile::get_section(std::string_view section) const { return jobj(_sections, section); }

bool ConfigFile::replace_section(std::string_view section, const Json& values) {
  if (!values.is_object()) return false;
  _sections[std::string(section)] = values;
  return true;
}

FileResult ConfigFile::to_text(std::string& out) const {
  std::string text;
  std::string err;
  bool first = true;
  for (const auto& [section, entries] : _sections.items()) {
    if (!first) text += '\n';
    first = false;
    text += '[';
    if (!write_name(section, text, err)) return FileResult::failure(err);
    text += "]\n";
    for (const auto& [key, value] : entries.items()) {
      Json stored;
      if (!write_name(key, text, err) || !encode_value(value, stored, 0, err))
        return FileResult::failure(err);
      text += " = ";
      try {
        // A compact dump escapes line breaks inside strings, so an entry stays on one line and
        // from_text can split at '\n'. The strict handler throws on bad UTF-8 rather than altering
        // the text, and the catch turns that into a failed result.
        text += stored.dump(-1, ' ', false, Json::error_handler_t::strict);
      } catch (...) {
        return FileResult::failure("a value cannot be written as JSON");
      }
      text += '\n';
    }
  }
  out = std::move(text);
  return FileResult::success();
}

FileResult ConfigFile::from_text(std::string_view text) {
  try {
    // Some editors put a UTF-8 byte order mark first; left in, it would make the first line
    // malformed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Json parsed = Json::object();
    Json* current = nullptr;
    std::size_t line_no = 0;
    while (!text.empty()) {
      ++line_no;
      std::size_t end = text.find('\n');
      std::string_view line = trim(text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      // Blank and comment lines are skipped only after they are counted, so the line numbers in
      // errors match those in an editor.
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        if (line.back() != ']') return line_error(line_no, "a section line does not end with ']'");
        std::string_view inner = trim(line.substr(1, line.size() - 2));
        std::size_t used = 0;
        auto name = read_name(inner, used);
        // The name must fill the brackets: in "[a b]" only 1 of 3 characters is read, so the line
        // fails.
        if (!name || used != inner.size()) return line_error(line_no, "a section name is malformed");
        // A section that appears twice goes on filling the same dictionary, and a repeated key
        // takes its last value.
        Json& s = parsed[*name];
        if (!s.is_object()) s = Json::object();
        // This points into parsed, so it is set again right after each insertion there.
        current = &s;
        continue;
      }
      std::size_t used = 0;
      auto key = read_name(line, used);
      if (!key) return line_error(line_no, "a key is malformed");
      std::string_view rest = trim(line.substr(used));
      if (rest.empty() || rest.front() != '=') return line_error(line_no, "a key is not followed by '='");
      if (!current) return line_error(line_no, "a key stands before any section");
      auto raw = json_parse(trim(rest.substr(1)));
      if (!raw) return line_error(line_no, "a value is not valid JSON");
      Json value;
      std::string err;
      if (!decode_value(*raw, value, 0, err)) return line_error(line_no, err.c_str());
      (*current)[*key] = std::move(value);
    }
    _sections = std::move(parsed);
    return FileResult::success();
  } catch (...) {
    return FileResult::failure("the text cannot be read");
  }
}

FileResult ConfigFile::load(const std::filesystem::path& path) {
  auto bytes = files::read_file(path);
  if (!bytes) return FileResult::failure("cannot read " + path.string());
  return with_path(path, from_text(*bytes));
}

FileResult ConfigFile::save(const std::filesystem::path& path) const {
  std::string text;
  FileResult r = to_text(text);
  if (!r.ok) return with_path(path, r);
  return files::write_atomic(path, text);
}

FileResult ConfigFile::load_encrypted_pass(const std::filesystem::path& path, std::string_view pass) {
  auto bytes = files::read_file(path);
  if (!bytes) return FileResult::failure("cannot read " + path.string());
  std::string_view all = *bytes;
  // Header, nonce and tag take 8 + 12 + 16 = 36 bytes, which is also the size of a sealed empty
  // text, so exactly 36 passes.
  if (all.size() < ENCRYPTED_MAGIC.size() + GCM_NONCE_BYTES + GCM_TAG_BYTES ||
      all.substr(0, ENCRYPTED_MAGIC.size()) != ENCRYPTED_MAGIC)
    return FileResult::failure(path.string() + ": not an encrypted configuration file");
  // The digest is 32 bytes for a pass of any length, which is the key size aes256_gcm_open
  // demands.
  std::string key = key_for(pass);
  auto plain = aes256_gcm_open(key, all.substr(ENCRYPTED_MAGIC.size()), ENCRYPTED_MAGIC);
  wipe(key);
  // A failed authentication does not tell a wrong pass from changed bytes, so the message names
  // both.
  if (!plain) return FileResult::failure(path.string() + ": wrong pass, or the file is damaged");
  FileResult r = from_text(*plain);
  // from_text is done with its view of this buffer, which can now be wiped whether or not the text
  // was readable.
  wipe(*plain);
  return with_path(path, r);
}

FileResult ConfigFile::save_encrypted_pass(const std::filesystem::path& path, std::string_view pass) const {
  std::string text;
  FileResult r = to_text(text);
  if (!r.ok) return with_path(path, r);
  std::string key = key_for(pass);
  auto box = aes256_gcm_seal(key, text, ENCRYPTED_MAGIC);
  wipe(key);
  // Key and text are wiped before box is checked, so both ways out have them cleared.
  wipe(text);
  if (!box) return FileResult::failure(path.string() + ": cannot encrypt");
  return files::write_atomic(path, std::string(ENCRYPTED_MAGIC) + *box, 0600);
}

}  // namespace engine
