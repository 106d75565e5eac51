// The SDL output: the dummy driver pulls the mixer on its own thread; a driver that does not
// exist leaves the mixer pulling itself, so players still end.
#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

}  // namespace
