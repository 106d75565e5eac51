/*
 * Checks the mixer by the samples it puts out, with no sound device. Test signals are built as
 * interleaved stereo floats, turned into 16-bit streams or encoded to Ogg Vorbis, and played
 * through players that reach the mixer as the current one. The fixture alternates the frame
 * update, the queued decoding jobs and the render call on one thread, so results don't hang on
 * timing. Sample values, zero crossings, steps and rms then show gain, pitch, gaps and position.
 */
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/mixer.h"
#include "engine/audio/vorbis_encoder.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using engine::AudioPlayer;
using engine::Codec;
using engine::DecodedStream;
using engine::Mixer;
using engine::PcmStream;

namespace {

constexpr double PI = 3.14159265358979323846;
// Differs from the 22050 and 44100 of the test streams, so what they play is resampled on the way.
constexpr int OUT_RATE = 48000;

// Gives interleaved stereo with the same value left and right: 0.5 s at 22050 makes 11025 frames,
// 22050 floats. A fraction of a frame is dropped.
std::vector<float> sine(double hz, double seconds, int rate, double level) {
  const std::size_t n = std::size_t(seconds * rate);
  std::vector<float> out(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const float v = float(level * std::sin(2 * PI * hz * double(i) / rate));
    out[2 * i] = v;
    out[2 * i + 1] = v;
  }
  return out;
}

// Clamps before scaling, as a value beyond 1 would not fit 16 bits. 0.25 becomes 8192 after
// rounding, an error far below the tolerances used here.
std::shared_ptr<PcmStream> pcm(const std::vector<float>& f, int rate, bool loop) {
  std::vector<std::int16_t> d(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) d[i] = std::int16_t(std::lrint(std::clamp(f[i], -1.0f, 1.0f) * 32767));
  return std::make_shared<PcmStream>(std::move(d), rate, loop);
}

// A constant signal, so a sample read well inside it is simply the level times the gains on its
// path.
std::shared_ptr<PcmStream> level(float v, double seconds, bool loop = false) {
  return pcm(std::vector<float>(std::size_t(seconds * 22050) * 2, v), 22050, loop);
}

class MixerTest : public ::testing::Test {
 protected:
  // Players are given no mixer, so the current one has to be set before a test plays anything. The
  // manual pool holds its jobs until run_queued, which fixes when decoding happens.
  void SetUp() override {
    Mixer::set_current(&mixer);
    engine::WorkerPool::shared().set_manual(true);
  }
  // Runs jobs still queued before the shared pool goes back to normal, and clears the current
  // mixer while the member it points to still exists.
  void TearDown() override {
    engine::WorkerPool::shared().run_queued();
    engine::WorkerPool::shared().set_manual(false);
    Mixer::set_current(nullptr);
  }
  // Mixes `seconds` of output the way the client does: the frame update, the pool's decoding
  // jobs, then the device's pull, in frames of 1024.
  std::vector<float> pull(double seconds) {
    std::vector<float> out(std::size_t(seconds * OUT_RATE) * 2);
    std::size_t at = 0;
    while (at < out.size() / 2) {
      mixer.update();
      engine::WorkerPool::shared().run_queued();
      // The last block may be shorter: 0.2 s is 9600 frames, nine blocks of 1024 and one of 384.
      const int n = int(std::min<std::size_t>(1024, out.size() / 2 - at));
      mixer.render(out.data() + 2 * at, n);
      at += std::size_t(n);
    }
    // One more frame update after the last block, so the mixer has had its turn on what that block
    // did before a test looks at signals or counts.
    mixer.update();
    return out;
  }
  // The player comes back not yet started, so a test can connect to its signal before calling
  // play.
  std::unique_ptr<AudioPlayer> player(std::shared_ptr<const engine::AudioStream> s, float db = 0,
                                      const std::string& bus = "Master") {
    auto p = std::make_unique<AudioPlayer>();
    p->set_stream(std::move(s));
    p->set_volume_db(db);
    p->set_bus(bus);
    return p;
  }
  Mixer mixer{OUT_RATE};
};

// Takes a half-open range in frames, not floats; it must not be empty, since the sum is divided by
// its length.
double rms(const std::vector<float>& v, std::size_t from, std::size_t to, int ch = 0) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(v[2 * i + ch]) * v[2 * i + ch];
  return std::sqrt(sum / double(to - from));
}

// Looks at the left channel and counts zero as positive. A sine crosses twice per cycle.
int crossings(const std::vector<float>& v, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((v[2 * (i - 1)] < 0) != (v[2 * i] < 0)) ++n;
  return n;
}

// The largest jump between neighbouring left samples; a click at a join shows as a step steeper
// than the wave's own.
double max_step(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double m = 0;
  for (std::size_t i = from + 1; i < to; ++i) m = std::max(m, double(std::fabs(v[2 * i] - v[2 * (i - 1)])));
  return m;
}

