/*
 * Connects a Mixer to an SDL output device, whose own thread calls pull() for each buffer. Both
 * ways in, open() and the on-demand update(), run _start_sdl() and then _open_device(). Self-pull
 * goes off just before the device starts, and on again after a release or a failed open.
 * _release() ends a silent stretch but keeps the on-demand state, while close() drops it.
 */
#include "engine/audio/audio_device.h"

#include "engine/audio/mixer.h"
#include "engine/core/log.h"

#include <SDL.h>

#include <cmath>

namespace engine {

namespace {

constexpr int WANT_RATE = 48000;

// len is in bytes and one stereo float frame takes 8, so a buffer of 8192 bytes asks for 1024
// frames.
void pull(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<Mixer*>(user);
  mixer->render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

}  // namespace

AudioDevice::~AudioDevice() { close(); }

int AudioDevice::probe_rate() { return WANT_RATE; }

bool AudioDevice::open(Mixer& mixer) {
  close();
  return _start_sdl(mixer) && _open_device(mixer);
}

void AudioDevice::open_on_demand(Mixer& mixer, double release_after_s) {
  close();
  _demand = &mixer;
  _release_after_s = release_after_s;
  _silent_s = 0;
  _refused = false;
  // Until the first voice the mixer keeps its own time.
  mixer.set_self_pull(true);
}

void AudioDevice::update(double dt_s) {
  if (!_demand || _refused) return;
  Mixer& mixer = *_demand;
  const bool sounding = mixer.active_voices() > 0;
  if (!_dev) {
    if (!sounding) return;
    _silent_s = 0;
    // One failure sets _refused, which stops further attempts until open_on_demand() is called
    // again.
    if (!_start_sdl(mixer) || !_open_device(mixer)) _refused = true;
    return;
  }
  if (sounding) {
    _silent_s = 0;
    return;
  }
  if (std::isfinite(dt_s) && dt_s > 0) _silent_s += dt_s;
  if (_silent_s >= _release_after_s) _release();
}

bool AudioDevice::_start_sdl(Mixer& mixer) {
  // SDL audio that is already running leaves _started_sdl as it is, so close() shuts the subsystem
  // down only if this object started it.
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_info(std::string("[audio] no audio device (") + SDL_GetError() + "): sound is off");
    mixer.set_self_pull(true);
    return false;
  }
  _started_sdl = true;
  return true;
}

bool AudioDevice::_open_device(Mixer& mixer) {
  SDL_AudioSpec want{}, have{};
  want.freq = mixer.rate();
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = pull;
  want.userdata = &mixer;
  // With no allowed changes, SDL converts from the wanted format itself, so pull() can count on
  // stereo floats at the mixer's rate.
  _dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (_dev == 0) {
    log_info(std::string("[audio] no audio device (") + SDL_GetError() + "): sound is off");
    mixer.set_self_pull(true);
    if (_started_sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _started_sdl = false;
    return false;
  }
  const char* name = SDL_GetCurrentAudioDriver();
  _driver = name ? name : "";
  // The device starts paused: the mixer stops pulling itself before the device's thread pulls it.
  mixer.set_self_pull(false);
  SDL_PauseAudioDevice(_dev, 0);
  return true;
}

void AudioDevice::_release() {
  if (!_dev) return;
  // Closing waits for the device's thread to end, so the mixer is the main thread's alone after.
  SDL_PauseAudioDevice(_dev, 1);
  SDL_CloseAudioDevice(_dev);
  _dev = 0;
  _silent_s = 0;
  if (_demand) _demand->set_self_pull(true);
}

void AudioDevice::close() {
  if (_dev) {
    SDL_PauseAudioDevice(_dev, 1);
    SDL_CloseAudioDevice(_dev);
    _dev = 0;
  }
  if (_started_sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  _started_sdl = false;
  _demand = nullptr;
}

}  // namespace engine
