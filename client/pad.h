#pragma once
// Pad is the game-pad side of the player's controls: the pad actions with their default buttons,
// the player's changes to them (section "pad" of "settings.cfg", changes from the defaults only),
// the live state of every connected pad, whether the pad is the input in use, the family of the
// connected pad and how its buttons are labelled, a one-shot hook that hands the next pressed
// button to the rebinding screen, and a fake pad that the automation driver presses.
//
// Pad codes: 0 to 20 are the buttons in SDL's game-controller order (positional: A is the bottom
// face button whatever it is labelled), TRIGGER_L and TRIGGER_R the analogue triggers taken as
// buttons, NONE no code. Axes follow the same order: 0/1 left stick, 2/3 right stick (y grows
// downward), 4/5 the triggers (0 to 1).
//
// Lifetime: never instantiated; its state lives for the run. The changed bindings are read once,
// on the first call that needs them. Real pads are those of the input attached with
// `attach_input`; its owner detaches it (nullptr) before the Input goes away. Main thread only.
#include "engine/core/signal.h"
#include "engine/platform/files.h"
#include "engine/render/geometry.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <string_view>

namespace engine {
class Input;
}

namespace nadrel {

struct PadAction {
  std::string_view id;
  int code = -1;  // default pad code
  std::string_view group;
  std::string_view label;
};

class Pad {
 public:
  Pad() = delete;

  static constexpr std::string_view SECTION = "pad";
  static constexpr int NONE = -1;
  // The name the fake pad of the automation driver goes by.
  static constexpr const char* FAKE_NAME = "Virtual pad";
  static constexpr int BUTTON_A = 0;
  static constexpr int BUTTON_B = 1;
  static constexpr int BUTTON_X = 2;
  static constexpr int BUTTON_Y = 3;
  static constexpr int BUTTON_BACK = 4;
  static constexpr int BUTTON_GUIDE = 5;
  static constexpr int BUTTON_START = 6;
  static constexpr int BUTTON_LEFT_STICK = 7;
  static constexpr int BUTTON_RIGHT_STICK = 8;
  static constexpr int BUTTON_LEFT_SHOULDER = 9;
  static constexpr int BUTTON_RIGHT_SHOULDER = 10;
  static constexpr int DPAD_UP = 11;
  static constexpr int DPAD_DOWN = 12;
  static constexpr int DPAD_LEFT = 13;
  static constexpr int DPAD_RIGHT = 14;
  static constexpr int BUTTON_TOUCHPAD = 20;
  static constexpr int TRIGGER_L = 100;
  static constexpr int TRIGGER_R = 101;

  static constexpr int AXIS_LEFT_X = 0;
  static constexpr int AXIS_LEFT_Y = 1;
  static constexpr int AXIS_RIGHT_X = 2;
  static constexpr int AXIS_RIGHT_Y = 3;
  static constexpr int AXIS_TRIGGER_L = 4;
  static constexpr int AXIS_TRIGGER_R = 5;

  // The radius of the stick dead zone, and the trigger value above which a trigger is pressed.
  static constexpr float DEAD = 0.22f;
  static constexpr float TRIGGER_ON = 0.5f;

  static constexpr std::string_view MENU_HELP =
      "the left stick moves the cursor · %s clicks · %s right-clicks · %s closes the window · right stick "
      "scrolls";

