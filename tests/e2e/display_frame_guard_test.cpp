// The client's own frame loop (offscreen) with a handler that throws while input is dispatched and
// a node that throws while it is drawn: each leaves an error line in the log, and the client goes
// on drawing frames and handling input until it is asked to quit.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "tests/support/temp_dir.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Throws from its drawing the first time it is drawn; draws nothing after that.
class ThrowingDrawing : public engine::CanvasItem {
 public:
  int* drawn;
  explicit ThrowingDrawing(int* counter) : engine::CanvasItem("throwing_drawing"), drawn(counter) {}

 protected:
  void _draw(engine::DrawList&) override {
    if ((*drawn)++ == 0) throw std::runtime_error("drawing failed on purpose");
  }
};

TEST(FrameGuardE2E, AHandlerThatThrowsDuringInputOrDrawingIsLoggedAndTheClientGoesOn) {
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::vector<std::string> errors;
  const engine::LogSinkId sink =
      engine::add_log_sink([&](engine::LogKind kind, const std::string& text, const engine::SourceLocation&) {
        if (kind == engine::LogKind::ERROR) errors.push_back(text);
      });

  constexpr int THROWING_SCANCODE = 70;  // a key no screen binds
  int frame = 0, armed_at = -1, drawn = 0, later_keys = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
    ++frame;
    if (std::chrono::steady_clock::now() > give_up) {
      app.request_quit();
      return;
    }
    if (!tree.root()->find_child_of_type<nadrel::Main>()) return;
    if (armed_at < 0) {
      armed_at = frame;
      app.input().add_pre_hook([&](const engine::InputEvent& e) {
        if (e.type != engine::InputEventType::key || e.physical != THROWING_SCANCODE) return engine::Consumed::no;
        if (!e.pressed) {
          ++later_keys;  // the release, dispatched after the press threw
          return engine::Consumed::yes;
        }
        throw std::runtime_error("input handler failed on purpose");
      });
      app.input().push_event(engine::InputEvent::key(THROWING_SCANCODE, 0, true));
      app.input().push_event(engine::InputEvent::key(THROWING_SCANCODE, 0, false));
      tree.root()->make_child<ThrowingDrawing>(&drawn);
    }
    if (frame == armed_at + 20) app.request_quit();
  };

  std::vector<char*> argv = {const_cast<char*>("nadrel"), const_cast<char*>("--server=http://127.0.0.1:9")};
  const int code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  engine::remove_log_sink(sink);
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  ASSERT_GT(armed_at, 0) << "the main screen never came up";
  EXPECT_GE(frame, armed_at + 20) << "the loop stopped after the throw";
  EXPECT_EQ(later_keys, 1) << "the event after the throwing one was never dispatched";
  EXPECT_GE(drawn, 1);
  auto logged = [&](const std::string& what, const std::string& phase) {
    for (const std::string& e : errors)
      if (e.find(what) != std::string::npos && e.find(phase) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("input handler failed on purpose", "input")) << "no log line for the input handler";
  EXPECT_TRUE(logged("drawing failed on purpose", "drawing")) << "no log line for the drawing";
}

}  // namespace
