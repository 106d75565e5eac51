#pragma once
// AudioDevice opens the system's audio output through SDL and has it pull a Mixer. When there is
// no device (no driver, no hardware, or it refuses the format) it prints one line and leaves the
// mixer pulling itself from its frame update: the game goes on in silence and nothing waits.
//
// On demand (`open_on_demand`), the device is opened only once the mixer has a voice, and let go
// again after a stretch in which nothing sounded: a device open in silence still runs its thread,
// which wakes some fifty times a second to hand the system silence. Meanwhile the mixer pulls
// itself on the frame clock, so time, the tap and ending players go on as without a device.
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
  // Opens the device at the mixer's first voice and releases it after `release_after_s` seconds
  // without one (see above); update() does both. A device that will not open is not asked again.
  static constexpr double RELEASE_AFTER_S = 30.0;
  void open_on_demand(Mixer& mixer, double release_after_s = RELEASE_AFTER_S);
  // Once a frame, before the mixer's own update.
  void update(double dt_s);
  void close();
  bool is_open() const { return _dev != 0; }
  const std::string& driver() const { return _driver; }

 private:
  bool _start_sdl(Mixer& mixer);
  bool _open_device(Mixer& mixer);
  void _release();

  unsigned _dev = 0;
  bool _started_sdl = false;
  Mixer* _demand = nullptr;  // set while the device follows the mixer's voices
  double _release_after_s = RELEASE_AFTER_S;
  double _silent_s = 0;
  bool _refused = false;
  std::string _driver;
};

}  // namespace engine
