/*
 * Resolves an action to a pad code in two layers: an entry in the map of changes wins, otherwise
 * the default in the action's row counts. That map, the fake pad, the capture hook and the
 * attached input share one State object, and the changed signal lives apart from it. A query such
 * as held() runs from action to code to down(), which asks either the fake pad or the real ones.
 * The functions that work with the changes load them first through ensure_loaded(), while
 * set_code() and reset() then alter the map, write it out and emit changed, in that order. Labels
 * take the same action-to-code step and then depend on the name of the first real pad.
 */
#include "client/pad.h"

#include "client/settings_file.h"

#include "engine/core/log.h"
#include "engine/core/signal.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/input.h"
#include "engine/platform/json.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace nadrel {

namespace {

struct State {
  // An entry of NONE means the player unbound the action, which is not the same as no entry. The
  // transparent comparator lets find() take a string_view without building a string.
  std::map<std::string, int, std::less<>> custom;  // only codes that differ from the default
  bool loaded = false;
  bool in_use = false;
  std::function<void(int)> capture;
  bool fake = false;
  std::map<int, bool> fake_down;
  std::map<int, float> fake_axes;
  engine::Input* input = nullptr;
};

// A function-local static is built on first use, so calls from other files' static initialisers
// also find it constructed.
State& state() {
  static State s;
  return s;
}

constexpr std::array<int, 23> ALL_CODES = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,   10, 11,
                                           12, 13, 14, 15, 16, 17, 18, 19, 20, 100, 101};

const PadAction* find_row(std::string_view id) {
  for (const PadAction& row : Pad::ACTIONS)
    if (row.id == id) return &row;
  return nullptr;
}

// Null while no input is attached, so callers test the result before they ask for devices.
engine::Gamepads* real_pads() {
  engine::Input* input = state().input;
  return input ? &input->gamepads() : nullptr;
}

float fake_axis(int axis) {
  auto it = state().fake_axes.find(axis);
  return it != state().fake_axes.end() ? it->second : 0.0f;
}

int trigger_axis(int code) { return code == Pad::TRIGGER_L ? Pad::AXIS_TRIGGER_L : Pad::AXIS_TRIGGER_R; }

// The flag is set before the read, so a missing or malformed section leaves the defaults in force
// and is not read again until reload() or reset_run_state() clears the flag.
void ensure_loaded() {
  State& s = state();
  if (s.loaded) return;
  s.loaded = true;
  s.custom.clear();
  const engine::Json section = SettingsFile::read_section(Pad::SECTION);
  if (!section.is_object()) return;
  for (const auto& [name, value] : section.items()) {
    // A hand-edited file may hold anything: keep only entries that name an action and a code.
    if (!Pad::has(name) || !value.is_number_integer()) {
      ENGINE_LOG_WARNING("[pad] ignoring the stored binding \"" + name + "\"");
      continue;
    }
    const int64_t code = value.get<int64_t>();
    // The range is tested on the 64-bit value before it is narrowed: 4294967296 cast to int would
    // typically become 0 and pass as BUTTON_A. is_code() then rejects the gap from 21 to 99.
    if (code != Pad::NONE && !(code >= 0 && code <= Pad::TRIGGER_R && Pad::is_code(int(code)))) {
      ENGINE_LOG_WARNING("[pad] ignoring the stored binding \"" + name + "\": not a pad code");
      continue;
    }
    s.custom[name] = int(code);
  }
}

