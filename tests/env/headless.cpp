// Linked into every test program: unless the caller chose otherwise, windows open on SDL's
// offscreen driver and sound goes to the dummy device, so a test run never needs a display or a
// sound card (set DISPLAY and SDL_VIDEODRIVER=x11 to watch a test on a real screen).
#include <cstdlib>

namespace {
const bool headless_defaults = [] {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();
}  // namespace
