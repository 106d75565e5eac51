#include "engine/audio/audio_device.h"

#include "engine/audio/mixer.h"
#include "engine/core/log.h"

#include <SDL.h>

namespace engine {

namespace {

constexpr int WANT_RATE = 48000;

void pull(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<Mixer*>(user);
  mixer->render(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

}  // namespace

AudioDevice::~AudioDevice() { close(); }

int AudioDevice::probe_rate() { return WANT_RATE; }

bool AudioDevice::open(Mixer& mixer) {
  close();
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log_info(std::string("[audio] no audio device (") + SDL_GetError() + "): sound is off");
      mixer.set_self_pull(true);
      return false;
    }
    _started_sdl = true;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = mixer.rate();
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = pull;
  want.userdata = &mixer;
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
  mixer.set_self_pull(false);
  SDL_PauseAudioDevice(_dev, 0);
  return true;
}

void AudioDevice::close() {
  if (_dev) {
    SDL_PauseAudioDevice(_dev, 1);
    SDL_CloseAudioDevice(_dev);
    _dev = 0;
  }
  if (_started_sdl) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  _started_sdl = false;
}

}  // namespace engine