TEST_F(MixerTest, PlayerGainsInDecibelsMixInFloatAndClampOnlyAtTheOutput) {
  struct Case {
    float in, db, want;
  };
  // 6.0206 dB is a factor of 2 and 12.0412 dB a factor of 4, so 0.5 at 12.0412 dB reaches 2.0 and
  // comes out as 1.0.
  const Case cases[] = {{0.25f, 0, 0.25f}, {0.5f, -6.0206f, 0.25f}, {0.25f, 6.0206f, 0.5f}, {0.5f, 12.0412f, 1.0f},
                        {-0.5f, 12.0412f, -1.0f}};
  for (const Case& c : cases) {
    auto p = player(level(c.in, 1.0), c.db);
    p->play();
    const auto out = pull(0.2);
    EXPECT_NEAR(out[2 * 4000], c.want, 0.002) << c.in << " at " << c.db << " dB";
    EXPECT_NEAR(out[2 * 4000 + 1], c.want, 0.002);
  }
  // Two players add before the clamp: +6 dB of 0.4 and -6 dB of 0.8 cancel against -1.2 of a third.
  auto a = player(level(0.4f, 1.0), 6.0206f), b = player(level(-0.6f, 1.0), 0);
  // Both start before the same pull: 0.4 doubled is 0.8, and 0.8 - 0.6 leaves 0.2.
  a->play(), b->play();
  EXPECT_NEAR(pull(0.1)[2 * 2000], 0.2, 0.002);
}

TEST_F(MixerTest, BusesChainTheirGainsToTheMaster) {
  const int music = mixer.add_bus("Music");
  const int inner = mixer.add_bus("Inner", "Music");
  EXPECT_EQ(mixer.bus_send(inner), music);
  EXPECT_EQ(mixer.add_bus("Music"), music);  // found, not made again
  // A send to an unknown bus falls back to index 0, the master.
  EXPECT_EQ(mixer.bus_send(mixer.add_bus("Stray", "Nowhere")), 0);
  mixer.set_bus_volume_db(inner, -6.0206f);
  mixer.set_bus_volume_db(music, -6.0206f);
  mixer.set_bus_volume_db(0, 6.0206f);
  auto p = player(level(0.4f, 1.0), 0, "Inner");
  p->play();
  // 0.4 halved on Inner, halved again on Music and doubled on the master: 0.4 * 0.5 * 0.5 * 2 =
  // 0.2.
  EXPECT_NEAR(pull(0.2)[2 * 5000], 0.2, 0.002);
  // A player on a bus that does not exist plays on the master.
  auto q = player(level(0.3f, 1.0), 0, "Missing");
  p->stop();
  q->play();
  // The master is still at +6 dB, so 0.3 gives 0.6; passing through Music or Inner would have made
  // it smaller.
  EXPECT_NEAR(pull(0.2)[2 * 5000], 0.6, 0.003);
}

TEST_F(MixerTest, PanZeroPassesUnchangedAndTheEndsAreEqualPower) {
  const int bus = mixer.add_bus("Panned");
  auto p = player(level(0.3f, 2.0), 0, "Panned");
  p->play();
  const float plain = pull(0.1)[2 * 3000];
  mixer.set_bus_panner(bus, true);
  mixer.set_bus_pan(bus, 0.0f);
  auto out = pull(0.1);
  // Compared with the pull made before the panner was switched on, so a centred panner must add no
  // gain of its own.
  EXPECT_FLOAT_EQ(out[2 * 3000], plain);
  EXPECT_FLOAT_EQ(out[2 * 3000 + 1], plain);
  mixer.set_bus_pan(bus, -1.0f);
  out = pull(0.1);
  EXPECT_NEAR(out[2 * 3000], 0.3 * std::sqrt(2.0), 0.002);
  EXPECT_NEAR(out[2 * 3000 + 1], 0.0, 1e-6);
  mixer.set_bus_pan(bus, 0.5f);
  out = pull(0.1);
  const double l = out[2 * 3000], r = out[2 * 3000 + 1];
  // Both sides at 0.3 hold 0.09 + 0.09 of power, and half right must keep that sum.
  EXPECT_NEAR(l * l + r * r, 2 * 0.09, 0.002);  // the power stays
  EXPECT_GT(r, l);
}

