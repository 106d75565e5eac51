#include "client/app_main.h"

#include "client/boot.h"
#include "client/command_options.h"
#include "client/diag.h"
#include "client/game.h"
#include "client/keys.h"
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/net/api.h"
#include "client/pad.h"
#include "client/party.h"
#include "client/patch.h"
#include "client/settings.h"
#include "client/ui/boot_screen.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/world_screen.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"
#include "engine/core/command_line.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/thread_heap.h"
#include "engine/net/net_thread.h"
#include "engine/platform/app.h"
#include "engine/platform/crypto.h"
#include "engine/platform/driver_environment.h"
#include "engine/platform/window.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/frame_report.h"
#include "engine/render/shader_globals.h"
#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"
#include "engine/text/system_fonts.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nadrel {
namespace {

// The services exist before any screen, in this order; each registers itself as it enters the tree.
void add_services(engine::Node* root) {
  root->make_child<Patch>();
  root->make_child<Settings>();
  root->make_child<Game>();
  root->make_child<Api>();
  root->make_child<UI>();
  root->make_child<Party>();
}

// The main screen; the shell reaches the window through these.
Main* add_main(engine::Node* root, engine::Window& window) {
  ShellPlatform platform;
  platform.set_title = [&window](const std::string& t) { window.set_title(t); };
  platform.set_min_size = [&window](int w, int h) { window.set_min_size(w, h); };
  platform.set_fullscreen = [&window](bool on) {
    window.set_mode(on ? engine::WindowMode::fullscreen : engine::WindowMode::windowed);
  };
  platform.is_fullscreen = [&window] { return window.mode() == engine::WindowMode::fullscreen; };
  return root->make_child<Main>(std::move(platform));
}

// Runs `work` on another thread that holds the window's GL context meanwhile; the context comes
// back to this thread with `take_back`, or at the latest when the loan ends. Where the context
// cannot be let go, `work` runs at once on this thread.
class ContextLoan {
 public:
  ContextLoan(engine::Window& window, std::function<void()> work) : _window(window) {
    if (!_window.release_current()) {
      work();
      return;
    }
    _lent = true;
    _thread = std::jthread([this, work = std::move(work)] {
      if (_window.make_current()) {
        work();
        _window.release_current();
      }
      engine::Window::forget_thread();
    });
  }
  ~ContextLoan() { take_back(); }
  ContextLoan(const ContextLoan&) = delete;
  ContextLoan& operator=(const ContextLoan&) = delete;

  void take_back() {
    if (!_lent) return;
    _lent = false;
    _thread.join();
    _window.make_current();
  }