  static constexpr size_t ACTION_COUNT = 18;
  // In the order the options window lists them.
  static constexpr std::array<PadAction, ACTION_COUNT> ACTIONS = {{
      {"sprint", BUTTON_LEFT_SHOULDER, "Movement", "Sprint (hold)"},
      {"attack", BUTTON_X, "Combat", "Attack — left hotbar slot (hold)"},
      {"skill", BUTTON_Y, "Combat", "Skill — right hotbar slot (hold)"},
      {"skill1", BUTTON_RIGHT_SHOULDER, "Combat", "Skill 1"},
      {"skill2", DPAD_UP, "Combat", "Skill 2"},
      {"skill3", DPAD_RIGHT, "Combat", "Skill 3"},
      {"skill4", DPAD_DOWN, "Combat", "Skill 4"},
      {"skill5", DPAD_LEFT, "Combat", "Skill 5"},
      {"hp_potion", TRIGGER_L, "Combat", "Use HP potion"},
      {"mp_potion", TRIGGER_R, "Combat", "Use MP potion"},
      {"interact", BUTTON_A, "Actions", "Interact / talk"},
      {"build", BUTTON_B, "Actions", "Build mode (your homestead)"},
      {"cursor", BUTTON_LEFT_STICK, "Actions", "Free cursor (click the hotbar, top bar, minimap)"},
      {"character", BUTTON_START, "Windows", "Inventory / character"},
      {"journal", BUTTON_BACK, "Windows", "Quest journal"},
      {"map", BUTTON_RIGHT_STICK, "Windows", "Expand minimap"},
      {"guild", NONE, "Windows", "Guild"},
      {"chat", NONE, "Windows", "Show / hide chat"},
  }};

  // The input whose pads count as the real pads; nullptr detaches.
  static void attach_input(engine::Input* input);

  static bool has(std::string_view id);
  // The row's default code; NONE for an id that is not an action.
  static int default_code(std::string_view id);
  // The changed binding when there is one, else the default.
  static int code(std::string_view id);
  // Binds `code` (NONE unbinds), taking it from any other action that had it, and saves. An
  // unknown id or a code the pad does not have changes nothing and fails. The binding holds for
  // the run even when the file cannot be written; the result says so.
  static engine::FileResult set_code(std::string_view id, int code);
  // Every action back to its default; the stored changes are emptied.
  static engine::FileResult reset();

  // Whether the pad is the input in use (`using`: flipped by the pad driver).
  static bool is_using();
  static void set_using(bool on);

  // The fake pad is on, or a real pad is connected.
  static bool connected();
  // The code is pressed now on any pad.
  static bool down(int code);
  // `down` of the action's current code.
  static bool held(std::string_view id);
  // The codes the driver scans, in order: 0 to 20, TRIGGER_L, TRIGGER_R.
  static const std::array<int, 23>& all_codes();
  static bool is_code(int code);
  // The left (or right) stick over all pads: the longest wins, then the circular dead zone, with
  // the travel beyond it stretched to run from 0 to 1.
  enum class Stick { left, right };
  static engine::Vec2 stick(Stick which = Stick::left);

  // The names of the connected pads, the fake one first while it is on.
  static std::vector<std::string> device_names();
  // "xbox", "ps" or "nintendo": from the name of the first connected real pad.
  static std::string style();
  static std::string code_label(int code);
  static std::string label(std::string_view id);
  // MENU_HELP with the labels of A, X and B in its three places.
  static std::string menu_help();

  // The rebinding screen's one-shot hook: the next pressed code goes to it, once.
  static void set_capture(std::function<void(int)> on_code);
  static void cancel_capture();
  static bool capturing();
  // Clears the hook, then calls it with `code` (so the callback may set a new one); false when
  // none was set.
  static bool deliver_capture(int code);

  // The fake pad of the automation driver. Once on it stays on; while on only its buttons count,
  // while its sticks compete with the real ones.
  static void switch_fake_on();
  static bool fake();
  static void set_fake_down(int code, bool held);
  static void set_fake_axis(int axis, float value);

  // Raised after every set_code and reset, and when set_using flips the input in use, so that
  // labels and prompts follow. Connect with a receiver node.
  static engine::Signal<>& changed();

  // The stored changes as they stand (action id -> code).
  static const std::map<std::string, int, std::less<>>& changes();
  // Forgets what was read, so the next call reads the settings file afresh.
  static void reload();
  // Back to the state of a fresh run (bindings forgotten, fake pad off, not in use, no capture):
  // for tests, which share one process.
  static void reset_run_state();
};

}  // namespace nadrel
