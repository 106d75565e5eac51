// Music and voice lines against the development server: real downloads through Api, the
// server's faults for slow, failed and corrupt files, a mixer with no device.
#include "client/music.h"
#include "client/net/api.h"
#include "client/world/sound/voice.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/task.h"
#include "engine/platform/base64.h"
#include "engine/platform/files.h"
#include "sound_fixture.h"
#include "tests/support/devserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

namespace nadrel::test {
namespace {

using engine::Json;
using namespace std::chrono_literals;
// The stamp, the sound files read by the tests and the server's setting all go through this one
// folder, so they refer to the same build.
const std::string SOUND_DIR = std::string(NADREL_BINARY_DIR) + "/sound";

class RecordedSoundTest : public SoundFixture {
 protected:
  // ASSERT and GTEST_SKIP return from SetUp at once, and GoogleTest then leaves out the test body,
  // so a test can rely on `server` and `api` being ready. The variable is set before start(), so
  // whatever start() launches or reads already sees it.
  void SetUp() override {
    if (!engine::files::exists(SOUND_DIR + "/stamp")) GTEST_SKIP() << "the build has not composed the sound";
    ::setenv("NADREL_SOUND_DIR", SOUND_DIR.c_str(), 1);
    ASSERT_TRUE(server.start());
    api = tree->root()->make_child<Api>();
    api->base = server.origin();
  }
  // The environment belongs to the whole process, so the folder would otherwise carry over to
  // later tests. GoogleTest also calls this after a skip, when the variable was not set here, and
  // unsetenv accepts that.
  void TearDown() override { ::unsetenv("NADREL_SOUND_DIR"); }

  // Frames without time passing, until `done` (downloads arrive in real time).
  bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      // Queued work is run before the frame, so a result it delivers can be seen by `done` in the
      // same round.
      engine::WorkerPool::shared().run_queued();
      step(0);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    // With a limit of zero the loop body never runs, yet the condition is still tested once.
    return done();
  }
  // The path is added to a copy, so the caller's object stays as it was. A failed ASSERT leaves
  // only this helper: the test goes on, already marked as failed.
  void fault(const std::string& path, const Json& f) {
    Json body = f;
    body["path"] = path;
    ASSERT_TRUE(server.post_json("/__test/fault", body.dump()).ok());
  }
  // The bytes travel as base64 because a JSON string must be valid text and audio data is not.
  // Paths here are passed without the leading slash that fault() is given.
  void put_file(const std::string& path, const std::string& bytes) {
    const Json body{{"path", path}, {"base64", engine::base64_encode(bytes)}};
    ASSERT_TRUE(server.post_json("/__test/static_file", body.dump()).ok());
  }
  // Turns a linear gain into decibels: 1.0 gives 0 dB, 0.5 about −6 dB. The gain must be above
  // zero, since zero gives minus infinity.
  static float db(double gain) { return float(20.0 * std::log10(gain)); }

  testing_support::DevServer server;
  Api* api = nullptr;
};

// ---- the composed files ----

TEST_F(RecordedSoundTest, TheComposedTracksDecodeAtTheirLength) {
  struct Case {
    const char* file;
    engine::Codec codec;
    double seconds;
  };
  const Case cases[] = {{"/music/title_theme.ogg", engine::Codec::vorbis, 12.0},
                        {"/music/world_theme.mp3", engine::Codec::mp3, 9.6}};
  for (const Case& c : cases) {
    const auto bytes = engine::files::read_file(SOUND_DIR + c.file);
    ASSERT_TRUE(bytes) << c.file;
    int rate = 0;
    const auto pcm = engine::decode_all(c.codec, *bytes, &rate);
    ASSERT_EQ(rate, 22050) << c.file;
    // The samples of two channels lie interleaved, hence the division by two: 12 s at 22050 Hz is
    // 264600 frames or 529200 samples. The tolerance of 0.002 s is about 44 frames.
    EXPECT_NEAR(double(pcm.size() / 2) / rate, c.seconds, 0.002) << c.file;
    const auto s = engine::DecodedStream::from_bytes(c.codec, *bytes, true);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->length_s(), c.seconds, 0.002) << c.file;
    double peak = 0;
    for (float v : pcm) peak = std::max(peak, double(std::abs(v)));
    // A silent file of the right length would pass the checks above; the peak rules it out.
    EXPECT_GT(peak, 0.5) << c.file;
  }
}

