/*
 * Answers every key question in one space of folded scancodes: an event or a stored binding is
 * folded first and then compared. The shared State holds the player's changes, and an action
 * without an entry there falls back to its row in the table. Loading is lazy, so code that reads
 * or edits the changes relies on ensure_loaded() having run first. Changes go one way: edit the
 * map in memory, save the whole section, then raise changed().
 */
#include "client/keys.h"

#include "client/pad.h"
#include "client/settings_file.h"

#include "engine/core/log.h"
#include "engine/core/signal.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/json.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <limits>

namespace nadrel {

// keys.h includes no SDL header and spells these codes as numbers, so they are compared here at
// build time. A code added there needs a term of its own in these checks.
static_assert(Keys::KEY_A == SDL_SCANCODE_A && Keys::KEY_B == SDL_SCANCODE_B &&
              Keys::KEY_C == SDL_SCANCODE_C && Keys::KEY_D == SDL_SCANCODE_D &&
              Keys::KEY_E == SDL_SCANCODE_E && Keys::KEY_G == SDL_SCANCODE_G &&
              Keys::KEY_J == SDL_SCANCODE_J && Keys::KEY_M == SDL_SCANCODE_M &&
              Keys::KEY_P == SDL_SCANCODE_P && Keys::KEY_Q == SDL_SCANCODE_Q &&
              Keys::KEY_R == SDL_SCANCODE_R && Keys::KEY_S == SDL_SCANCODE_S &&
              Keys::KEY_W == SDL_SCANCODE_W);
static_assert(Keys::KEY_1 == SDL_SCANCODE_1 && Keys::KEY_2 == SDL_SCANCODE_2 &&
              Keys::KEY_3 == SDL_SCANCODE_3 && Keys::KEY_4 == SDL_SCANCODE_4);
static_assert(Keys::KEY_ENTER == SDL_SCANCODE_RETURN && Keys::KEY_ESCAPE == SDL_SCANCODE_ESCAPE &&
              Keys::KEY_TAB == SDL_SCANCODE_TAB && Keys::KEY_F11 == SDL_SCANCODE_F11 &&
              Keys::KEY_RIGHT == SDL_SCANCODE_RIGHT && Keys::KEY_LEFT == SDL_SCANCODE_LEFT &&
              Keys::KEY_DOWN == SDL_SCANCODE_DOWN && Keys::KEY_UP == SDL_SCANCODE_UP &&
              Keys::KEY_KP_ENTER == SDL_SCANCODE_KP_ENTER && Keys::KEY_SHIFT == SDL_SCANCODE_LSHIFT);

namespace {

struct State {
  // A value of NONE means the player left the action without a key, which is not the same as
  // having no entry. The transparent comparator lets find() take a string_view.
  std::map<std::string, int, std::less<>> custom;  // only keys that differ from the default
  bool loaded = false;
  engine::Input* input = nullptr;
};

// Built on first use, so it exists whichever caller comes first during start-up.
State& state() {
  static State s;
  return s;
}

// The pointer leads into the constant table, so it stays valid for the whole run.
const KeyAction* find_row(std::string_view id) {
  for (const KeyAction& row : Keys::ACTIONS)
    if (row.id == id) return &row;
  return nullptr;
}

// One code for both sides of a modifier, so a binding to Shift answers to either Shift key.
int fold_sides(int code) {
  switch (code) {
    case SDL_SCANCODE_RSHIFT:
      return SDL_SCANCODE_LSHIFT;
    case SDL_SCANCODE_RCTRL:
      return SDL_SCANCODE_LCTRL;
    case SDL_SCANCODE_RALT:
      return SDL_SCANCODE_LALT;
    default:
      return code;
  }
}

// The other side's code of a folded modifier, or 0.
int other_side(int code) {
  switch (code) {
    case SDL_SCANCODE_LSHIFT:
      return SDL_SCANCODE_RSHIFT;
    case SDL_SCANCODE_LCTRL:
      return SDL_SCANCODE_RCTRL;
    case SDL_SCANCODE_LALT:
      return SDL_SCANCODE_RALT;
    default:
      return 0;
  }
}

// 0 passes, so NONE can be stored and set as "unbound". The wide parameter lets a huge number from
// the file be tested before it is narrowed to int.
bool is_key_code(int64_t code) { return code >= 0 && code < SDL_NUM_SCANCODES; }

// Where a logical key sits on a plain US keyboard: used when the platform's keyboard map is not
// loaded (no video yet), so an event that only carries a logical code still finds its key.
int us_place_of(int keycode) {
  // SDL builds the code of a key that prints no character from its scancode plus a mask bit: F11
  // is 1073741892, and without the mask 68.
  if (keycode & SDLK_SCANCODE_MASK) return keycode & ~SDLK_SCANCODE_MASK;
  // Letters are consecutive in both numberings: 'e' is 4 after 'a', so it gives 4 + 4 = 8, the
  // code of E. The digits 1 to 9 work alike, but 0 comes after 9 among the scancodes and needs its
  // own case.
  if (keycode >= 'a' && keycode <= 'z') return SDL_SCANCODE_A + (keycode - 'a');
  if (keycode >= 'A' && keycode <= 'Z') return SDL_SCANCODE_A + (keycode - 'A');
  if (keycode >= '1' && keycode <= '9') return SDL_SCANCODE_1 + (keycode - '1');
  switch (keycode) {
    case '0':
      return SDL_SCANCODE_0;
    case SDLK_RETURN:
      return SDL_SCANCODE_RETURN;
    case SDLK_ESCAPE:
      return SDL_SCANCODE_ESCAPE;
    case SDLK_BACKSPACE:
      return SDL_SCANCODE_BACKSPACE;
    case SDLK_TAB:
      return SDL_SCANCODE_TAB;
    case SDLK_SPACE:
      return SDL_SCANCODE_SPACE;
    case SDLK_MINUS:
      return SDL_SCANCODE_MINUS;
    case SDLK_EQUALS:
      return SDL_SCANCODE_EQUALS;
    case SDLK_LEFTBRACKET:
      return SDL_SCANCODE_LEFTBRACKET;
    case SDLK_RIGHTBRACKET:
      return SDL_SCANCODE_RIGHTBRACKET;
    case SDLK_BACKSLASH:
      return SDL_SCANCODE_BACKSLASH;
    case SDLK_SEMICOLON:
      return SDL_SCANCODE_SEMICOLON;
    case SDLK_QUOTE:
      return SDL_SCANCODE_APOSTROPHE;
    case SDLK_BACKQUOTE:
      return SDL_SCANCODE_GRAVE;
    case SDLK_COMMA:
      return SDL_SCANCODE_COMMA;
    case SDLK_PERIOD:
      return SDL_SCANCODE_PERIOD;
    case SDLK_SLASH:
      return SDL_SCANCODE_SLASH;
    case SDLK_DELETE:
      return SDL_SCANCODE_DELETE;
    default:
      return 0;
  }
}

void ensure_loaded() {
  State& s = state();
  if (s.loaded) return;
  // Set before the read, so a missing or malformed section is not read again at each query; the
  // defaults then hold until reload().
  s.loaded = true;
  s.custom.clear();
  const engine::Json section = SettingsFile::read_section(Keys::SECTION);
  if (!section.is_object()) return;
  for (const auto& [name, value] : section.items()) {
    // A hand-edited file may hold anything: keep only entries that name an action and a key.
    if (!Keys::has(name) || !value.is_number_integer()) {
      ENGINE_LOG_WARNING("[keys] ignoring the stored binding \"" + name + "\"");
      continue;
    }
    const int64_t code = value.get<int64_t>();
    if (!is_key_code(code)) {
      ENGINE_LOG_WARNING("[keys] ignoring the stored binding \"" + name + "\": not a key");
      continue;
    }
    // A stored right Shift (229) becomes 225 here. Unfolded, it would never equal an event's code.
    s.custom[name] = fold_sides(int(code));
  }
}

// Rewrites the whole section from the map, so an action back at its default drops out of the file.
// Callers load first, otherwise the stored bindings would be overwritten with an empty set.
engine::FileResult save() {
  engine::Json section = engine::Json::object();
  // In table order, so the file reads like the options window.
  for (const KeyAction& row : Keys::ACTIONS) {
    auto it = state().custom.find(row.id);
    if (it != state().custom.end()) section[std::string(row.id)] = it->second;
  }
  engine::FileResult r = SettingsFile::replace_section(Keys::SECTION, section);
  if (!r.ok) ENGINE_LOG_WARNING("[keys] the key bindings were not saved: " + r.error);
  return r;
}

}  // namespace

void Keys::attach_input(engine::Input* input) { state().input = input; }

engine::Input* Keys::input() { return state().input; }

bool Keys::has(std::string_view id) { return find_row(id) != nullptr; }

bool Keys::is_reserved(int key) { return std::find(RESERVED.begin(), RESERVED.end(), key) != RESERVED.end(); }

int Keys::default_key(std::string_view id) {
  const KeyAction* row = find_row(id);
  return row ? row->key : NONE;
}

int Keys::key(std::string_view id) {
  const KeyAction* row = find_row(id);
  if (!row) return NONE;
  ensure_loaded();
  auto it = state().custom.find(id);
  // An entry of NONE wins over the default too, so an unbound action stays unbound.
  return it != state().custom.end() ? it->second : row->key;
}

int Keys::event_code(const engine::InputEvent& event) {
  if (event.physical > 0 && is_key_code(event.physical)) return fold_sides(event.physical);
  if (event.logical == 0) return NONE;
  // SDL answers for the current layout. If neither it nor the US table knows the key, place is 0,
  // which passes the range check and comes out as NONE.
  int place = SDL_GetScancodeFromKey(SDL_Keycode(event.logical));
  if (place == SDL_SCANCODE_UNKNOWN) place = us_place_of(event.logical);
  return is_key_code(place) ? fold_sides(place) : NONE;
}

std::string_view Keys::action(const engine::InputEvent& event) {
  const int code = event_code(event);
  // Unbound actions have the code NONE as well, so without this test an event with no code would
  // trigger the first of them.
  if (code == NONE) return {};
  for (const KeyAction& row : ACTIONS)
    if (key(row.id) == code) return row.id;
  return {};
}

bool Keys::held(std::string_view id) {
  const int code = key(id);
  engine::Input* input = state().input;
  if (code == NONE || !input) return false;
  if (input->is_physical_key_pressed(code)) return true;
  // Bindings hold the left-hand code, while the input reports each physical key: Sprint on 225
  // must also ask for 229.
  const int other = other_side(code);
  return other != 0 && input->is_physical_key_pressed(other);
}

engine::FileResult Keys::set_key(std::string_view id, int key) {
  if (!has(id)) return engine::FileResult::failure("keys: no action \"" + std::string(id) + "\"");
  if (!is_key_code(key)) return engine::FileResult::failure("keys: " + std::to_string(key) + " is not a key");
  key = fold_sides(key);
  ensure_loaded();
  State& s = state();
  if (key != NONE) {
    // The action that loses the key becomes unbound and does not return to its default: giving
    // "up" the key 4 leaves "left" at 0. The call is qualified because the parameter hides the
    // method's name.
    for (const KeyAction& row : ACTIONS)
      if (row.id != id && Keys::key(row.id) == key) s.custom[std::string(row.id)] = NONE;
  }
  s.custom[std::string(id)] = key;
  // Setting "sprint" to the right Shift folds to 225, its default, so the entry goes. Unbound
  // entries stay, as no row has 0 for its default.
  std::erase_if(s.custom, [](const auto& entry) { return entry.second == default_key(entry.first); });
  engine::FileResult r = save();
  Keys::changed().emit();
  return r;
}

engine::FileResult Keys::reset() {
  // Needed even though the map is cleared next: if the save failed with nothing loaded yet, a
  // later query would read the old bindings back from the file.
  ensure_loaded();
  state().custom.clear();
  engine::FileResult r = save();
  Keys::changed().emit();
  return r;
}

namespace {

// Our own names of the keys whose platform names are long or vary: the labels of hints and the
// names the automation's key steps use. A modifier's name means its left key.
struct KeyName {
  int scancode;
  std::string_view name;
};
// Order matters for key_from_name(), which takes the first match: the left key of each pair comes
// first, so "Shift" gives 225. key_label() searches by code and finds both sides.
constexpr KeyName KEY_NAMES[] = {
    {SDL_SCANCODE_LSHIFT, "Shift"}, {SDL_SCANCODE_RSHIFT, "Shift"}, {SDL_SCANCODE_LCTRL, "Ctrl"},
    {SDL_SCANCODE_RCTRL, "Ctrl"},   {SDL_SCANCODE_LALT, "Alt"},     {SDL_SCANCODE_RALT, "Alt"},
    {SDL_SCANCODE_SPACE, "Space"},  {SDL_SCANCODE_BACKSPACE, "⌫"}, {SDL_SCANCODE_CAPSLOCK, "Caps"},
};

}  // namespace

int Keys::key_from_name(std::string_view name) {
  if (name.empty()) return 0;
  for (const KeyName& k : KEY_NAMES)
    if (k.name == name) return k.scancode;
  // SDL needs a terminated C string, which a string_view does not promise, hence the copy.
  const SDL_Scancode code = SDL_GetScancodeFromName(std::string(name).c_str());
  return code == SDL_SCANCODE_UNKNOWN ? 0 : int(code);
}

std::string Keys::key_label(int key) {
  if (key == NONE) return "—";
  for (const KeyName& k : KEY_NAMES)
    if (k.scancode == key) return std::string(k.name);
  if (!is_key_code(key)) return "Key " + std::to_string(key);
  // What the current layout prints on that key, so a hint matches the keyboard in front of the
  // player; the key's own place name when no layout is known.
  const SDL_Keycode printed = SDL_GetKeyFromScancode(SDL_Scancode(key));
  std::string name = printed != SDLK_UNKNOWN ? SDL_GetKeyName(printed) : "";
  if (name.empty()) name = SDL_GetScancodeName(SDL_Scancode(key));
  if (name.empty()) name = "Key " + std::to_string(key);
  return name;
}

std::string Keys::label(std::string_view id) {
  if (Pad::is_using() && Pad::has(id)) return Pad::label(id);
  return key_label(key(id));
}

// The reference is to the live map and follows later calls of set_key(), reset() and reload();
// copy it to compare before and after.
const std::map<std::string, int, std::less<>>& Keys::changes() {
  ensure_loaded();
  return state().custom;
}

engine::Signal<>& Keys::changed() {
  static engine::Signal<> signal;
  return signal;
}

// Raises no signal, so hints already on screen keep their text until they ask again. The attached
// input stays.
void Keys::reload() {
  state().loaded = false;
  state().custom.clear();
}

}  // namespace nadrel