// While nothing sounds the buses are not mixed; levels set meanwhile hold from the first sample
// of the next sound, with no ramp from the old ones.
TEST_F(MixerTest, LevelsSetWhileNothingSoundsHoldFromTheNextSoundsFirstSample) {
  const int bus = mixer.add_bus("Quiet");
  mixer.set_bus_volume_db(bus, -6.0206f);
  mixer.set_bus_panner(bus, true);
  mixer.set_bus_pan(bus, -1.0f);
  auto silence = pull(0.05);
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0f; }));
  auto p = player(level(0.4f, 2.0, true), 0, "Quiet");
  p->play();
  auto out = pull(0.05);
  // The very first frame is read, where a ramp from the old levels would still show: 0.4 halved is
  // 0.2, times the square root of 2 for the hard left pan, about 0.283.
  EXPECT_NEAR(out[0], 0.2 * std::sqrt(2.0), 0.002);
  EXPECT_NEAR(out[1], 0.0, 1e-6);
  // The only sound paused: silence again, and the new level holds when it resumes.
  p->set_paused(true);
  // This output is not checked; only the next pull, 50 ms into the pause, has to be all zeros.
  pull(0.05);
  mixer.set_bus_volume_db(bus, 0.0f);
  mixer.set_bus_pan(bus, 0.0f);
  silence = pull(0.05);
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0f; }));
  p->set_paused(false);
  out = pull(0.05);
  EXPECT_NEAR(out[0], 0.4, 0.002);
  EXPECT_NEAR(out[1], 0.4, 0.002);
}

TEST_F(MixerTest, ResampledSineKeepsItsPitchAndLevel) {
  auto p = player(pcm(sine(440, 2.0, 22050, 0.5), 22050, false));
  p->play();
  const auto out = pull(1.5);
  // Skips the first quarter second and measures frames 12000 to 60000 of 72000, so 440 Hz must
  // give 880 crossings.
  const std::size_t from = OUT_RATE / 4, to = from + OUT_RATE;  // one second
  EXPECT_NEAR(crossings(out, from, to), 880, 2);
  EXPECT_NEAR(rms(out, from, to), 0.5 / std::sqrt(2.0), 0.003);
}

