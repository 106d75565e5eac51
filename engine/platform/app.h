#pragma once
// The application: starts SDL (video, game controllers, events), makes the window and its
// GL context, pumps SDL's events into the window and the input queue, and measures frames
// per second. One per process, made first and destroyed last on the main thread.
// Works with SDL_VIDEODRIVER=offscreen for tests.

#include "engine/core/signal.h"
#include "engine/platform/input.h"
#include "engine/platform/window.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Whether a frame put a new picture on the window (a frame whose picture would not have changed
// is not drawn nor swapped).
enum class Presented { yes, no };

struct AppOptions {
  WindowOptions window;
  // Called once SDL's video has started and before the window opens. Work meant to run on other
  // threads while the window comes up starts here: starting video may fork a helper process (the
  // session bus's launcher), and a thread busy allocating across that fork can leave the child
  // waiting for ever on a lock no one in it will free.
  std::function<void()> video_started;
};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // False with a message when SDL or the window cannot start.
  bool init(const AppOptions& options, std::string& error);

  Window& window() { return *_window; }
  Input& input() { return _input; }

  // Moves every pending SDL event to the window or the input queue; false once quitting.
  bool pump_events();
  void request_quit();
  bool quit_requested() const { return _quit; }
  // Emitted once, when the window is closed or quitting is asked for.
  Signal<> quitting;
  // The system sends the application to the background (phones) and brings it back.
  Signal<> paused;
  Signal<> resumed;

  // Marks the end of a frame; fps() is the rate over the last half second (of frames, drawn
  // or not). The first one also looks for game pads and opens them: the system's device scan
  // takes milliseconds that the first frame need not wait for.
  void frame_finished(Presented presented = Presented::yes);
  double fps() const { return _fps; }
  uint64_t frames() const { return _frames; }

  // Frame pacing, called by the frame loop after frame_finished(). While the window is minimised
  // or hidden it waits up to HIDDEN_FRAME_S for an event. Otherwise, when vsync is not in effect (the
  // swap interval was refused, or swapping does not wait: software GL, a virtual display, some
  // drivers), it sleeps so that frames come at the display's refresh rate; when the swap already
  // waits for the display it does nothing. After a frame that was not presented (no swap waited)
  // it always sleeps to the display's rate, and such frames do not count in judging vsync.
  void wait_for_next_frame();
  // The display's refresh rate (60 when the system does not say).
  double refresh_hz() const { return _refresh_hz; }
  // Whether the last frames were paced by sleeping (vsync not in effect).
  bool pacing() const { return _pacing; }
  static constexpr double HIDDEN_FRAME_S = 0.1;
  static constexpr double DEFAULT_REFRESH_HZ = 60.0;
  static constexpr int PAD_SCAN_FRAMES = 20;  // about three times a second at 60 Hz

 private:
  std::unique_ptr<Window> _window;
  Input _input;
  bool _sdl_started = false;
  bool _pads_tried = false;
  bool _pads_started = false;
  int _pad_scan_wait = 0;  // pumps until pads are looked for again while none is open
  bool _quit = false;
  uint64_t _frames = 0;
  uint64_t _window_frames = 0;
  std::chrono::steady_clock::time_point _window_start;
  double _fps = 0.0;

  void _read_refresh_rate();
  double _refresh_hz = DEFAULT_REFRESH_HZ;
  bool _pacing = true;
  bool _presented = true;  // by the frame that just ended
  std::chrono::steady_clock::time_point _pace_last;  // when the previous frame ended
  std::chrono::steady_clock::time_point _refresh_read_at;
  double _work_sum_s = 0;  // frame intervals without our own sleep, since the last decision
  int _work_frames = 0;
};

}  // namespace engine