TEST_F(RecordedSoundTest, CutTracksEndCleanlyAndLoopingOnesGoRoundTheirWholePart) {
  for (const char* file : {"/music/title_theme.ogg", "/music/world_theme.mp3"}) {
    const auto bytes = engine::files::read_file(SOUND_DIR + file);
    ASSERT_TRUE(bytes) << file;
    const auto codec = std::string(file).ends_with(".ogg") ? engine::Codec::vorbis : engine::Codec::mp3;
    for (bool loop : {false, true}) {
      // The cut falls at a byte count, not at a packet or frame boundary, so the decoder has to
      // cope with a broken last piece.
      auto s = engine::DecodedStream::from_bytes(codec, bytes->substr(0, bytes->size() / 3), loop);
      ASSERT_TRUE(s) << file;
      engine::AudioPlayer* p = tree->root()->make_child<engine::AudioPlayer>();
      int finished = 0;
      // The lambda holds a reference to a counter that lives for one pass of the loop, so the
      // player must not report anything after that pass.
      p->finished.connect([&] { ++finished; });
      p->set_stream(s);
      p->play();
      // A third of the track, then: a plain stream ends once; a looping one goes round again.
      pull(12.0 / 3 + 1.0);
      mixer.update();
      if (!loop) {
        EXPECT_EQ(finished, 1) << file;
        EXPECT_FALSE(p->playing()) << file;
      } else {
        EXPECT_EQ(finished, 0) << file;
        EXPECT_TRUE(p->playing()) << file;
      }
      // The zero-length frame gives the deferred removal a chance to happen before the next pass
      // adds its own player.
      p->queue_free();
      step(0);
    }
  }
}

// ---- music ----

TEST_F(RecordedSoundTest, MusicCrossFadesAndFollowsTheSetting) {
  Music* music = tree->root()->make_child<Music>();
  music->play("title");
  ASSERT_TRUE(wait([&] { return music->starts("title") == 1; }));
  run(2.5);
  EXPECT_DOUBLE_EQ(music->level("title"), 1.0);
  // 0.7 is the title's own factor; the world track below uses 1.0. With 0.05 × 0.7 = 0.035 the
  // level is 20 × log10(0.035) = −29.1 dB.
  EXPECT_NEAR(music->player("title")->volume_db(), db(0.05 * 0.7), 0.01);  // −29.1 dB at 50

  // The world track is slow to arrive: its level rises from the request on.
  fault("/music/world_theme.mp3", {{"kind", "delay"}, {"ms", 1500}, {"count", 1}});
  music->play("world");
  music->play("world");  // a second request during the download starts nothing new
  run(1.0);
  // A full fade takes 2.5 s, so one second moves a level by 1.0 / 2.5 = 0.4: the world rises to
  // 0.4 while the title falls to 0.6.
  EXPECT_NEAR(music->level("world"), 0.4, 0.02);
  EXPECT_NEAR(music->level("title"), 0.6, 0.02);
  EXPECT_EQ(music->starts("world"), 0);
  ASSERT_TRUE(wait([&] { return music->starts("world") == 1; }));
  // The track enters at the level its fade has reached, not from silence: at 0.4 the gain is 0.02,
  // about −34 dB.
  EXPECT_NEAR(music->player("world")->volume_db(), db(0.05 * 1.0 * music->level("world")), 0.05);
  // 1.6 s moves the levels by 0.64, enough to carry 0.4 past 1 and 0.6 past 0, so both ends of the
  // range are tested for clamping.
  run(1.6);
  EXPECT_DOUBLE_EQ(music->level("title"), 0.0);
  EXPECT_FALSE(music->player("title")->playing());
  EXPECT_DOUBLE_EQ(music->level("world"), 1.0);
  EXPECT_NEAR(music->player("world")->volume_db(), db(0.05), 0.01);  // −26.0 dB
  EXPECT_EQ(music->starts("world"), 1);

  // Back to the title while the world fades: it restarts (it had stopped), the world track
  // returns from its level without starting again.
  music->play("title");
  // The world's level only falls to about 0.6 here. Had it reached zero, its player would have
  // stopped and the next request would count as a second start.
  run(1.0);
  music->play("world");
  EXPECT_EQ(music->starts("world"), 1);
  EXPECT_TRUE(music->player("world")->playing());

  // Muting pauses both, and fades go on meanwhile; unmuting resumes.
  settings->set_value("mute_music", true);
  // No frame runs between the change and this check, so the setting must act at once.
  EXPECT_TRUE(music->player("world")->paused());
  run(3.0);
  EXPECT_DOUBLE_EQ(music->level("world"), 1.0);
  settings->set_value("mute_music", false);
  EXPECT_FALSE(music->player("world")->paused());
  EXPECT_TRUE(music->player("world")->playing());
}

