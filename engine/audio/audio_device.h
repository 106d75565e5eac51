#pragma once
// AudioDevice opens the system's audio output through SDL and has it pull a Mixer. When there is
// no device (no driver, no hardware, or it refuses the format) it prints one line and leaves the
// mixer pulling itself from its frame update: the game goes on in silence and nothing waits.
//
// Lifetime: make the mixer first and this after it; destroying this closes the device before the
// mixer goes. Main thread only.
#include <string>

namespace engine {

class Mixer;

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // The output rate the device asks for, or 0 when none opens. Call before making the mixer.
  static int probe_rate();
  // Starts the device pulling `mixer` (whose rate should be probe_rate()); false (and the mixer
  // set to pull itself) when there is none.
  bool open(Mixer& mixer);
  void close();
  bool is_open() const { return _dev != 0; }
  const std::string& driver() const { return _driver; }

 private:
  unsigned _dev = 0;
  bool _started_sdl = false;
  std::string _driver;
};

}  // namespace engine
