// The SDL output: the dummy driver pulls the mixer on its own thread; a driver that does not
// exist leaves the mixer pulling itself, so players still end. On demand the device is open only
// from the first voice until a stretch of silence.
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

TEST(AudioDeviceTest, TheDummyDriverPullsTheMixer) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::Mixer mixer(engine::AudioDevice::probe_rate());
  engine::AudioDevice device;
  ASSERT_TRUE(device.open(mixer));
  EXPECT_FALSE(mixer.self_pull());
  EXPECT_EQ(device.driver(), "dummy");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (mixer.mixed_s() < 0.05 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(mixer.mixed_s(), 0.05);
  device.close();
  EXPECT_FALSE(device.is_open());
}

TEST(AudioDeviceTest, WithoutADeviceTheMixerRunsOnTheFrameClock) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  engine::Mixer mixer(48000);
  engine::AudioDevice device;
  EXPECT_FALSE(device.open(mixer));
  EXPECT_TRUE(mixer.self_pull());
  mixer.update(0.5);
  EXPECT_NEAR(mixer.mixed_s(), 0.25, 1e-3);  // at most a quarter second per frame
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A steady tone that never ends.
struct Tone : engine::AudioPlayback {
  int mix(float* out, int frames, int) override {
    std::fill(out, out + 2 * frames, 0.25f);
    return frames;
  }
};

bool pulled_by_device(engine::Mixer& mixer) {
  const double from = mixer.mixed_s();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (mixer.mixed_s() < from + 0.05 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return mixer.mixed_s() >= from + 0.05;
}

TEST(AudioDeviceTest, OnDemandTheDeviceOpensAtTheFirstVoiceAndGoesAfterASilence) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::Mixer mixer(engine::AudioDevice::probe_rate());
  engine::AudioDevice device;
  device.open_on_demand(mixer, 1.0);
  // Nothing plays: no device, and the mixer keeps time on the frame clock.
  for (int i = 0; i < 3; ++i) {
    device.update(0.5);
    mixer.update(0.5);
  }
  EXPECT_FALSE(device.is_open());
  EXPECT_TRUE(mixer.self_pull());
  EXPECT_NEAR(mixer.mixed_s(), 0.75, 1e-3);

  for (int round = 0; round < 2; ++round) {
    const engine::VoiceId id = mixer.start(std::make_shared<Tone>(), 0, 1.0f);
    ASSERT_NE(id, engine::NO_VOICE);
    device.update(0.016);
    ASSERT_TRUE(device.is_open()) << "round " << round;
    EXPECT_FALSE(mixer.self_pull());
    EXPECT_EQ(device.driver(), "dummy");
    EXPECT_TRUE(pulled_by_device(mixer));
    // Sounding for longer than the silence allowed keeps the device.
    device.update(2.0);
    EXPECT_TRUE(device.is_open());
    mixer.stop(id);
    mixer.update(0.0);
    device.update(0.6);
    EXPECT_TRUE(device.is_open());
    device.update(0.6);
    EXPECT_FALSE(device.is_open()) << "round " << round;
    EXPECT_TRUE(mixer.self_pull());
  }
  device.close();
}

TEST(AudioDeviceTest, OnDemandADeviceThatWillNotOpenLeavesTheMixerOnTheFrameClock) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  engine::Mixer mixer(48000);
  engine::AudioDevice device;
  device.open_on_demand(mixer);
  ASSERT_NE(mixer.start(std::make_shared<Tone>(), 0, 1.0f), engine::NO_VOICE);
  device.update(0.1);
  device.update(0.1);
  EXPECT_FALSE(device.is_open());
  EXPECT_TRUE(mixer.self_pull());
  mixer.update(0.1);
  EXPECT_NEAR(mixer.mixed_s(), 0.1, 1e-3);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
