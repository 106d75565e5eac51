/*
 * Turns step texts into data a driver can act on, with small pure helpers for the arguments,
 * fights, floor boxes and origins such steps deal in. classify_step looks a text up in the KINDS
 * table and copies the matching row into a StepClass, and text that matches no row becomes a key
 * combination. enough_args then tells whether the argument splits into enough parts, and key_combo
 * reads the key names. step_args is the splitter under several of them, so its treatment of empty
 * parts decides what they accept. Nothing here keeps state between calls.
 */
#include "client/autotest_steps.h"

#include "client/keys.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>


namespace nadrel {
namespace {

// One row of the table, with the fields classify_step copies into StepClass. Rows that stop after
// waits need no argument parts.
struct KindRow {
  std::string_view name;
  StepPace pace;
  double next_s;
  bool waits;
  size_t need = 0;
  char sep = ':';
};

// Kinds ending in '=' carry an argument; BSAY and SEEDPICK are matched by their beginning.
constexpr KindRow KINDS[] = {
    {"FIGHT", StepPace::fight, 0, false},
    {"GOTO=", StepPace::fixed, 0.3, false, 2, ':'},
    {"TALK=", StepPace::fixed, 0.3, false, 1, ':'},
    {"CLICKMOB", StepPace::own, 0, false},
    {"CH=", StepPace::own, 0, false, 1, ':'},
    {"SEND=", StepPace::own, 0, false},
    {"SWITCH", StepPace::own, 0, false},
    {"SET=", StepPace::own, 0, false, 2, ':'},
    {"ACT=", StepPace::own, 0, false, 1, ':'},
    {"CLOSE", StepPace::fixed, 0.3, false},
    {"OPTTAB=", StepPace::own, 0, true, 1, ':'},
    {"ACTSHOT=", StepPace::own, 0, true, 1, ':'},
    {"ADMINSHOTS", StepPace::holds, 0, false},
    {"UIRESET", StepPace::holds, 0, false},
    {"HOVER=", StepPace::own, 0, false, 2, ':'},
    {"CLICK=", StepPace::own, 0, true, 2, ':'},
    {"AIMCHECK", StepPace::own, 0, true},
    {"PADON", StepPace::own, 0, false},
    {"PADB=", StepPace::own, 0, false, 1, ':'},
    {"PADAX=", StepPace::own, 0, false, 2, ':'},
    {"TOUCHTEST", StepPace::holds, 0, false},
    {"PLACE=", StepPace::fixed, 0.6, false, 3, ':'},
    {"HOUSEBOX=", StepPace::fixed, 0.6, false, 5, ':'},
    {"HOUSEEDGE=", StepPace::fixed, 0.6, false, 4, ':'},
    {"HOUSESTYLE=", StepPace::fixed, 0.6, false, 2, ':'},
    {"BUILDTAB=", StepPace::fixed, 0.4, false, 1, ':'},
    {"TOOL=", StepPace::fixed, 0.4, false, 1, ':'},
    {"BUILDFOLD", StepPace::fixed, 0.4, false},
    {"SEEDPICK", StepPace::fixed, 0.4, false},
    {"CARRY=", StepPace::fixed, 0.3, false, 1, ':'},
    // Demonstration and probe steps.
    {"BOSSDEMO=", StepPace::own, 0, false, 1, ':'},
    {"MOBDEMO=", StepPace::own, 0, false, 1, ':'},
    {"MOBROW", StepPace::own, 0, false},
    {"HITROW", StepPace::own, 0, true},
    {"HIT", StepPace::own, 0, false},
    {"GLOW=", StepPace::own, 0, false, 3, ':'},
    {"VFX=", StepPace::own, 0, false, 1, ':'},
    {"VOICE=", StepPace::own, 0, false, 2, '|'},
    {"BSAY", StepPace::own, 0, false},
    {"SCENE=", StepPace::own, 0, false, 1, ':'},
    {"SHRINE=", StepPace::own, 0, false, 1, ':'},
    {"SHRINECER=", StepPace::own, 0, false, 1, ':'},
    {"DGLOAD", StepPace::own, 0, false},
    {"GATHERDEMO", StepPace::own, 0, true},
    {"SHOPDEMO", StepPace::fixed, 0.3, false},
    {"INNDEMO", StepPace::fixed, 0.3, false},
    {"TIPDEMO", StepPace::own, 0, false},
    {"LOOK=", StepPace::own, 0, false, 2, ':'},
    {"HOUR=", StepPace::own, 0, false, 1, ':'},
    {"RELIEF=", StepPace::own, 0, false, 1, ':'},
    {"ABSHOT=", StepPace::own, 0, true, 2, ':'},
    {"RAIN=", StepPace::own, 0, false, 1, ':'},
    {"SHADOWVIEW", StepPace::own, 0, false},
    {"SHADOWPROBE", StepPace::own, 0, false},
    {"PROBE", StepPace::own, 0, false},
    {"PERF", StepPace::fixed, 999, false},
};

// The '=' belongs to the compared name, so "ACT=" does not catch "ACTSHOT=1" and the order of the
// rows does not matter.
bool by_beginning(std::string_view name) {
  return name.ends_with('=') || name == "BSAY" || name == "SEEDPICK";
}

}  // namespace

// Expects StepClass::kind, spelt as in KINDS with its '=', not the whole step text: "GOTO=" is
// found, "GOTO=400:300" is not. A kind absent from the list counts as needing no hero, so a new
// kind that does must be entered here as well.
bool needs_hero(std::string_view kind) {
  static constexpr std::string_view KINDS_NEEDING_HERO[] = {
      "FIGHT",    "GOTO=",    "TALK=", "CLICKMOB", "TOUCHTEST", "PLACE=", "HOUSEBOX=", "HOUSEEDGE=",
      "BOSSDEMO=", "MOBDEMO=", "MOBROW", "HIT",     "GLOW=",     "VFX="};
  return std::find(std::begin(KINDS_NEEDING_HERO), std::end(KINDS_NEEDING_HERO), kind) != std::end(KINDS_NEEDING_HERO);
}

// For example "GOTO=400:300" gives kind "GOTO=", arg "400:300", a fixed pace of 0.3 s and a need
// of 2 parts.
StepClass classify_step(std::string_view text) {
  for (const KindRow& k : KINDS) {
    const bool hit = by_beginning(k.name) ? text.starts_with(k.name) : text == k.name;
    if (!hit) continue;
    StepClass c;
    c.kind = std::string(k.name);
    // BSAY and SEEDPICK match by their beginning but have no '=', so whatever follows them is not
    // passed on in arg.
    if (k.name.ends_with('=')) c.arg = std::string(text.substr(k.name.size()));
    c.pace = k.pace;
    c.next_s = k.next_s;
    c.waits = k.waits;
    c.need = k.need;
    c.sep = k.sep;
    return c;
  }
  // The kind stays empty and need stays 0, so enough_args accepts a key combination and key_combo
  // has to judge its names.
  StepClass c;
  c.pace = StepPace::keys;
  return c;
}

std::vector<std::string> key_combo(std::string_view text) {
  std::vector<std::string> names;
  for (const std::string& part : step_args(text, '+')) {
    // One bad part voids the whole combination, so a misspelt name never leaves a shorter
    // combination to be pressed. "Shift+" splits into "Shift" and an empty part and is refused
    // too.
    if (part.empty() || Keys::key_from_name(part) == 0) return {};
    names.push_back(part);
  }
  return names;
}

// Slashes are dropped, so the result is a single path component: "../a b" becomes "..ab".
// Different texts can end up with the same name, as "a b" and "ab" do.
std::string picture_name(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '_' || ch == '-' || ch == '.';
    if (keep) out += ch;
  }
  if (out.empty() || out == "." || out == "..") return "_";
  return out;
}

