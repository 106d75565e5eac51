// Voice layers, curves, the echo and the conversion to PCM.
#include "client/world/sound/sfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nadrel::SampleBuffers;
using nadrel::Sfx;
using nadrel::SoundRecipe;
using Json = engine::Json;
using CP = Sfx::CurvePoint;
using CK = Sfx::CurveKind;

double peak(const std::vector<float>& b, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double p = 0;
  for (std::size_t i = from; i < std::min(to, b.size()); ++i) p = std::max(p, double(std::abs(b[i])));
  return p;
}

bool all_finite(const SampleBuffers& b) {
  for (const auto& ch : b)
    for (float s : ch)
      if (!std::isfinite(s)) return false;
  return true;
}

TEST(SfxVoiceTest, CurvesHoldStepAndRampBetweenTheirPoints) {
  const std::vector<CP> env{{CK::set, 0.0001, 0}, {CK::lin, 0.5, 0.1}, {CK::exp, 0.0001, 0.6}};
  struct Case {
    double t, want;
  };
  const Case cases[] = {{-1, 0.0001}, {0, 0.0001}, {0.05, 0.25005}, {0.1, 0.5},
                        {0.35, 0.5 * std::pow(0.0001 / 0.5, 0.5)}, {0.6, 0.0001}, {9, 0.0001}};
  for (const Case& c : cases) EXPECT_NEAR(Sfx::_auto(env, c.t), c.want, 1e-9) << c.t;
  // A "set" point takes effect exactly at its time.
  const std::vector<CP> steps{{CK::set, 1, 0}, {CK::set, 3, 0.5}};
  EXPECT_EQ(Sfx::_auto(steps, 0.4999), 1);
  EXPECT_EQ(Sfx::_auto(steps, 0.5), 3);
  // An exponential ramp from 0, to 0, or across a change of sign has no path: it holds.
  EXPECT_EQ(Sfx::_auto({{CK::set, 0, 0}, {CK::exp, 1, 1}}, 0.5), 0);
  EXPECT_EQ(Sfx::_auto({{CK::set, -1, 0}, {CK::exp, 1, 1}}, 0.5), -1);
  EXPECT_EQ(Sfx::_auto({{CK::set, 2, 0}, {CK::exp, 0, 1}}, 0.5), 2);
  // Two points at one time do not divide by zero.
  EXPECT_TRUE(std::isfinite(Sfx::_auto({{CK::set, 1, 0.2}, {CK::lin, 3, 0.2}}, 0.1)));
}

TEST(SfxVoiceTest, AnEchoedVoiceRingsOnPastItsEnd) {
  const Json voice{{"t0", 0}, {"t1", 1.0}, {"freq", 440}, {"gain", 0.5}, {"echo", Json::array({0.25, 0.5})}};
  const SampleBuffers out = Sfx::render({Sfx::V(voice)}, 1);
  ASSERT_EQ(out[0].size(), 48952u);  // 2.22 s
  EXPECT_NEAR(peak(out[0], 0, 22050), 0.5 + 0.5 + 0.25 + 0.125, 0.02);  // the taps add while it sounds
  // After 1 s only the echo remains and it decays: each later quarter second is quieter.
  const double a = peak(out[0], 22050 + 100, 22050 + 5512), b = peak(out[0], 22050 + 5600, 22050 + 11025),
               c = peak(out[0], 22050 + 11100, 22050 + 16537);
  EXPECT_GT(a, 0.1);
  EXPECT_LT(b, a);
  EXPECT_LT(c, b);
  // An echo delay far beyond the sound: the ring is no longer than the render.
  const SampleBuffers huge = Sfx::render(
      {Sfx::V({{"t0", 0}, {"t1", 0.1}, {"echo", Json::array({1e9, 0.5})}})}, 1);
  EXPECT_TRUE(all_finite(huge));
  EXPECT_EQ(huge[0].size(), std::size_t(std::floor(1.32 * 22050 + 1e-9)) + 1);
}

TEST(SfxVoiceTest, PanSplitsByEqualPowerAndNoPanFeedsBothFully) {
  const Json base{{"t0", 0}, {"t1", 0.2}, {"freq", 300}, {"gain", 0.8}};
  Json centred = base;
  centred["pan"] = 0;
  Json left = base;
  left["pan"] = -1;
  const SampleBuffers none = Sfx::render({Sfx::V(base)}, 1), mid = Sfx::render({Sfx::V(centred)}, 1),
                      l = Sfx::render({Sfx::V(left)}, 1);
  EXPECT_NEAR(peak(none[0]), 0.8, 0.01);
  EXPECT_NEAR(peak(none[1]), 0.8, 0.01);
  EXPECT_NEAR(peak(mid[0]), 0.8 * std::sqrt(0.5), 0.01);
  EXPECT_NEAR(peak(mid[1]), 0.8 * std::sqrt(0.5), 0.01);
  EXPECT_NEAR(peak(l[0]), 0.8, 0.01);
  EXPECT_LT(peak(l[1]), 1e-6);
  // Fixed layers stay mono under the voices.
  const SampleBuffers mixed = Sfx::render({Sfx::T(0, "sine", 500, 500, 0.1, 0.3), Sfx::V(left)}, 1);
  EXPECT_NEAR(peak(mixed[1]), 0.3, 0.02);
}