TEST_F(RecordedSoundTest, AFailedOrUndecodableTrackIsNotHeardAndIsFetchedAgainLater) {
  Music* music = tree->root()->make_child<Music>();
  const auto good = engine::files::read_file(SOUND_DIR + "/music/title_theme.ogg");
  ASSERT_TRUE(good);
  // The explicit length of 12 is needed because the text contains a zero byte; without it the
  // string would end after "OggS".
  put_file("music/title_theme.ogg", std::string("OggS\0\2broken", 12));
  music->play("title");
  // A track that fails never starts, so the emptied wanted() is what the test can wait for.
  ASSERT_TRUE(wait([&] { return music->wanted().empty(); }));
  EXPECT_EQ(music->starts("title"), 0);
  // The same request later fetches again: the bad copy left the cache.
  put_file("music/title_theme.ogg", *good);
  music->play("title");
  ASSERT_TRUE(wait([&] { return music->starts("title") == 1; }));

  // A download that fails empties the wanted track: the title fades out too.
  fault("/music/world_theme.mp3", {{"kind", "status"}, {"status", 500}});
  music->play("world");
  ASSERT_TRUE(wait([&] { return music->wanted().empty(); }));
  // Longer than a full fade of 2.5 s, so the title reaches zero from whatever level it had.
  run(2.6);
  EXPECT_DOUBLE_EQ(music->level("title"), 0.0);
  EXPECT_FALSE(music->player("title")->playing());
}

// ---- voice ----

class VoiceTest : public RecordedSoundTest {
 protected:
  void SetUp() override {
    RecordedSoundTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before anything is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    voice = tree->root()->make_child<Voice>();
    // Connected before any line is requested, so early state changes are recorded too.
    voice->line_state.connect([this](std::uint64_t t, VoiceState s) { states.emplace_back(t, s); });
    step(0);
  }
  // Searches the whole history, not the latest state: a line that has finished still counts as
  // started.
  bool state_of(std::uint64_t t, VoiceState s) const {
    return std::find(states.begin(), states.end(), std::make_pair(t, s)) != states.end();
  }
  Voice* voice = nullptr;
  std::vector<std::pair<std::uint64_t, VoiceState>> states;
};

TEST_F(VoiceTest, OnlyTheNewestLinePlaysAndOneManifestServesThem) {
  // The delay keeps the manifest on its way while both lines are requested, so the second replaces
  // the first before either can start.
  fault("/static/voice/manifest.json", {{"kind", "delay"}, {"ms", 300}, {"count", 1}});
  const auto first = voice->play("Mara", "greet");
  const auto second = voice->play("Old Wenna", "12.offer");
  ASSERT_TRUE(wait([&] { return state_of(second, VoiceState::started); }));
  EXPECT_TRUE(state_of(first, VoiceState::not_played));
  EXPECT_EQ(voice->manifest_loads(), 1);
  EXPECT_TRUE(voice->player->playing());
  EXPECT_NEAR(voice->player->volume_db(), db(0.8), 0.01);
  // Raising the setting changes the line's level at once; muting stops it for good.
  settings->set_value("voice_volume", 100);
  EXPECT_NEAR(voice->player->volume_db(), 0.0, 0.01);
  settings->set_value("mute_voice", true);
  EXPECT_FALSE(voice->player->playing());
  EXPECT_TRUE(state_of(second, VoiceState::finished));
  settings->set_value("mute_voice", false);
  // A frame is allowed to pass after unmuting, so a line that resumed on the next frame would be
  // caught.
  step(0);
  EXPECT_FALSE(voice->player->playing());
  // With the voice muted nothing is even asked for.
  settings->set_value("mute_all", true);
  const auto muted = voice->play("Mara", "greet");
  // There is no wait: the refusal must be reported by the time play() returns. It may come before
  // the caller knows the line's number, which is why states are stored and looked up afterwards.
  EXPECT_TRUE(state_of(muted, VoiceState::not_played));
}

