#pragma once
// Keys is the keyboard side of the player's controls: the bindable actions with their default
// keys, the player's changes to them (stored in section "keys" of "settings.cfg" as changes from
// the defaults only), and the three questions the rest of the client asks: which action a key
// press means, whether an action's key is held, and how to name an action's key in a hint.
//
// Key codes are the platform's physical key codes (SDL scancodes: a key's place on the keyboard,
// whatever the layout), with the right-hand Shift, Ctrl and Alt folded into the left-hand ones so
// that a binding to "Shift" answers to either. 0 means no key.
//
// Lifetime: never instantiated. The changed bindings are read from the settings file once, on the
// first call that needs them, and live for the run. `held` asks the input attached with
// `attach_input`; the owner of that Input detaches it (nullptr) before the Input goes away. Main
// thread only.
#include "engine/platform/files.h"

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace engine {
struct InputEvent;
class Input;
}  // namespace engine

namespace nadrel {

struct KeyAction {
  std::string_view id;
  int key = 0;  // default physical key code
  std::string_view group;
  std::string_view label;
};

class Keys {
 public:
  Keys() = delete;

  static constexpr std::string_view SECTION = "keys";
  static constexpr int NONE = 0;
  static constexpr size_t ACTION_COUNT = 18;
  static constexpr size_t RESERVED_COUNT = 9;

  // In the order the options window lists them; groups in order of first appearance.
  static const std::array<KeyAction, ACTION_COUNT> ACTIONS;
  // Keys with fixed meanings that the rebinding screen refuses: Escape, Enter, keypad Enter, Tab,
  // the four arrows, F11.
  static const std::array<int, RESERVED_COUNT> RESERVED;

  // The input whose held keys `held` reports; nullptr detaches.
  static void attach_input(engine::Input* input);

  static bool has(std::string_view id);
  static bool is_reserved(int key);
  // The row's default key; 0 for an id that is not an action.
  static int default_key(std::string_view id);
  // The changed binding when there is one, else the default.
  static int key(std::string_view id);

  // The code of a key event: its physical key, or, when it has none, the key that produces its
  // logical code; 0 when it has neither.
  static int event_code(const engine::InputEvent& event);
  // The action a key event triggers: the first row whose current key is the event's code, or
  // empty. The caller passes only key events.
  static std::string_view action(const engine::InputEvent& event);
  // The action's key is bound and that physical key is down now.
  static bool held(std::string_view id);

  // Binds `key` (0 unbinds) to the action, taking it from any other action that had it, and
  // saves. An unknown id or a code that is no key changes nothing and fails. The binding holds for
  // the run even when the file cannot be written; the result says so.
  static engine::FileResult set_key(std::string_view id, int key);
  // Every action back to its default; the stored changes are emptied.
  static engine::FileResult reset();

  // The display name of a key code: "—" for none, the modifiers by their short names, else the
  // name the platform gives the key.
  static std::string key_label(int key);
  // The hint for an action: the pad button's label while the pad is in use and has the action,
  // else the name of its key.
  static std::string label(std::string_view id);

  // The stored changes as they stand (action id -> key), for the options window and tests.
  static const std::map<std::string, int, std::less<>>& changes();
  // Forgets what was read, so the next call reads the settings file afresh (a fresh run, as far
  // as the bindings can tell).
  static void reload();
};

}  // namespace nadrel