// Writes entries for changed actions only, so with no changes an empty object replaces the
// section. A failure is logged here and also returned for the caller to show.
engine::FileResult save() {
  engine::Json section = engine::Json::object();
  for (const PadAction& row : Pad::ACTIONS) {
    auto it = state().custom.find(row.id);
    if (it != state().custom.end()) section[std::string(row.id)] = it->second;
  }
  engine::FileResult r = SettingsFile::replace_section(Pad::SECTION, section);
  if (!r.ok) ENGINE_LOG_WARNING("[pad] the pad bindings were not saved: " + r.error);
  return r;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

std::string lower(std::string text) {
  // std::tolower is undefined for negative values, which the bytes of a non-ASCII pad name can be
  // where char is signed.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void Pad::attach_input(engine::Input* input) { state().input = input; }

bool Pad::has(std::string_view id) { return find_row(id) != nullptr; }

int Pad::default_code(std::string_view id) {
  const PadAction* row = find_row(id);
  return row ? row->code : NONE;
}

int Pad::code(std::string_view id) {
  const PadAction* row = find_row(id);
  if (!row) return NONE;
  ensure_loaded();
  auto it = state().custom.find(id);
  return it != state().custom.end() ? it->second : row->code;
}

// Both arguments are checked before anything is touched. Loading has to come before the edit,
// because ensure_loaded() clears the map and would wipe a binding written earlier.
engine::FileResult Pad::set_code(std::string_view id, int code) {
  if (!has(id)) return engine::FileResult::failure("pad: no action \"" + std::string(id) + "\"");
  if (code != NONE && !is_code(code))
    return engine::FileResult::failure("pad: " + std::to_string(code) + " is not a pad code");
  ensure_loaded();
  State& s = state();
  if (code != NONE) {
    // Keeps a code on one action at a time. Binding "interact" to 2 finds "attack" on 2 by default
    // and stores NONE for it. NONE itself is exempt, since several actions may be unbound
    // together.
    for (const PadAction& row : ACTIONS)
      if (row.id != id && Pad::code(row.id) == code) s.custom[std::string(row.id)] = NONE;
  }
  s.custom[std::string(id)] = code;
  // Drops entries that match the default again. Giving 2 back to "attack" erases its entry, while
  // "interact" stays stored as NONE. "guild" defaults to NONE, so losing its code leaves no entry
  // at all.
  std::erase_if(s.custom, [](const auto& entry) { return entry.second == default_code(entry.first); });
  engine::FileResult r = save();
  // Emitted even when the save failed, because the new binding already holds in memory and
  // handlers that call code() see it.
  Pad::changed().emit();
  return r;
}

engine::FileResult Pad::reset() {
  ensure_loaded();
  state().custom.clear();
  engine::FileResult r = save();
  Pad::changed().emit();
  return r;
}

bool Pad::is_using() { return state().in_use; }

void Pad::set_using(bool on) {
  if (state().in_use == on) return;
  state().in_use = on;
  changed().emit();
}

engine::Signal<>& Pad::changed() {
  static engine::Signal<> signal;
  return signal;
}

bool Pad::connected() {
  if (state().fake) return true;
  engine::Gamepads* pads = real_pads();
  return pads && !pads->devices().empty();
}

// The triggers have no button index, so they are read from their axes, and a value of exactly
// TRIGGER_ON does not count as pressed. While the fake pad is on, the real pads are not consulted
// here.
bool Pad::down(int code) {
  if (code == NONE || !is_code(code)) return false;
  const bool trigger = code == TRIGGER_L || code == TRIGGER_R;
  if (state().fake) {
    if (trigger) return fake_axis(trigger_axis(code)) > TRIGGER_ON;
    auto it = state().fake_down.find(code);
    return it != state().fake_down.end() && it->second;
  }
  engine::Gamepads* pads = real_pads();
  if (!pads) return false;
  for (int device : pads->devices()) {
    if (trigger ? pads->axis(device, trigger_axis(code)) > TRIGGER_ON : pads->button_pressed(device, code))
      return true;
  }
  return false;
}

bool Pad::held(std::string_view id) { return down(code(id)); }

const std::array<int, 23>& Pad::all_codes() { return ALL_CODES; }

bool Pad::is_code(int code) { return std::find(ALL_CODES.begin(), ALL_CODES.end(), code) != ALL_CODES.end(); }

engine::Vec2 Pad::stick(Stick which) {
  const int ax = which == Stick::right ? AXIS_RIGHT_X : AXIS_LEFT_X;
  // Relies on each stick's y axis being numbered directly after its x axis.
  const int ay = ax + 1;
  engine::Vec2 best;
  if (state().fake) best = {fake_axis(ax), fake_axis(ay)};
  if (engine::Gamepads* pads = real_pads()) {
    for (int device : pads->devices()) {
      const engine::Vec2 v{pads->axis(device, ax), pads->axis(device, ay)};
      // The comparison is strict, so on equal lengths the earlier candidate stays, the fake pad
      // being the first.
      if (v.length() > best.length()) best = v;
    }
  }
  const float length = best.length();
  // Besides applying the dead zone, this return keeps a centred stick from reaching the division
  // by length below.
  if (length < DEAD) return {};
  // A length of 0.61 gives (0.61 - 0.22) / 0.78 = 0.5. A corner push of (1, 1) has length 1.41 and
  // is capped at 1, so the result is about (0.71, 0.71) and diagonals are no faster than straight
  // pushes.
  const float stretched = std::min(1.0f, (length - DEAD) / (1.0f - DEAD));
  return best * (stretched / length);
}

std::vector<std::string> Pad::device_names() {
  std::vector<std::string> out;
  if (state().fake) out.emplace_back(FAKE_NAME);
  if (engine::Gamepads* pads = real_pads()) {
    for (int device : pads->devices()) out.push_back(pads->name(device));
  }
  return out;
}

// The fake pad has no say here: without a real pad, or with a name that matches no family, the
// answer is "xbox".
std::string Pad::style() {
  engine::Gamepads* pads = real_pads();
  if (!pads) return "xbox";
  const std::vector<int> devices = pads->devices();
  if (devices.empty()) return "xbox";
  const std::string name = lower(pads->name(devices.front()));
  if (contains_any(name, {"ps3", "ps4", "ps5", "dualshock", "dualsense", "playstation", "sony"})) return "ps";
  if (contains_any(name, {"nintendo", "switch", "joy-con"})) return "nintendo";
  return "xbox";
}

std::string Pad::code_label(int code) {
  // Per family: xbox, ps, nintendo. The labels name the button at each place of the layout.
  struct FamilyLabels {
    int code;
    std::array<std::string_view, 3> names;
  };
  static constexpr std::array<FamilyLabels, 10> BY_FAMILY = {{
      {BUTTON_A, {"A", "✕", "B"}},
      {BUTTON_B, {"B", "○", "A"}},
      {BUTTON_X, {"X", "□", "Y"}},
      {BUTTON_Y, {"Y", "△", "X"}},
      {BUTTON_LEFT_SHOULDER, {"LB", "L1", "L"}},
      {BUTTON_RIGHT_SHOULDER, {"RB", "R1", "R"}},
      {TRIGGER_L, {"LT", "L2", "ZL"}},
      {TRIGGER_R, {"RT", "R2", "ZR"}},
      {BUTTON_BACK, {"View", "Share", "−"}},
      {BUTTON_START, {"Menu", "Options", "+"}},
  }};
  for (const FamilyLabels& row : BY_FAMILY) {
    if (row.code != code) continue;
    const std::string family = style();
    // The index must match the column order of BY_FAMILY. Code 0, the bottom face button, thus
    // reads "A", "✕" or "B" depending on the pad.
    const size_t index = family == "ps" ? 1 : family == "nintendo" ? 2 : 0;
    return std::string(row.names[index]);
  }
  switch (code) {
    case NONE:
      return "—";
    case BUTTON_GUIDE:
      return "Home";
    case BUTTON_LEFT_STICK:
      return "L3";
    case BUTTON_RIGHT_STICK:
      return "R3";
    case DPAD_UP:
      return "D-pad ↑";
    case DPAD_DOWN:
      return "D-pad ↓";
    case DPAD_LEFT:
      return "D-pad ←";
    case DPAD_RIGHT:
      return "D-pad →";
    case BUTTON_TOUCHPAD:
      return "Touchpad";
    default:
      // Codes 15 to 19 have no name of their own and end up here, for example as "Button 15".
      return "Button " + std::to_string(code);
  }
}

std::string Pad::label(std::string_view id) { return code_label(code(id)); }

std::string Pad::menu_help() {
  // Filled by hand rather than through printf, so the labels are never read as a format.
  const std::array<std::string, 3> fill = {code_label(BUTTON_A), code_label(BUTTON_X), code_label(BUTTON_B)};
  std::string out;
  size_t next = 0;
  std::string_view rest = MENU_HELP;
  while (!rest.empty()) {
    const size_t at = rest.find("%s");
    // Once the three labels are used up, the remaining text is copied as it stands, including any
    // further "%s".
    if (at == std::string_view::npos || next == fill.size()) {
      out += rest;
      break;
    }
    out += rest.substr(0, at);
    out += fill[next++];
    rest.remove_prefix(at + 2);
  }
  return out;
}

void Pad::set_capture(std::function<void(int)> on_code) { state().capture = std::move(on_code); }

void Pad::cancel_capture() { state().capture = nullptr; }

bool Pad::capturing() { return static_cast<bool>(state().capture); }

bool Pad::deliver_capture(int code) {
  if (!state().capture) return false;
  std::function<void(int)> once = std::move(state().capture);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly. Doing
  // this after the call would erase a hook that the callback had just set.
  state().capture = nullptr;
  once(code);
  return true;
}

void Pad::switch_fake_on() { state().fake = true; }

bool Pad::fake() { return state().fake; }

void Pad::set_fake_down(int code, bool held) { state().fake_down[code] = held; }

void Pad::set_fake_axis(int axis, float value) {
  // The automation driver reads its values from scripts: anything but a number in range rests.
  state().fake_axes[axis] = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// Returns the live map rather than a snapshot: later calls to set_code(), reset() or reload() show
// through the reference.
const std::map<std::string, int, std::less<>>& Pad::changes() {
  ensure_loaded();
  return state().custom;
}

// Reads nothing itself and does not emit changed, so labels already on display stay until
// something else refreshes them.
void Pad::reload() {
  state().loaded = false;
  state().custom.clear();
}

// The attached input is carried over because its owner attaches and detaches it. Connections to
// changed() also survive, as the signal is not part of State.
void Pad::reset_run_state() {
  engine::Input* input = state().input;
  state() = State{};
  state().input = input;
}

}  // namespace nadrel
