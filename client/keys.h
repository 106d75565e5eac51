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
#include "engine/core/signal.h"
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
  // Physical key codes the tables use. They are the USB keyboard usage numbers that SDL's scancodes
  // are; keys.cpp checks each against SDL's own constant.
  static constexpr int KEY_A = 4, KEY_B = 5, KEY_C = 6, KEY_D = 7, KEY_E = 8, KEY_G = 10, KEY_J = 13,
                       KEY_M = 16, KEY_P = 19, KEY_Q = 20, KEY_R = 21, KEY_S = 22, KEY_W = 26;
  static constexpr int KEY_1 = 30, KEY_2 = 31, KEY_3 = 32, KEY_4 = 33;
  static constexpr int KEY_ENTER = 40, KEY_ESCAPE = 41, KEY_TAB = 43, KEY_F11 = 68;
  static constexpr int KEY_RIGHT = 79, KEY_LEFT = 80, KEY_DOWN = 81, KEY_UP = 82, KEY_KP_ENTER = 88;
  static constexpr int KEY_SHIFT = 225;  // the left one; the right one folds into it

  static constexpr size_t ACTION_COUNT = 18;
  // In the order the options window lists them; groups in order of first appearance.
  static constexpr std::array<KeyAction, ACTION_COUNT> ACTIONS = {{
      {"up", KEY_W, "Movement", "Move up"},
      {"left", KEY_A, "Movement", "Move left"},
      {"down", KEY_S, "Movement", "Move down"},
      {"right", KEY_D, "Movement", "Move right"},
      {"sprint", KEY_SHIFT, "Movement", "Sprint (hold)"},
      {"interact", KEY_E, "Actions", "Interact / talk"},
      {"hp_potion", KEY_Q, "Actions", "Use HP potion"},
      {"mp_potion", KEY_R, "Actions", "Use MP potion"},
      {"target1", KEY_1, "Actions", "Potion target: party member 1"},
      {"target2", KEY_2, "Actions", "Potion target: party member 2"},
      {"target3", KEY_3, "Actions", "Potion target: party member 3"},
      {"target4", KEY_4, "Actions", "Potion target: party member 4"},
      {"build", KEY_B, "Actions", "Build mode (your homestead)"},
      {"journal", KEY_J, "Windows", "Quest journal"},
      {"map", KEY_M, "Windows", "Expand minimap (world map off-world)"},
      {"character", KEY_P, "Windows", "Inventory / character"},
      {"guild", KEY_G, "Windows", "Guild"},
      {"chat", KEY_C, "Windows", "Show / hide chat"},
  }};
  // Keys with fixed meanings that the rebinding screen refuses.
  static constexpr std::array<int, 9> RESERVED = {KEY_ESCAPE, KEY_ENTER, KEY_KP_ENTER, KEY_TAB, KEY_UP,
                                                  KEY_DOWN,   KEY_LEFT,  KEY_RIGHT,    KEY_F11};

  // The input whose held keys `held` reports; nullptr detaches.
  static void attach_input(engine::Input* input);
  // The attached input, or nullptr.
  static engine::Input* input();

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
  // The key code (scancode) of a key name: the names key_label gives ("Shift" is the left one),
  // else the platform's ("W", "Escape"); 0 for a name that is no key.
  static int key_from_name(std::string_view name);
  // The hint for an action: the pad button's label while the pad is in use and has the action,
  // else the name of its key.
  static std::string label(std::string_view id);

  // Raised after every set_key and reset (the binding changed, whether or not it was saved), so
  // that hints and the options window show the new keys. Connect with a receiver node.
  static engine::Signal<>& changed();

  // The stored changes as they stand (action id -> key), for the options window and tests.
  static const std::map<std::string, int, std::less<>>& changes();
  // Forgets what was read, so the next call reads the settings file afresh (a fresh run, as far
  // as the bindings can tell).
  static void reload();
};

}  // namespace nadrel
