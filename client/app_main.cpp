#include "client/app_main.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/patch.h"
#include "client/settings.h"
#include "engine/core/command_line.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/net/net_thread.h"
#include "engine/platform/app.h"
#include "engine/platform/window.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_root.h"

#include <exception>
#include <memory>
#include <string>

namespace nadrel {
namespace {

// The services exist before any screen, in this order; each registers itself as it enters the tree.
void add_services(engine::Node* root) {
  root->make_child<Patch>();
  root->make_child<Settings>();
  root->make_child<Game>();
  root->make_child<Api>();
}

int run(int argc, char** argv) {
  engine::CommandLine::set(argc, argv);

  engine::App app;
  engine::AppOptions options;
  options.window.title = "Nadrel";
  options.window.min_width = 960;
  options.window.min_height = 540;
  std::string error;
  if (!app.init(options, error)) {
    engine::log_error("[boot] cannot open the window: " + error);
    return 1;
  }
  engine::Renderer renderer;
  if (!renderer.init(error)) {
    engine::log_error("[boot] cannot draw: " + error);
    return 1;
  }

  engine::SceneTree tree;
  engine::UiRoot::install(app.input());
  add_services(tree.root());
  engine::log_info("[boot] nadrel build " + std::to_string(Patch::inst() ? Patch::inst()->apk_build() : 0));

  // Closing the window asks every node to wind down (the run log writes its clean exit), then the
  // loop ends a moment later so that late work of that notification still runs.
  bool closing = false;
  double close_at = 0;
  app.quitting.connect([&] {
    if (closing) return;
    closing = true;
    tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
    close_at = tree.time_s() + 0.2;
  });
  app.paused.connect([&] { tree.notify(engine::NOTIFICATION_APP_PAUSED); });
  app.resumed.connect([&] { tree.notify(engine::NOTIFICATION_APP_RESUMED); });

  engine::CanvasRenderer canvas;
  while (!tree.quit_requested()) {
    app.pump_events();
    if (closing && tree.time_s() >= close_at) break;
    app.input().dispatch_pending();
    tree.step();
    engine::Window& window = app.window();
    renderer.begin_frame();
    canvas.draw(
        tree.root(), renderer,
        engine::Vec2{static_cast<float>(window.pixel_width()), static_cast<float>(window.pixel_height())});
    renderer.end_frame();
    window.swap_buffers();
    app.frame_finished();
  }
  if (!closing) tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  int code = tree.exit_code();
  engine::net_shutdown();
  return code;
}

}  // namespace

int client_main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    engine::log_error(std::string("[boot] fatal: ") + e.what());
  } catch (...) {
    engine::log_error("[boot] fatal: unknown exception");
  }
  return 1;
}

}  // namespace nadrel