TEST(SfxVoiceTest, NoiseFiltersFlickerAndFmStayBoundedAndDiffer) {
  const Json noise{{"t0", 0},
                   {"t1", 0.5},
                   {"src", "noise"},
                   {"rate", 0.6},
                   {"filters", Json::array({Json::array({"highpass", 900, 1}), Json::array({"lowpass", 4000, 0.7})})},
                   {"gain", 0.4},
                   {"flick", Json::array({0.01, 0.2})}};
  const SampleBuffers a = Sfx::render({Sfx::V(noise)}, 1), b = Sfx::render({Sfx::V(noise)}, 2);
  EXPECT_TRUE(all_finite(a));
  EXPECT_GT(peak(a[0]), 0.05);
  EXPECT_LT(peak(a[0]), 1.0);
  EXPECT_NE(a[0], b[0]);  // another seed, other noise
  EXPECT_EQ(a[0], Sfx::render({Sfx::V(noise)}, 1)[0]);  // the same seed, the same noise
  // A frequency following a curve and a vibrato: a tone that sweeps up makes more crossings late.
  const Json sweep{{"t0", 0}, {"t1", 1.0}, {"freq", Json::array({Json::array({"set", 200, 0}),
                                                                 Json::array({"exp", 2000, 1.0})})}};
  const SampleBuffers s = Sfx::render({Sfx::V(sweep)}, 1);
  auto crossings = [&](std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (s[0][i - 1] < 0) != (s[0][i] < 0);
    return n;
  };
  EXPECT_GT(crossings(18000, 22000), 3 * crossings(0, 4000));
}

TEST(SfxVoiceTest, VoicesThatCannotSoundAreSilent) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const std::vector<Json> bad = {
      {{"t0", 0}, {"t1", 0.3}, {"freq", nan}},
      {{"t0", 0}, {"t1", 0.3}, {"gain", Json::array({Json::array({"set", 1, 0}), Json::array({"lin", inf, 0.1})})}},
      {{"t0", 0}, {"t1", 0.3}, {"filters", Json::array({Json::array({"lowpass", nan, 1})})}},
      {{"t0", 0}, {"t1", 0.3}, {"fm", Json::array({5, inf})}},
      {{"t0", 0.5}, {"t1", 0.2}},
  };
  for (const Json& v : bad) {
    const SampleBuffers out = Sfx::render({Sfx::V(v)}, 1);
    EXPECT_TRUE(all_finite(out)) << v.dump();
    EXPECT_EQ(peak(out[0]), 0.0) << v.dump();
  }
  // A voice without t1 adds nothing and no length.
  EXPECT_EQ(Sfx::render({Sfx::V({{"t0", 0}})}, 1)[0].size(), 1u);
}

TEST(SfxVoiceTest, ToWavHalvesPansClampsAndZeroesWhatIsNotFinite) {
  SampleBuffers b;
  b[0] = {1.0f, 3.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  b[1] = b[0];
  struct Case {
    std::optional<double> pan;
    std::int16_t first_l, first_r;
  };
  const Case cases[] = {{std::nullopt, 16383, 16383}, {0.0, 11584, 11584}, {-1.0, 16383, 0}, {1.0, 0, 16383}};
  for (const Case& c : cases) {
    const auto s = Sfx::to_wav(b, c.pan, false);
    ASSERT_EQ(s->frames(), 5u);
    EXPECT_EQ(s->data()[0], c.first_l);
    EXPECT_EQ(s->data()[1], c.first_r);
    EXPECT_EQ(s->rate(), 22050);
    EXPECT_FALSE(s->loop());
  }
  const auto s = Sfx::to_wav(b, std::nullopt, true);
  EXPECT_TRUE(s->loop());
  EXPECT_EQ(s->data()[2], 32767);   // 3.0 clips
  EXPECT_EQ(s->data()[4], -32767);  // and -3.0
  EXPECT_EQ(s->data()[6], 0);       // NaN
  EXPECT_EQ(s->data()[8], 0);       // and infinity
}

}  // namespace