std::optional<engine::Json> setting_literal(std::string_view text) {
  if (text == "true") return engine::Json(true);
  if (text == "false") return engine::Json(false);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      char ch = text[i];
      if (ch == '\\') {
        // The last index holds the closing quote, so a backslash just before it would use that
        // quote up and leave the text unended. In "a\" with its quotes, four characters, the
        // backslash sits at 2 and 2 + 2 reaches the size.
        if (i + 2 >= text.size()) return std::nullopt;  // the closing quote is escaped
        ch = text[++i];
      } else if (ch == '"') {
        return std::nullopt;
      }
      out += ch;
    }
    return engine::Json(out);
  }
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  // Digits and minus signs alone go through strtoll, so "3" stays an integer while "3.0" becomes a
  // decimal.
  const bool whole = s.find_first_not_of("-0123456789") == std::string::npos;
  char* end = nullptr;
  // strtoll reports overflow only through errno and does not reset it on success, so an old value
  // would make a good number fail.
  errno = 0;
  if (whole) {
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The end pointer must have moved and reached the terminator, which refuses "-" and "1-2".
    if (*end == '\0' && errno == 0 && end != s.c_str()) return engine::Json(v);
    return std::nullopt;
  }
  // strtod alone would also take "inf", "nan", hexadecimal and leading blanks, so the characters
  // are limited first. "1e999" passes this filter but overflows to infinity and fails the isfinite
  // test below.
  if (s.find_first_not_of("-+.0123456789eE") != std::string::npos) return std::nullopt;
  const double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || end == s.c_str() || !std::isfinite(v)) return std::nullopt;
  return engine::Json(v);
}

