// The client's sound end to end: the whole client against the development server, offscreen,
// with the dummy audio driver and the tap on. The title music plays at the login and cross-fades
// into the world track on entry; the combat showcase sounds its hits and casts; the hero walks
// down the south road and his steps sound; the fountain's bed runs; a character speaks a line.
// The tap's master output and bus levels are drawn to <build>/test_output/sound/tap.png.
#include "client/main_shell.h"
#include "client/music.h"
#include "client/world/sound/ambience.h"
#include "client/world/sound/sfx.h"
#include "client/world/sound/voice.h"
#include "engine/audio/audio_player.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "engine/platform/files.h"
#include "engine/platform/input_event.h"
#include "engine/render/image.h"
#include "source_paths.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr int SCAN_DOWN = 81;
constexpr int SDLK_DOWN_CODE = 0x40000051;
const std::string SOUND_DIR = std::string(NADREL_BINARY_DIR) + "/sound";

// A picture of the tap: the master's envelope on top, each bus's peak level (−60..0 dB) below.
void draw_tap(const std::string& wav, const std::string& csv, const std::string& png) {
  const auto bytes = engine::files::read_file(wav);
  const auto rows = engine::files::read_file(csv);
  if (!bytes || bytes->size() <= 44 || !rows) return;
  const int W = 1200, TOP = 200, LANE = 60;
  std::map<std::string, std::vector<std::pair<double, double>>> levels;
  std::istringstream in(*rows);
  std::string line;
  std::getline(in, line);
  double end_s = 0;
  while (std::getline(in, line)) {
    const auto a = line.find(','), b = line.rfind(',');
    if (a == std::string::npos || a == b) continue;
    const double t = std::atof(line.substr(0, a).c_str());
    levels[line.substr(a + 1, b - a - 1)].emplace_back(t, std::atof(line.substr(b + 1).c_str()));
    end_s = std::max(end_s, t);
  }
  const int H = TOP + LANE * int(levels.size()) + 10;
  engine::Image img(W, H, engine::Color::from_rgba8(16, 18, 24));
  const auto* pcm = reinterpret_cast<const std::int16_t*>(bytes->data() + 44);
  const std::size_t frames = (bytes->size() - 44) / 4;
  for (int x = 0; x < W; ++x) {
    const std::size_t a = frames * std::size_t(x) / W, b = frames * std::size_t(x + 1) / W;
    int lo = 0, hi = 0;
    for (std::size_t i = a; i < b; ++i) {
      lo = std::min<int>(lo, std::min(pcm[2 * i], pcm[2 * i + 1]));
      hi = std::max<int>(hi, std::max(pcm[2 * i], pcm[2 * i + 1]));
    }
    const int y0 = TOP / 2 - hi * (TOP / 2 - 4) / 32768, y1 = TOP / 2 - lo * (TOP / 2 - 4) / 32768;
    for (int y = y0; y <= y1; ++y) img.set_pixel(x, y, engine::Color::from_rgba8(120, 200, 255));
  }
  int lane = 0;
  const engine::Color cols[] = {engine::Color::from_rgba8(255, 200, 90), engine::Color::from_rgba8(140, 230, 140),
                                engine::Color::from_rgba8(230, 130, 200), engine::Color::from_rgba8(230, 230, 230)};
  for (const auto& [bus, pts] : levels) {
    const int base = TOP + LANE * lane;
    img.fill_rect({0, base, W, 1}, engine::Color::from_rgba8(50, 54, 64));
    for (const auto& [t, db] : pts) {
      const int x = int(t / std::max(0.1, end_s) * (W - 1));
      const int h = int(std::clamp((db + 60.0) / 60.0, 0.0, 1.0) * (LANE - 6));
      img.fill_rect({x, base + LANE - 2 - h, 2, h}, cols[lane % 4]);
    }
    ++lane;
  }
  img.save_png(png);
}

