/*
 * Renders short recipes of sound layers with Sfx::render and checks the buffers against formulas,
 * bounds or other renders. The envelope, oscillator and filter helpers are also called directly at
 * their limits, and one test uses the envelope to predict a tone sample by sample. Times become
 * sample indexes at 22050 samples a second. The seed decides the noise, so renders that should
 * match get the same one.
 */
#include "client/world/sound/sfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nadrel::SampleBuffers;
using nadrel::Sfx;
using nadrel::SoundRecipe;
using Json = engine::Json;

constexpr double PI = 3.141592653589793;

// std::max(p, NaN) keeps p, so NaN samples drop out and a buffer full of them has peak 0. Tests
// for silence therefore need all_finite as well.
double peak_of(const std::vector<float>& b) {
  double p = 0;
  for (float s : b) p = std::max(p, static_cast<double>(std::abs(s)));
  return p;
}

bool all_finite(const SampleBuffers& b) {
  for (const auto& ch : b)
    for (float s : ch)
      if (!std::isfinite(s)) return false;
  return true;
}

TEST(SfxRenderTest, BufferLengthFollowsTheLatestLayer) {
  struct Case {
    SoundRecipe recipe;
    std::size_t samples;
  };
  // The buffer runs to the latest layer end plus a 0.06 s tail: 0.14 + 0.06 = 0.2 s gives 4410 + 1
  // samples. In the third case the hiss ends last, at 0.5 + 0.44 + 0.06 = 1 s.
  const std::vector<Case> cases = {
      {{}, 1},
      {{Sfx::T(0, "sine", 140, 55, 0.14, 0.9)}, static_cast<std::size_t>(std::floor(0.2 * 22050)) + 1},
      {{Sfx::T(0, "sine", 140, 55, 0.14, 0.9), Sfx::N(0.5, "lowpass", 900, 100, 1, 0.44, 0.2)},
       static_cast<std::size_t>(std::floor(1.0 * 22050)) + 1},
      {{Json::array({"door", 0, 60, 25, 900, 1500, 0.45})},
       static_cast<std::size_t>(std::floor(0.51 * 22050)) + 1},
      {{Json::array({"warble", 0.1, 70, 140, 0.6})}, static_cast<std::size_t>(std::floor(0.76 * 22050)) + 1},
  };
  for (const Case& c : cases) {
    const SampleBuffers out = Sfx::render(c.recipe, 1);
    EXPECT_EQ(out[0].size(), c.samples);
    EXPECT_EQ(out[1], out[0]) << "fixed layers are mono";
  }
  EXPECT_EQ(Sfx::render({})[0], std::vector<float>{0.0f});
}

TEST(SfxRenderTest, ToneWithoutGlideIsTheEnvelopedOscillator) {
  // The recipe passes no attack, so 0.005 pins the one a tone gets by default.
  const double f = 441.0, dur = 0.1, peak = 0.8, attack = 0.005;
  const SampleBuffers out = Sfx::render({Sfx::T(0.01, "sine", f, f, dur, peak)}, 1);
  const std::size_t first = static_cast<std::size_t>(std::floor(0.01 * 22050));
  for (std::size_t i = 0; i < out[0].size(); ++i) {
    double want = 0;
    if (i >= first) {
      const double t = static_cast<double>(i) / 22050;
      // The phase moves on before the sample is taken, hence the + 1: the first sample already
      // stands at 441 / 22050 = 0.02 of a cycle. Counting from 0 would shift the wave by one
      // sample.
      const double phase = static_cast<double>(i - first + 1) * f / 22050;
      want = std::sin(2 * PI * (phase - std::floor(phase))) * Sfx::_env(t, 0.01, attack, dur, peak);
    }
    ASSERT_NEAR(out[0][i], want, 1e-4) << "sample " << i;
  }
}