bool enough_args(const StepClass& c) {
  // A single colon already makes two parts, and further colons may belong to the value.
  if (c.kind == "SET=") return c.arg.find(':') != std::string::npos;
  return step_args(c.arg, c.sep).size() >= c.need;
}

// Beyond 40 px at least one axis exceeds 28 px, so the 10 px dead zone never leaves the hero
// without a key. For (-50, 8) only A is held. Negative dy is up.
FightMove fight_move(double dx, double dy) {
  FightMove m;
  if (std::hypot(dx, dy) <= 40.0) {
    m.attack = true;
    return m;
  }
  m.a = dx < -10.0;
  m.d = dx > 10.0;
  m.w = dy < -10.0;
  m.s = dy > 10.0;
  return m;
}

std::string fight_button(bool rmb_allowed, double roll) { return rmb_allowed && roll < 0.6 ? "rmb" : "lmb"; }

// The corners may come in either order. Hero (10, 5) with (2, 0) and (-1, 1) gives x 9 to 12 and y
// 5 to 6, eight tiles; equal corners give one.
std::vector<std::pair<int, int>> box_tiles(int hero_x, int hero_y, int x0, int y0, int x1, int y1) {
  std::vector<std::pair<int, int>> out;
  const int left = hero_x + std::min(x0, x1), right = hero_x + std::max(x0, x1);
  const int top = hero_y + std::min(y0, y1), bottom = hero_y + std::max(y0, y1);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) out.emplace_back(x, y);
  return out;
}

bool loopback_origin(std::string_view origin) {
  const size_t scheme = origin.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view host = origin.substr(scheme + 3);
  // The host part ends at the first '/', '?' or '#', so a later '@' or ':' in a path plays no part
  // in the tests below.
  host = host.substr(0, host.find_first_of("/?#"));
  // Text before an '@' is user information and the real host follows it, so a loopback name in
  // front of it proves nothing.
  if (host.find('@') != std::string_view::npos) return false;
  if (host.starts_with('[')) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    // Behind the bracket only a port may follow; its digits are not examined.
    if (!rest.empty() && !rest.starts_with(':')) return false;
    return host.substr(0, close + 1) == "[::1]";
  }
  host = host.substr(0, host.find(':'));
  std::string lower;
  for (char ch : host) lower += char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (lower == "localhost") return true;
  // 127.0.0.0/8, written as four decimal parts.
  const std::vector<std::string> parts = step_args(lower, '.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const std::string& p : parts) {
    // The length and digit tests run before std::stoi, which would throw on an empty, non-numeric
    // or very long part.
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > 255)
      return false;
  }
  return true;
}

// n separators give n + 1 parts, empty ones included: "a:" gives "a" and "". Only an empty
// argument gives no parts at all, which is why it fails any need above 0.
std::vector<std::string> step_args(std::string_view arg, char sep) {
  std::vector<std::string> out;
  if (arg.empty()) return out;
  size_t from = 0;
  for (;;) {
    const size_t at = arg.find(sep, from);
    out.emplace_back(arg.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

}  // namespace nadrel
