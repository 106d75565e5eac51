#pragma once
// The plan language of an unattended run: how a step text of NADREL_WALK is recognised, when the
// step after it begins, how a key combination reads, and how a picture name is made of a step's
// argument. Pure functions, no state; the driver (autotest.h) plays the steps.
#include "engine/platform/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel {

// When the step after a step begins.
enum class StepPace {
  own,    // after the step's own seconds
  fixed,  // after a fixed time (StepClass::next_s), whatever the step's seconds say
  holds,  // the list stands still until the step is done (the step sets the timer itself)
  fight,  // after the fight's end, then 0.3 s
  keys,   // key combination: held for the step's seconds, next 0.3 s after the release
};

struct StepClass {
  // The kind's name as written ("GOTO=", "FIGHT", "BSAY"), empty for a key combination.
  std::string kind;
  // The text after "=" for kinds written with it, else empty.
  std::string arg;
  StepPace pace = StepPace::own;
  double next_s = 0.0;  // with StepPace::fixed
  // The step goes on over later frames while the timer already runs.
  bool waits = false;
};

// The kind of a step text. Kinds written with "=" and BSAY and SEEDPICK are known by their
// beginning, every other kind by its whole text; any other text is a key combination.
StepClass classify_step(std::string_view text);

// The key names of a combination ("Shift+D" gives Shift, D), each one the keyboard table knows;
// empty when a part is empty or no key.
std::vector<std::string> key_combo(std::string_view text);

// A picture name made of outside text: keeps letters, digits, '_', '-' and '.', and never names
// anything outside the picture folder ("", "." and ".." become "_").
std::string picture_name(std::string_view text);

// A value written as the settings file writes it: true or false, a whole or decimal number, or a
// text in double quotes (\" and \\ inside); nothing for any other text.
std::optional<engine::Json> setting_literal(std::string_view text);

// Splits an argument at `sep` ("400:300" gives 400, 300).
std::vector<std::string> step_args(std::string_view arg, char sep = ':');

}  // namespace nadrel