TEST(SfxRenderTest, GlidesStopAtTheirFloorsAndUnknownKindsFallBack) {
  // Identical buffers show that the renderer heard the same layer.
  struct Same {
    const char* what;
    SoundRecipe a, b;
  };
  const std::vector<Same> cases = {
      {"a tone gliding below 20 Hz ends at 20",
       {Sfx::T(0, "sine", 200, 5, 0.3, 0.5)},
       {Sfx::T(0, "sine", 200, 20, 0.3, 0.5)}},
      {"a hiss gliding below 30 Hz ends at 30",
       {Sfx::N(0, "lowpass", 900, 10, 1, 0.3, 0.5)},
       {Sfx::N(0, "lowpass", 900, 30, 1, 0.3, 0.5)}},
      {"an unknown oscillator is a sine",
       {Sfx::T(0, "organ", 300, 200, 0.2, 0.5)},
       {Sfx::T(0, "sine", 300, 200, 0.2, 0.5)}},
      {"an unknown filter is a high-pass",
       {Sfx::N(0, "notch", 900, 400, 1, 0.2, 0.5)},
       {Sfx::N(0, "highpass", 900, 400, 1, 0.2, 0.5)}},
  };
  for (const Same& c : cases) EXPECT_EQ(Sfx::render(c.a, 7)[0], Sfx::render(c.b, 7)[0]) << c.what;
  // Guards the cases above: if oscillator names were ignored, organ and sine would match for the
  // wrong reason.
  EXPECT_NE(Sfx::render({Sfx::T(0, "square", 300, 200, 0.2, 0.5)}, 7)[0],
            Sfx::render({Sfx::T(0, "sine", 300, 200, 0.2, 0.5)}, 7)[0]);
}

