#pragma once
// One end-to-end run of a window: a development server of its own, the whole client logged in by
// the automation driver as the test account (hero 0, the automatic channel), and a step that is
// called once a frame from the moment the hero stands in the world. The step drives the window
// through its stages; `wait` skips frames (pictures arriving, a screenshot being taken) and
// `finish` ends the run a second later. The driver's screenshots go to `shots` and are copied to
// /tmp/<prefix>_<file> when the run object goes, so a person can look at them.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/game_window.h"
#include "client/ui/ui.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/app.h"
#include "engine/ui/button.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace testing_support {

inline nadrel::Main* shell_of(engine::SceneTree& tree) {
  for (const auto& c : tree.root()->children())
    if (auto* m = dynamic_cast<nadrel::Main*>(c.get())) return m;
  return nullptr;
}

// The window in front, dialogs included; null when none is open.
inline nadrel::GameWindow* top_window(nadrel::UI* ui) {
  auto all = ui->open_windows();
  return all.empty() ? nullptr : all.back();
}

// The open window under that key, when it is of that class and not closing.
template <class W>
W* shown_window(nadrel::UI* ui, const char* key) {
  nadrel::GameWindow* w = ui->get_window_by_key(key);
  return w && !w->is_closing() ? dynamic_cast<W*>(w) : nullptr;
}

// Presses the button showing `label` in the confirmation standing last on the UI's root (where
// confirmations stand, over the windows); false while there is none.
inline bool confirm_with(nadrel::UI* ui, const std::string& label) {
  std::function<engine::Button*(engine::Node*)> find = [&](engine::Node* n) -> engine::Button* {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == label) return b;
    for (const auto& c : n->children())
      if (engine::Button* b = find(c.get())) return b;
    return nullptr;
  };
  const auto& kids = ui->root->children();
  engine::Button* b = kids.empty() ? nullptr : find(kids.back().get());
  if (!b) return false;
  b->pressed.emit();
  return true;
}

class WindowRun {
 public:
  struct Frame {
    engine::App& app;
    nadrel::Main& shell;
    nadrel::UI& ui;
    nadrel::Autotest& driver;
  };
  using Step = std::function<void(Frame&)>;

  explicit WindowRun(std::string shots_prefix)
      : shots(dir.path() / "shots"), _prefix(std::move(shots_prefix)) {
    std::filesystem::create_directories(shots);
  }
  ~WindowRun() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(shots, ec))
      std::filesystem::copy_file(
          e.path(), std::filesystem::path("/tmp") / (_prefix + "_" + e.path().filename().string()),
          std::filesystem::copy_options::overwrite_existing, ec);
  }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  ::testing::AssertionResult start() { return server.start(); }

  // Runs the client until a second after `finish`, or until the guard's wall time.
  AutotestRun run(Step step, std::map<std::string, std::string> vars = {}, double guard_s = 200.0) {
    vars.emplace("NADREL_USER", "tester");
    vars.emplace("NADREL_PASS", "tester-pass");
    vars.emplace("NADREL_SHOTS", shots.string());
    vars.emplace("NADREL_SHOT_TIMES", "100");
    vars.emplace("NADREL_QUIT", "150");
    return run_autotest(server.origin(), dir.path() / "user", vars, guard_s,
                        [this, step](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
                          if (_done && std::chrono::steady_clock::now() - *_done > std::chrono::seconds(1))
                            app.request_quit();
                          nadrel::Main* m = shell_of(tree);
                          nadrel::UI* ui = nadrel::UI::inst();
                          auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
                          if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
                          if (_wait > 0) {
                            --_wait;
                            return;
                          }
                          if (_done) return;
                          Frame f{app, *m, *ui, *driver};
                          step(f);
                        });
  }

  void wait(int frames) { _wait = frames; }
  void finish() { _done = std::chrono::steady_clock::now(); }
  bool finished() const { return _done.has_value(); }

  DevServer server;
  TempDir dir;
  std::filesystem::path shots;

 private:
  std::string _prefix;
  int _wait = 0;
  std::optional<std::chrono::steady_clock::time_point> _done;
};

}  // namespace testing_support
