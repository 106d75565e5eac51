#pragma once
// Autotest lets the client play itself without a person at the keyboard, so that a run can be
// repeated unattended: it logs in with the account of NADREL_USER, picks or creates a hero,
// answers the server's prompts, saves pictures of the window, prints short tagged lines to
// standard output ("[ev]", "[login]", "[auto]", "[shot]", "[counts]" ...) and quits after a set
// time. It has no display of its own. The main shell adds it as its last child when
// NADREL_AUTOTEST is set and keeps it across theme rebuilds.
//
// Its waits run on its own clock `t`, the sum of the frame times, so a hand-stepped tree drives
// it exactly. Pictures are taken from the frame as drawn: a request is kept until the client's
// loop hands the drawn frame to `write_pictures`.
//
// Lifetime: one node for the run; it runs every frame, also while the tree is paused. Main thread
// only.
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/input.h"
#include "engine/platform/json.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nadrel {

class CharCreator;
class Main;

class Autotest : public engine::Node {
 public:
  // The name every hero the driver creates gets.
  static constexpr const char* HERO_NAME = "Testhero";

  struct Step {
    std::string text;
    double seconds = 0.1;
    bool down = false;
  };

  Autotest();
  ~Autotest() override;

  // --- the run's state ---
  double t = 0.0;
  std::string shots;
  double quit_after = 40.0;
  std::map<std::string, int> counts;
  std::vector<double> shot_times{8, 15, 25, 35};
  std::vector<Step> walk;
  double walk_t = -1.0;
  int title_menus = 0;
  bool creating = false;
  int cards = 0;
  // Every answer sent, in order (for status displays and tests).
  std::vector<std::string> answers;
  // Every step begun, with `t` when it began (a key combination once, at its press).
  std::vector<std::pair<std::string, double>> played;
  // The fight started by a FIGHT step runs until `t` reaches `fight_end`; the step timer stands
  // still meanwhile.
  bool fighting = false;
  double fight_end = 0.0;

  // The input synthetic keys go to (the client's own); none: keys are dropped.
  static void set_input(engine::Input* input);
  // Injects a key press (down) or release by name ("W", "Shift", "Space").
  void _key(const std::string& name, bool down);
  void _on_event(const std::string& name, const engine::Json& data);
  // Saves the picture "ui_<name>.png" in the picture folder and prints "[shot] <name>". The name
  // keeps only letters, digits, '_', '-' and '.' (a step's argument may be any text).
  void _save_shot(const std::string& name);
  // Handles the first step of `walk` (the step timer has run out).
  void _play_step();
  // The timed picture's file name of a time: shot_08.png, shot_07.5.png.
  static std::string timed_name(double at);
  // A decimal number of an environment text; 0 for a text that is no number.
  static double number(const std::string& text);

  // Writes every picture asked for since the last call with `save` (a path to the window's drawn
  // frame as PNG); the client's loop calls it after drawing each frame.
  static void write_pictures(const std::function<bool(const std::string&)>& save);
  static size_t pending_pictures();

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  void _after(double seconds, std::function<void()> fn);
  void _send(const std::string& choice);
  void _title_menu(const engine::Json& data);
  void _fake_title();
  void _create(int look);
  void _submit_creator(const engine::Weak<CharCreator>& w);
  void _after_pictures(std::function<void()> fn, int tries = 0);
  void _prompt(const engine::Json& data);
  void _quest_menu(const engine::Json& data);
  void _quest_dialog(const engine::Json& data);
  void _quit();
  void _fight_pass();
  void _act_shot(const std::string& what);
  void _admin_shots();
  engine::Task<void> _login();
  Main* _main() const;

  struct Wait {
    double at;
    std::function<void()> fn;
  };
  std::vector<Wait> _waits;
  bool _started = false;
  int _frames = 0;
  bool _quitting = false;
  bool _walk_armed = false;
};

}  // namespace nadrel