TEST(SfxRenderTest, EnvelopeOscillatorsAndFilterLimits) {
  // The arguments are time, start, attack, duration and peak. The level is 0 before the start,
  // jumps to 0.0001, reaches the peak as the attack ends, and is 0 again exactly at the end.
  EXPECT_DOUBLE_EQ(Sfx::_env(-0.01, 0, 0.01, 0.5, 0.8), 0.0);
  EXPECT_DOUBLE_EQ(Sfx::_env(0, 0, 0.01, 0.5, 0.8), 0.0001);
  EXPECT_NEAR(Sfx::_env(0.01, 0, 0.01, 0.5, 0.8), 0.8, 1e-12);
  EXPECT_NEAR(Sfx::_env(0.4999999, 0, 0.01, 0.5, 0.8), 0.0001, 1e-6);
  EXPECT_DOUBLE_EQ(Sfx::_env(0.5, 0, 0.01, 0.5, 0.8), 0.0);
  EXPECT_DOUBLE_EQ(Sfx::_env(0.1, 0, 0.01, 0.5, 0.0), 0.0) << "no peak, no sound (and no NaN)";

  // Phase counts cycles and only its fraction matters: 2.5 reads as 0.5, the triangle's lowest
  // point, and 1.25 as 0.25, where the sawtooth is 2 * 0.25 - 1 = -0.5.
  EXPECT_DOUBLE_EQ(Sfx::_osc(Sfx::Osc::triangle, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(Sfx::_osc(Sfx::Osc::triangle, 2.5), -1.0);
  EXPECT_DOUBLE_EQ(Sfx::_osc(Sfx::Osc::square, 0.49), 1.0);
  EXPECT_DOUBLE_EQ(Sfx::_osc(Sfx::Osc::square, 0.5), -1.0);
  EXPECT_DOUBLE_EQ(Sfx::_osc(Sfx::Osc::sawtooth, 1.25), -0.5);
  EXPECT_NEAR(Sfx::_osc(Sfx::Osc::sine, 3.25), 1.0, 1e-12);

  // Cutoffs are held between 10 Hz and 10804.5 Hz, which is 0.49 of the sample rate, just under
  // the half that a filter can handle.
  for (auto type : {Sfx::Filter::lowpass, Sfx::Filter::highpass, Sfx::Filter::bandpass}) {
    EXPECT_EQ(Sfx::_coef(type, 15000, 1), Sfx::_coef(type, 10804.5, 1));
    EXPECT_EQ(Sfx::_coef(type, 3, 1), Sfx::_coef(type, 10, 1));
  }
  // A low-pass passes a constant whole; a band-pass and a high-pass block it.
  const auto lp = Sfx::_coef(Sfx::Filter::lowpass, 1000, 0.7);
  // The numbers are b0, b1, b2, a1, a2 with a0 scaled to 1, so this quotient is the gain at 0 Hz.
  EXPECT_NEAR((lp[0] + lp[1] + lp[2]) / (1 + lp[3] + lp[4]), 1.0, 1e-4);
  const auto hp = Sfx::_coef(Sfx::Filter::highpass, 1000, 0.7);
  EXPECT_NEAR(hp[0] + hp[1] + hp[2], 0.0, 1e-6);
  const auto bp = Sfx::_coef(Sfx::Filter::bandpass, 1000, 0.0);
  EXPECT_TRUE(std::isfinite(bp[0])) << "a q of 0 is held at 0.0001";
}

TEST(SfxRenderTest, LayersThatCannotSoundAddNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<nadrel::SoundLayer> silent = {
      Sfx::T(0, "sine", 200, 100, 0, 0.5),
      Sfx::T(0, "sine", 200, 100, 0.2, 0),
      Sfx::T(0, "sine", 0, 100, 0.2, 0.5),
      Sfx::T(0, "sine", -50, 100, 0.2, 0.5),
      Sfx::T(0, "sine", nan, 100, 0.2, 0.5),
      Sfx::N(0, "lowpass", 900, 100, nan, 0.2, 0.5),
      Json::array({"tone", 0, "sine", "200", 100, 0.2, 0.5}),
      Json::array({"warble", 0, 70, 0, 0.6}),
      Json::array({"door", 0, 60}),
      Json::array({"something", 0, 1, 2, 3}),
      Json::array(),
      Json("tone"),
      Json::object({{"t0", 0}, {"t1", 1}}),
  };
  for (const nadrel::SoundLayer& layer : silent) {
    const SampleBuffers out = Sfx::render({layer}, 3);
    EXPECT_TRUE(all_finite(out)) << layer.dump();
    EXPECT_EQ(peak_of(out[0]), 0.0) << layer.dump();
  }
  // Uncapped, 1e12 s would ask for about 2.2e16 samples.
  const SampleBuffers huge = Sfx::render({Sfx::T(0, "sine", 200, 100, 1e12, 0.0)}, 3);
  EXPECT_LE(huge[0].size(), static_cast<std::size_t>(Sfx::MAX_LENGTH_S * 22050) + 1) << "length is capped";
}

TEST(SfxRenderTest, EveryLayerKindSoundsWithinItsSpanAndStaysBounded) {
  const std::vector<nadrel::SoundLayer> layers = {
      Sfx::T(0.1, "sawtooth", 300, 80, 0.2, 0.7),
      Sfx::N(0.1, "bandpass", 3600, 650, 0.9, 0.2, 0.55, 0.03),
      Json::array({"door", 0.1, 60, 25, 900, 1500, 0.2}),
      Json::array({"warble", 0.1, 70, 140, 0.2}),
  };
  for (const nadrel::SoundLayer& layer : layers) {
    const SampleBuffers out = Sfx::render({layer}, 11);
    ASSERT_TRUE(all_finite(out)) << layer.dump();
    const std::size_t first = static_cast<std::size_t>(std::floor(0.1 * 22050));
    // The layers sound from 0.1 s to 0.3 s, samples 2205 to 6615, and two samples of slack follow.
    // The 0.06 s tail leaves samples beyond that for after_peak to check.
    const std::size_t after = static_cast<std::size_t>(std::floor(0.3 * 22050)) + 2;
    double before_peak = 0, inside_peak = 0, after_peak = 0;
    for (std::size_t i = 0; i < out[0].size(); ++i) {
      double& p = i < first ? before_peak : i < after ? inside_peak : after_peak;
      p = std::max(p, static_cast<double>(std::abs(out[0][i])));
    }
    EXPECT_EQ(before_peak, 0.0) << layer.dump();
    EXPECT_GT(inside_peak, 0.01) << layer.dump();
    EXPECT_LT(inside_peak, 2.0) << layer.dump();
    EXPECT_EQ(after_peak, 0.0) << layer.dump();
  }
  // Noise differs between seeds; the same seed renders the same sound.
  const SoundRecipe hiss = {layers[1]};
  EXPECT_EQ(Sfx::render(hiss, 5)[0], Sfx::render(hiss, 5)[0]);
  EXPECT_NE(Sfx::render(hiss, 5)[0], Sfx::render(hiss, 6)[0]);
}

}  // namespace