TEST_F(MixerTest, LoopsRunOnWithoutAGap) {
  // 0.5 s holding a whole number of cycles: the loop point is a continuation of the wave.
  const double hz = 300;
  const auto one = sine(hz, 0.5, 22050, 0.5);
  auto p = player(pcm(one, 22050, true));
  p->play();
  // Long enough to pass the loop point four times, at 0.5, 1.0, 1.5 and 2.0 s.
  auto out = pull(2.2);
  // About 0.0196 for 300 Hz at level 0.5.
  const double natural = 2 * PI * hz / OUT_RATE * 0.5;  // the steepest step of the wave itself
  EXPECT_LT(max_step(out, 10, out.size() / 2), natural * 1.05);
  EXPECT_TRUE(p->playing());

  // The same loop through Ogg Vorbis, decoded block by block.
  p->stop();
  const std::string ogg = engine::encode_vorbis(sine(hz, 1.0, 44100, 0.5), 44100, 0.6f);
  auto stream = DecodedStream::from_bytes(Codec::vorbis, ogg, true);
  ASSERT_TRUE(stream);
  EXPECT_NEAR(stream->length_s(), 1.0, 1e-9);
  auto v = player(stream);
  v->play();
  out = pull(3.2);
  const std::size_t first = 4096;  // the decoder's first buffer arrives a pull later
  // The slack is wider than for plain samples because Vorbis is lossy; the rms below would drop if
  // stretches of silence were put in.
  EXPECT_LT(max_step(out, first, out.size() / 2), natural * 1.3);
  EXPECT_NEAR(rms(out, first, out.size() / 2), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_TRUE(v->playing());
}

TEST_F(MixerTest, PauseHoldsThePositionAndResumeGoesOnFromIt) {
  // A ramp, so the position shows in the value.
  std::vector<float> ramp(22050 * 2);
  // The value equals the position in seconds, so 0.25 s of playing ends near 0.25.
  for (std::size_t i = 0; i < ramp.size() / 2; ++i) ramp[2 * i] = ramp[2 * i + 1] = float(i) / 22050.0f;
  auto p = player(pcm(ramp, 22050, false));
  p->play();
  auto out = pull(0.25);
  const float before = out[out.size() - 2];
  p->set_paused(true);
  EXPECT_TRUE(p->playing());
  out = pull(0.3);
  EXPECT_EQ(out[out.size() - 2], 0.0f);
  p->set_paused(false);
  out = pull(0.01);
  // The tolerance of 0.001 is one millisecond of the ramp: a restart or a position that ran on
  // through the 0.3 s pause would miss it.
  EXPECT_NEAR(out[0], before, 0.001);
  EXPECT_GT(out[out.size() - 2], before);
}

TEST_F(MixerTest, AStreamThatEndsFinishesOnceAndStops) {
  auto p = player(level(0.2f, 0.1));
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  p->play();
  EXPECT_TRUE(p->playing());
  pull(0.5);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(p->playing());
  EXPECT_TRUE(p->has_stream());
  EXPECT_EQ(mixer.active_voices(), 0);
  // A stop is not an end; neither is a looping stream's pass.
  p->play();
  // Stopped before any pull, so the count of finished must stay at 1.
  p->stop();
  auto loop = player(level(0.2f, 0.05, true));
  int loop_finished = 0;
  loop->finished.connect([&] { ++loop_finished; });
  loop->play();
  // The 0.05 s loop comes round several times in this pull without counting as finished.
  pull(0.3);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(loop_finished, 0);
  // A player freed while it plays leaves nothing behind.
  loop.reset();
  pull(0.05);
  EXPECT_EQ(mixer.active_voices(), 0);
}

TEST_F(MixerTest, CorruptOrCutCompressedStreamsEndCleanly) {
  EXPECT_FALSE(DecodedStream::from_bytes(Codec::vorbis, "not an ogg file at all", false));
  EXPECT_FALSE(DecodedStream::from_bytes(Codec::mp3, std::string(4096, '\x55'), false));
  EXPECT_FALSE(DecodedStream::from_bytes(Codec::vorbis, "", true));
  const std::string ogg = engine::encode_vorbis(sine(500, 3.0, 44100, 0.5), 44100);
  const std::string cut = ogg.substr(0, ogg.size() * 6 / 10);  // the headers stay whole
  struct Case {
    const char* what;
    std::string bytes;
    bool loop;
  };
  std::string garbled = ogg;
  // Flips bits in every seventh byte of the second half only, which leaves the headers readable.
  for (std::size_t i = ogg.size() / 2; i < ogg.size(); i += 7) garbled[i] = char(garbled[i] ^ 0x5a);
  const Case cases[] = {{"cut", cut, false},
                        {"cut, looping", cut, true},
                        {"garbled", garbled, false},
                        {"garbled, looping", garbled, true}};
  for (const Case& c : cases) {
    auto s = DecodedStream::from_bytes(Codec::vorbis, c.bytes, c.loop);
    ASSERT_TRUE(s) << c.what;  // the headers are whole
    auto p = player(s);
    int finished = 0;
    p->finished.connect([&] { ++finished; });
    p->play();
    // 3.5 s is more than the whole 3 s sound, so a damaged stream that doesn't loop must have
    // ended by then. For the looping ones it is enough that the pulls return.
    pull(c.loop ? 1.0 : 3.5);
    if (!c.loop) EXPECT_EQ(finished, 1) << c.what;
    p->stop();
  }
}

TEST_F(MixerTest, WithoutADeviceTheFrameUpdateMixesTheElapsedTime) {
  mixer.set_self_pull(true);
  auto p = player(level(0.2f, 0.1));
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  p->play();
  // No render call here: ten updates of 1/60 s mix about 0.167 s, past the end of the 0.1 s sound,
  // and the mixed time counts on after it.
  for (int i = 0; i < 10; ++i) mixer.update(1.0 / 60);
  EXPECT_EQ(finished, 1);
  EXPECT_NEAR(mixer.mixed_s(), 10.0 / 60, 1e-3);
}

TEST_F(MixerTest, TheTapWritesTheMasterAndBusLevels) {
  testing_support::TempDir dir;
  const std::string prefix = dir.str() + "/tap";
  {
    // A mixer of its own in an inner scope, so it is destroyed before its tap files are read.
    Mixer m(OUT_RATE);
    Mixer::set_current(&m);
    ASSERT_TRUE(m.open_tap(prefix));
    m.add_bus("Music");
    auto p = player(level(0.5f, 1.0), 0, "Music");
    p->play();
    std::vector<float> buf(2 * 1200);
    for (int i = 0; i < 40; ++i) {
      m.render(buf.data(), 1200);
      m.update();
    }
    p->stop();
    // Puts the fixture's mixer back before this one goes out of scope, so the current pointer
    // doesn't outlive its target.
    Mixer::set_current(&mixer);
  }
  const auto wav = engine::files::read_file(prefix + ".wav");
  ASSERT_TRUE(wav);
  // A 44-byte header, then 40 blocks of 1200 frames at 4 bytes each, two 16-bit channels: 192044
  // bytes.
  EXPECT_EQ(wav->size(), 44u + 40u * 1200u * 4u);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  const auto csv = engine::files::read_file(prefix + ".csv");
  ASSERT_TRUE(csv);
  EXPECT_NE(csv->find("time_s,bus,peak_db"), std::string::npos);
  // A level of 0.5 is -6.02 dB, so only the leading digits are matched.
  EXPECT_NE(csv->find(",Music,-6.0"), std::string::npos) << *csv;
}

}  // namespace