 private:
  engine::Window& _window;
  bool _lent = false;
  std::jthread _thread;
};

engine::Vec2 screen_size(const engine::Window& window) {
  return {static_cast<float>(window.pixel_width()), static_cast<float>(window.pixel_height())};
}

int run(int argc, char** argv, const ClientHooks& hooks) {
  engine::CommandLine::set(argc, argv);

  // Before the font thread below: it sets environment variables.
  engine::prepare_driver_environment();
  // While the window and the GL driver come up (tens of milliseconds each), another thread loads
  // the system's font list, the look's fonts with their system fallbacks, and sets up the crypto
  // library (the first asset request hashes its cache name). It starts once SDL's video has (see
  // `AppOptions::video_started`). Nothing else touches the fonts until it is joined.
  std::jthread font_list;
  engine::App app;
  engine::AppOptions options;
  options.window.title = Main::TITLE;
  options.window.min_width = Main::MIN_WIDTH_PX;
  options.window.min_height = Main::MIN_HEIGHT_PX;
  options.video_started = [&font_list] {
    font_list = std::jthread([] {
      engine::SystemFonts::load_config();
      Style::load_fonts();
      engine::sha256_hex({});
    });
  };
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
  if (font_list.joinable()) font_list.join();

  // The run log's start line names the graphics adapter; its memory lines carry the frame rate.
  if (!renderer.backend().renderer_name().empty()) Diag::set_graphics_adapter(renderer.backend().renderer_name());
  Diag::set_frame_rate_source([&app] { return app.fps(); });
  WorldScreen::display_scale_source = [&app] { return double(app.window().display_scale()); };

  // Sound: the mixer outlives the tree (its players stop their voices as they go) and the device
  // closes before the mixer. The device opens at the first sound and is let go after a long
  // silence; without one the mixer runs on the frame clock, silently.
  engine::Mixer mixer(engine::AudioDevice::probe_rate());
  engine::Mixer::set_current(&mixer);
  engine::AudioDevice audio;
  audio.open_on_demand(mixer);

  // The GL driver's work for the first frame (the built-in program, the code for its drawing
  // state: some 20 ms on a software driver) runs on another thread, which holds the context
  // meanwhile, while this one builds the services and the first screen and walks its canvas,
  // none of which speaks GL. The context comes back when the renderer first needs it. It starts
  // after the sound device has opened, so that no thread of ours runs while a sound system may
  // be started.
  ContextLoan first_draw(app.window(), [&renderer] {
    // The driver allocates some 7 MB while it compiles: grown a page at a time, that was 4 ms.
    engine::reserve_thread_heap(8 << 20);
    renderer.prepare_first_draw();
  });
  renderer.before_next_gl([&first_draw] { first_draw.take_back(); });

  engine::SceneTree tree;
  engine::UiRoot::install(app.input());
  engine::UiRoot::set_cursor_sink([&app](engine::CursorShape shape) { app.window().set_cursor_shape(shape); });
  add_services(tree.root());
  if (UI* ui = UI::inst()) ui->install(app.input());
  Keys::attach_input(&app.input());
  Pad::attach_input(&app.input());
  // The boot screen runs the update check; it ends by switching to the main screen.
  BootPlatform boot_platform = BootPlatform::defaults();
  boot_platform.go_fullscreen = [&app] { app.window().set_mode(engine::WindowMode::fullscreen); };
  Boot* boot = tree.root()->make_child<Boot>(std::move(boot_platform));
  engine::Weak<BootScreen> boot_view(show_boot(tree.root(), boot));
  engine::Weak<Main> main_handle;
  boot->start_game.connect([&, boot_h = engine::Weak<Boot>(boot)] {
    if (BootScreen* view = boot_view.get()) view->queue_free();
    if (Boot* b = boot_h.get()) b->queue_free();
    Main* shell = add_main(tree.root(), app.window());
    // The page gets the screen now, so that what it builds this frame is fitted to it before the
    // frame is drawn.
    shell->set_screen(screen_size(app.window()));
    shell->install(app.input());
    main_handle = engine::Weak<Main>(shell);
  });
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
  app.window().focus_entered.connect([&] { tree.notify(engine::NOTIFICATION_WM_FOCUS_IN); });
  app.window().focus_exited.connect([&] { tree.notify(engine::NOTIFICATION_WM_FOCUS_OUT); });
  app.paused.connect([&] { tree.notify(engine::NOTIFICATION_APP_PAUSED); });
  app.resumed.connect([&] { tree.notify(engine::NOTIFICATION_APP_RESUMED); });

  engine::CanvasRenderer canvas;
  // A frame that would show the picture already on the window is neither drawn nor swapped: the
  // idle screens cost next to nothing, and the world, which changes every frame, is drawn as
  // before. A window the system asks to repaint is drawn whatever it shows.
  canvas.set_unchanged_frames(engine::UnchangedFrames::skip);
  // The redraws every few seconds guard a picture a display server may have lost; one drawn in
  // memory only cannot be lost.
  canvas.set_safety_redraws(!app.window().drawn_in_memory_only());
  app.window().exposed.connect([&canvas] { canvas.redraw_next_frame(); });
  // The world's debugging frames (NADREL_SHOTS) are asked for during the frame and written once it
  // is drawn, before the swap: the back buffer holds nothing readable after it.
  std::vector<std::string> world_shots;
  WorldScreen::save_screen = [&world_shots](const std::string& path) {
    world_shots.push_back(path);
    return true;
  };
  while (!tree.quit_requested()) {
    // Every phase of the frame runs under the frame's catch: a handler that throws while input is
    // dispatched or while the tree is drawn is logged, and the client goes on with the next phase.
    engine::SceneTree::run_phase("events", [&] { app.pump_events(); });
    if (closing && tree.time_s() >= close_at) break;
    engine::Window& window = app.window();
    auto give_screen = [&](engine::Vec2 screen) {
      engine::SceneTree::run_phase("screen", [&] {
        if (Main* m = main_handle.get()) {
          m->set_screen(screen);
        } else if (BootScreen* view = boot_view.get()) {
          view->set_screen(screen);
        }
      });
    };
    const engine::Vec2 given = screen_size(window);
    give_screen(given);
    engine::SceneTree::run_phase("input", [&] { app.input().dispatch_pending(); });
    tree.step();
    engine::SceneTree::run_phase("sound", [&] {
      audio.update(tree.delta_s());
      mixer.update(tree.delta_s());
    });
    // The window may have changed size during the frame (F11, a full-screen switch): the page is
    // laid out for the size it is drawn at.
    const engine::Vec2 drawn = screen_size(window);
    if (drawn.x != given.x || drawn.y != given.y) give_screen(drawn);
    engine::ShaderGlobals::instance().advance_time(tree.delta_s());
    // A picture asked for this frame shows this frame, even one that looks like the last.
    if (Autotest::pending_pictures() > 0) canvas.redraw_next_frame();
    renderer.begin_frame();
    // The window is cleared to the page's background colour, which is all the page's background.
    bool presented = false;
    engine::SceneTree::run_phase("drawing",
                                 [&] { presented = canvas.draw(tree.root(), renderer, drawn, Style::BG); });
    renderer.end_frame();
    // Whether or not the renderer drew, the swap needs the context here.
    first_draw.take_back();
    engine::FrameReports::record(tree.process_ms(), renderer.last_stats(), presented);
    if (!world_shots.empty()) {
      for (const std::string& path : world_shots)
        if (!renderer.save_screen_png(path, int(drawn.x), int(drawn.y)))
          engine::log_warning("could not save " + path);
      world_shots.clear();
    }
    if (Autotest::pending_pictures() > 0) {
      const engine::Vec2 drawn = screen_size(window);
      Autotest::write_pictures([&](const std::string& path) {
        return renderer.save_screen_png(path, int(drawn.x), int(drawn.y));
      });
    }
    if (hooks.after_frame) hooks.after_frame(app, tree, renderer);
    if (presented) window.swap_buffers();
    app.frame_finished(presented ? engine::Presented::yes : engine::Presented::no);
    // Frames at the display's rate even where the swap does not wait, and next to none while
    // nothing is seen.
    app.wait_for_next_frame();
  }
  if (!closing) tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  WorldScreen::save_screen = nullptr;
  Keys::attach_input(nullptr);
  Pad::attach_input(nullptr);
  WorldScreen::display_scale_source = nullptr;
  engine::UiRoot::set_cursor_sink(nullptr);
  int code = tree.exit_code();
  audio.close();
  engine::net_shutdown();
  return code;
}

}  // namespace

int client_main(int argc, char** argv) { return client_main(argc, argv, ClientHooks{}); }

int client_main(int argc, char** argv, const ClientHooks& hooks) {
  try {
    // --help, --version and unknown options are answered before any window opens.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (auto code = CommandOptions::answer(args, Boot::local_build(), std::cout, std::cerr)) return *code;
    return run(argc, argv, hooks);
  } catch (const std::exception& e) {
    engine::log_error(std::string("[boot] fatal: ") + e.what());
  } catch (...) {
    engine::log_error("[boot] fatal: unknown exception");
  }
  return 1;
}

}  // namespace nadrel
