#pragma once
// The plan language of an unattended run: how a step text of NADREL_WALK is recognised, when the
// step after it begins, how a key combination reads, and how a picture name is made of a step's
// argument. Pure functions, no state; the driver (autotest.h) plays the steps.
#include "engine/core/node.h"
#include "engine/platform/json.h"

#include <optional>
#include <utility>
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
  // How many parts its argument needs (split at `sep`); a shorter argument makes the step do
  // nothing beyond leaving the list.
  size_t need = 0;
  char sep = ':';
};

// Whether the step's argument has the parts its kind needs.
bool enough_args(const StepClass& c);

// Whether a step of the kind acts on or around the hero (goes, talks, fights, builds or stages
// something beside it), so that it does nothing while the hero is not on the map.
bool needs_hero(std::string_view kind);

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

// What the fight does this frame for the way to its target (the target's position minus the
// hero's): beyond 40 px it walks, with A or D when the way runs more than 10 px left or right and
// W or S when more than 10 px up or down; within 40 px it holds no key and attacks.
struct FightMove {
  bool w = false, a = false, s = false, d = false;
  bool attack = false;
};
FightMove fight_move(double dx, double dy);
// The button of one attack: "rmb" when the right button is allowed and the roll (0 to 1) is
// below 0.6, else "lmb".
std::string fight_button(bool rmb_allowed, double roll);

// The tiles of a floor box from the hero's tile plus (x0, y0) to the hero's tile plus (x1, y1),
// both corners included: each axis from its smaller to its larger bound, row by row from the top,
// left to right within a row.
std::vector<std::pair<int, int>> box_tiles(int hero_x, int hero_y, int x0, int y0, int x1, int y1);

// The parts of the world the performance census switches off one at a time, as found when it
// starts: the map view's children, the monsters and the characters of the actor layer, the
// world screen (its own per-frame work only), the HUD's minimap and children, the interface
// service, the whole HUD, the atmosphere overlay and the ambience. Missing parts are null.
struct CensusParts {
  std::vector<engine::Node*> map_children, mobs, chars, hud_children;
  engine::Node *world = nullptr, *minimap = nullptr, *ui = nullptr, *hud = nullptr, *atmo = nullptr,
               *ambience = nullptr;
};
struct CensusTarget {
  std::string label;
  std::vector<engine::Weak<engine::Node>> nodes;
  bool own_work = false;  // only the node's own per-frame work stops
};
// The census targets in their order; a later target with a label already listed replaces it.
// Map children and HUD children are labelled by their own class (HUD children also by name);
// map children without one are left out.
std::vector<CensusTarget> census_targets(const CensusParts& parts);
// One census line: "[perf] -<label> process <ms> ms (<+diff>)  draws <n> (<+diff>)".
std::string perf_line(const std::string& label, double process_ms, double base_process_ms, double draws,
                      double base_draws);

// Whether a server origin ("http://127.0.0.1:4000") names this machine: localhost, 127.x.x.x or
// [::1].
bool loopback_origin(std::string_view origin);

// Splits an argument at `sep` ("400:300" gives 400, 300).
std::vector<std::string> step_args(std::string_view arg, char sep = ':');

}  // namespace nadrel
