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

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nadrel {

class CharCreator;
class Main;
class MobEnt;
class WorldScreen;
struct StepClass;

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
  // The fight started by a FIGHT step runs until `t` reaches `fight_until` (-1: no fight); the
  // step timer stands still meanwhile. `held` are the movement keys it holds down.
  double fight_until = -1.0;
  std::set<std::string> held;
  bool fighting() const { return fight_until >= 0; }
  // The monster of the last MOBDEMO= step (a MobEnt).
  engine::Weak<engine::Node> demo_mob;
  // The performance census has printed its last line (status displays and tests).
  bool perf_finished = false;
  // Roll of the fight's button choice, 0 to 1 (tests give a fixed one).
  std::function<double()> roll;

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
  // How long a step that needs the hero waits for it while its map is still being built (a slow
  // machine may take longer than the first 3 s); then it plays all the same, with a line saying
  // why it did nothing.
  static constexpr double HERO_WAIT_S = 20.0;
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
  // Answers a quest menu or dialog through the quest layer.
  void _quest_answer(const std::string& choice);
  void _quit();
  void _fight_pass();
  void _end_fight();
  void _act_shot(const std::string& what);
  void _admin_shots();
  void _admin_tab(size_t i, std::vector<std::string> tabs, bool local);
  void _admin_options();
  // The input synthetic events go to, or null.
  engine::Input* _input() const;
  // Asks for a picture of the next drawn frame as the file `file` of the picture folder and prints
  // "[shot] " with its name; nothing is written without the folder.
  void _picture(const std::string& file);
  // The world screen while it is shown; null otherwise.
  WorldScreen* _world() const;
  // The steps that play the client and drive its interface (autotest_play.cpp), and the
  // demonstration and probe steps (autotest_demo.cpp); false for a kind they do not know.
  bool _play_step_kind(const StepClass& c);
  bool _demo_step_kind(const StepClass& c, const Step& s);
  // Runs `fn` after `frames` more frames, or once a frame has been drawn after this one.
  void _after_frames(int frames, std::function<void()> fn);
  void _after_drawn(std::function<void()> fn);
  // Synthetic pointer input, into the client's one input queue.
  void _pointer_to(float x, float y);
  void _pointer_button(float x, float y, bool down);
  void _click(float x, float y);
  void _aim_check();
  void _pad_axis(int axis, float value);
  void _opt_tab(int tab);
  void _ui_reset();
  void _touch_test();
  void _ack_line(const std::string& event, const engine::Json& payload, std::function<void(const engine::Json&)> print);
  // A 30 fps frame: the longest step of the game's clock while the hit row is photographed.
  static constexpr double HITROW_FRAME_S = 1.0 / 30.0;
  void _hit_row();
  void _staged_hit(MobEnt* m, int amount);
  engine::Task<void> _perf();
  struct PerfSample {
    double process_ms = 0, draws = 0, prims = 0, frame_ms = 0;
  };
  engine::Task<PerfSample> _perf_sample(double seconds);
  engine::Task<void> _login();
  Main* _main() const;

  struct Wait {
    double at;
    std::function<void()> fn;
  };
  std::vector<Wait> _waits;
  struct FrameWait {
    int frame;
    std::uint64_t drawn;  // 0: any frame; else the drawn count to pass
    std::function<void()> fn;
  };
  std::vector<FrameWait> _frame_waits;
  bool _perf_started = false;
  int _held_frames = 0;
  // The tree's longest frame step before the hit row's pictures shortened it (none while they are
  // not being taken).
  std::optional<double> _cap_before;
  bool _started = false;
  int _frames = 0;
  bool _quitting = false;
  bool _walk_armed = false;
  // Whether the first step waits for the hero this frame (it needs the hero, whose map is still
  // being built, and has not waited HERO_WAIT_S yet); prints why a step plays without one.
  bool _hero_wait(double delta_s);
  double _hero_waited = -1.0;  // -1: not waiting
};

}  // namespace nadrel