TEST(SoundE2E, MusicCombatStepsBedsAndAVoiceLineReachTheTap) {
  if (!engine::files::exists(SOUND_DIR + "/stamp")) GTEST_SKIP() << "the build has not composed the sound";
  ::setenv("NADREL_SOUND_DIR", SOUND_DIR.c_str(), 1);
  testing_support::DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::string out_dir = std::string(NADREL_BINARY_DIR) + "/test_output/sound";
  std::filesystem::create_directories(out_dir);
  const std::string tap = out_dir + "/tap";

  enum class Step { login, town, walk, listen, done };
  Step step = Step::login;
  Clock::time_point until{};
  bool music_title = false, faded_in = false, spoke = false;
  std::size_t combat = 0, steps = 0, fountain_bed = 0;
  double walk_from = 0;
  const Clock::time_point started = Clock::now();
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_HOUR", "12"}, {"NADREL_QUIT", "80"},
       {"NADREL_AUDIO_TAP", tap}},
      100.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        if (!shell || !shell->music) return;
        if (shell->music->level("title") > 0.5) music_title = true;
        nadrel::WorldScreen* world = shell->world;
        if (world && world->ambience) {
          std::size_t n = 0;
          for (const auto& s : world->ambience->shots())
            n += s.rfind("rustle", 0) == 0 || s.rfind("scuff", 0) == 0 || s.rfind("sand", 0) == 0;
          steps = std::max(steps, n);
        }
        if (world && world->hud && world->hud->voice && world->hud->voice->player &&
            world->hud->voice->player->playing())
          spoke = true;
        if (world && world->sfx) {
          for (const auto& d : world->sfx->decisions())
            if (d.rfind("render", 0) == 0 || d.rfind("cached", 0) == 0) ++combat;
        }
        switch (step) {
          case Step::login:
            if (world && world->active() && world->me && !world->hud->covered()) {
              server.post_json("/__test/showcase", R"({"to": "tester", "period_ms": 700})");
              server.post_json("/__test/emit", R"({"event": "world_dialog", "to": "tester",
                                                   "data": {"name": "Mara", "text": "Welcome!", "vo": "greet"}})");
              step = Step::town;
              until = Clock::now() + 3s;
            }
            break;
          case Step::town:
            if (world && world->ambience && world->ambience->beds().count("fountain")) fountain_bed = 1;
            if (Clock::now() > until) {
              app.input().push_event(engine::InputEvent::key(SCAN_DOWN, SDLK_DOWN_CODE, true));
              step = Step::walk;
              walk_from = world && world->me ? world->me->y : 0;
              until = Clock::now() + 30s;
            }
            break;
          case Step::walk:
            // Slow frames walk less (the world caps a frame's step): walk a distance, not a time,
            // off the paved road onto ground that sounds.
            if (world && world->me && ((world->me->y - walk_from >= 160 && steps > 0) || Clock::now() > until)) {
              app.input().push_event(engine::InputEvent::key(SCAN_DOWN, SDLK_DOWN_CODE, false));
              step = Step::listen;
              until = {};
            }
            break;
          case Step::listen:
            // Listen on until the world track is in, the steps were heard and the tap holds a
            // good stretch of the run; a loaded machine takes longer to get here, so the run ends
            // on what it heard, not at a fixed time (the automation's quit stays as a backstop).
            if (shell->music->level("world") >= 1.0) faded_in = true;
            if (until == Clock::time_point{}) until = Clock::now() + 3s;
            if (faded_in && steps > 0 && spoke && Clock::now() > until && Clock::now() - started > 14s) {
              step = Step::done;
              app.request_quit();
            }
            break;
          case Step::done:
            break;
        }
      });
  ::unsetenv("NADREL_SOUND_DIR");
  EXPECT_FALSE(run.guarded) << run.out;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(music_title);
  EXPECT_TRUE(faded_in);
  EXPECT_NE(run.out.find("[music] title"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[music] world"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[voice] Mara \xC2\xB7 greet"), std::string::npos) << run.out;
  EXPECT_GT(combat, 0u) << "the showcase made no sound";
  EXPECT_GT(steps, 0u) << "no footsteps";
  EXPECT_EQ(fountain_bed, 1u);

  // The tap: a WAV of the whole run at 48 kHz and bus levels with the ambient beds in them.
  const auto wav = engine::files::read_file(tap + ".wav");
  ASSERT_TRUE(wav);
  const double seconds = double(wav->size() - 44) / (48000 * 4);
  EXPECT_GT(seconds, 10.0);
  const auto csv = engine::files::read_file(tap + ".csv");
  ASSERT_TRUE(csv);
  for (const char* bus : {",Master,", ",Ambient,", ",Amb_fountain,"}) EXPECT_NE(csv->find(bus), std::string::npos) << bus;
  // Sound was heard: the master's loudest sample is well above silence.
  const auto* pcm = reinterpret_cast<const std::int16_t*>(wav->data() + 44);
  int peak = 0;
  for (std::size_t i = 0; i < (wav->size() - 44) / 2; ++i) peak = std::max(peak, std::abs(int(pcm[i])));
  EXPECT_GT(peak, 1000);
  draw_tap(tap + ".wav", tap + ".csv", out_dir + "/tap.png");
}

}  // namespace