TEST_F(VoiceTest, StopDuringTheDownloadAndLinesThatCannotPlay) {
  fault("/static/voice/zizizoz/*", {{"kind", "delay"}, {"ms", 300}, {"count", 1}});
  const auto cut = voice->play("Zizizoz", "z_arrive");
  // Waiting for the manifest makes stop() land during the delayed download of the line itself, not
  // during the manifest's.
  ASSERT_TRUE(wait([&] { return voice->manifest().has_value(); }));
  voice->stop();
  ASSERT_TRUE(wait([&] { return state_of(cut, VoiceState::not_played); }));
  EXPECT_FALSE(voice->player->playing());
  struct Case {
    const char* speaker;
    const char* line;
  };
  const Case cases[] = {{"Broken Bell", "bad"}, {"Mara", "unlisted"}, {"Nobody", "greet"}, {"Mara", ""}};
  for (const Case& c : cases) {
    const auto t = voice->play(c.speaker, c.line);
    // Each request has its own number, so a refusal left over from an earlier case cannot satisfy
    // this wait.
    ASSERT_TRUE(wait([&] { return state_of(t, VoiceState::not_played); })) << c.speaker << " " << c.line;
    EXPECT_FALSE(voice->player->playing());
  }
  // A whole line plays to its end and says so.
  const auto whole = voice->play("Sergeant Hale", "greet");
  ASSERT_TRUE(wait([&] { return state_of(whole, VoiceState::started); }));
  // The length is read only after the line has started, when the player has its stream.
  pull(voice->player->length_s() + 0.5);
  mixer.update();
  step(0);
  EXPECT_TRUE(state_of(whole, VoiceState::finished));
  EXPECT_TRUE(voice->player->has_stream());
}

TEST_F(VoiceTest, AManifestThatFailsSilencesTheRunWithoutAskingAgain) {
  fault("/static/voice/manifest.json", {{"kind", "status"}, {"status", 500}});
  const auto a = voice->play("Mara", "greet");
  ASSERT_TRUE(wait([&] { return state_of(a, VoiceState::not_played); }));
  const auto b = voice->play("Mara", "greet");
  ASSERT_TRUE(wait([&] { return state_of(b, VoiceState::not_played); }));
  EXPECT_EQ(voice->manifest_loads(), 1);
  // After a failure the optional holds an empty manifest instead of no value. That tells a failed
  // load from one still pending, and it means has_value() alone does not prove success.
  EXPECT_TRUE(voice->manifest()->empty());
}

// Needs no server or composed sound, so it runs even where the other tests are skipped. An empty
// result means there is nothing to play.
TEST(VoiceUrlTest, PartsArePercentEncodedAndUnusableOnesPlayNothing) {
  struct Case {
    Json entry;
    std::string line;
    std::string url;
  };
  // A slash inside a name becomes %2F and so cannot add a folder to the path. Dots are left as
  // they are, so ".." has to be refused outright as a folder or a line. The version may be a
  // number or text, but not empty.
  const Case cases[] = {
      {{{"dir", "wenna"}, {"lines", {{"12.offer", 1}}}}, "12.offer", "/static/voice/wenna/12.offer.ogg?v=1"},
      {{{"dir", "old wenna"}, {"lines", {{"a/b", "2 b"}}}}, "a/b", "/static/voice/old%20wenna/a%2Fb.ogg?v=2%20b"},
      {{{"dir", ".."}, {"lines", {{"x", 1}}}}, "x", ""},
      {{{"dir", "d"}, {"lines", {{"..", 1}}}}, "..", ""},
      {{{"dir", "d"}, {"lines", {{"x", ""}}}}, "x", ""},
      {{{"dir", ""}, {"lines", {{"x", 1}}}}, "x", ""},
      {{{"dir", "d"}, {"lines", {{"x", 1}}}}, "y", ""},
      {{{"dir", "d"}}, "x", ""},
      {Json::array({1, 2}), "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Voice::line_url(c.entry, c.line), c.url) << c.entry.dump();
}

}  // namespace
}  // namespace nadrel::test
