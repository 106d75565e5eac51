#include "engine/platform/app.h"

#include "engine/platform/driver_environment.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <thread>

namespace engine {
namespace {

// The GL driver is a library that SDL loads with the window and unloads when the video system
// quits. Once it is unmapped, a leak checker at exit can no longer see the driver's own globals
// (so it reports the driver's caches as leaks) nor name it. Pinning every library loaded by then
// keeps the driver mapped until the process ends, where it would go anyway. It is done as the
// video system is about to quit: at start it would cost a few milliseconds before the first frame.
void pin_loaded_libraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        if (info->dlpi_name && info->dlpi_name[0] != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace

App::App() = default;

App::~App() {
  _input.gamepads().close_all();
  if (_pads_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (_window) pin_loaded_libraries();
  _window.reset();
  if (_sdl_started) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool App::init(const AppOptions& options, std::string& error) {
  prepare_driver_environment();
  // Pads are read by position, and virtual pads report even without focus.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  _sdl_started = true;
  if (options.video_started) options.video_started();
  _window = Window::create(options.window, error);
  if (!_window) return false;
  _input.attach_window(_window.get());
  _window->focus_exited.connect([this] { _input.release_all(); });
  _window_start = std::chrono::steady_clock::now();
  _pace_last = _window_start;
  _read_refresh_rate();
  _pacing = !_window->vsync_accepted();
  return true;
}

void App::_read_refresh_rate() {
  _refresh_read_at = std::chrono::steady_clock::now();
  double hz = 0;
  SDL_DisplayMode mode{};
  if (_window && SDL_GetWindowDisplayMode(_window->sdl_window(), &mode) == 0) hz = mode.refresh_rate;
  if (hz <= 0 && _window) {
    const int display = SDL_GetWindowDisplayIndex(_window->sdl_window());
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  }
  // A rate the system does not know, or one no display has: the common 60 Hz.
  _refresh_hz = hz >= 20 && hz <= 1000 ? hz : DEFAULT_REFRESH_HZ;
}

void App::wait_for_next_frame() {
  using clock = std::chrono::steady_clock;
  const auto now = clock::now();
  if (_window) {
    const Uint32 flags = SDL_GetWindowFlags(_window->sdl_window());
    if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) {
      // Nothing is seen: wake for an event (the window shown again, input) or a slow tick that
      // keeps the network and timers going.
      SDL_WaitEventTimeout(nullptr, int(HIDDEN_FRAME_S * 1000));
      _pace_last = clock::now();
      _work_sum_s = 0;
      _work_frames = 0;
      return;
    }
  }
  // The display may have changed (another monitor, a new mode): read its rate now and then.
  if (now - _refresh_read_at > std::chrono::seconds(2)) _read_refresh_rate();
  const double target_s = 1.0 / _refresh_hz;
  const double work_s = std::chrono::duration<double>(now - _pace_last).count();
  if (!_presented) {
    // Nothing was swapped, so nothing waited for the display.
    if (work_s < target_s) std::this_thread::sleep_for(std::chrono::duration<double>(target_s - work_s));
    _pace_last = clock::now();
    return;
  }
  // Every half second: does the swap itself keep frames at the display's rate? Then vsync is in
  // effect and sleeping on top of it could only make frames miss the display's refresh.
  _work_sum_s += work_s;
  if (++_work_frames >= 30) {
    const double average = _work_sum_s / _work_frames;
    _pacing = !(_window && _window->vsync_accepted() && average >= 0.85 * target_s);
    _work_sum_s = 0;
    _work_frames = 0;
  }
  if (_pacing && work_s < target_s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(target_s - work_s));
  }
  _pace_last = clock::now();
}

bool App::pump_events() {
  // SDL would read the pads and ask the system's device manager for new ones on every pump:
  // they are read every frame while one is open, and looked for a few times a second otherwise.
  if (_pads_started) {
    if (!_input.gamepads().devices().empty() || --_pad_scan_wait <= 0) {
      _pad_scan_wait = PAD_SCAN_FRAMES;
      SDL_JoystickUpdate();
    }
  }
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_QUIT) {
      request_quit();
      continue;
    }
    if (ev.type == SDL_APP_WILLENTERBACKGROUND) {
      paused.emit();
      continue;
    }
    if (ev.type == SDL_APP_DIDENTERFOREGROUND) {
      resumed.emit();
      continue;
    }
    if (ev.type == SDL_WINDOWEVENT) {
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) request_quit();
      if (_window) _window->handle_event(ev);
      continue;
    }
    _input.handle_sdl_event(ev);
  }
  return !_quit;
}

void App::request_quit() {
  if (_quit) return;
  _quit = true;
  quitting.emit();
}

void App::frame_finished(Presented presented) {
  if (!_pads_tried && _sdl_started) {
    _pads_tried = true;
    // Without it the game is played with the keyboard, the mouse or touch.
    _pads_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (_pads_started) {
      SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
      _input.gamepads().open_all();
    }
  }
  _presented = presented == Presented::yes;
  ++_frames;
  ++_window_frames;
  auto now = std::chrono::steady_clock::now();
  double elapsed = std::chrono::duration<double>(now - _window_start).count();
  if (elapsed >= 0.5) {
    _fps = double(_window_frames) / elapsed;
    _window_frames = 0;
    _window_start = now;
  }
}

}  // namespace engine
