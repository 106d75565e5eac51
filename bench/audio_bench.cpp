// Sound costs, printed as figures (a plain main):
//  1. The mixer: 32 voices of synthesised sounds on eight panned buses plus both music tracks
//     decoded block by block (Ogg Vorbis and MP3, the decoding included), mixing one second of
//     48 kHz output; the figure is seconds of audio per second of work (target: at least 20).
//  2. The synthesiser: every recipe of the game sounds, the ambient beds, the one-shots and the
//     footsteps rendered and converted to PCM, against the total length of the sounds they make
//     (target: at least 100 times faster than their length).
// The music comes from the build's composed files (<build>/sound); without them part 1 runs the
// voices alone and says so.
#include "client/settings.h"
#include "client/world/sound/ambience.h"
#include "client/world/sound/sfx.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/mixer.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "source_paths.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nadrel::SoundRecipe;
using nadrel::Sfx;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double mixer_figure(bool& with_music) {
  engine::Mixer mixer(48000);
  engine::WorkerPool::shared().set_manual(true);
  std::vector<int> buses;
  for (int b = 0; b < 8; ++b) {
    const int i = mixer.add_bus("Bus" + std::to_string(b));
    mixer.set_bus_panner(i, true);
    mixer.set_bus_pan(i, -0.8f + 0.2f * b);
    mixer.set_bus_volume_db(i, -3.0f);
    buses.push_back(i);
  }
  // 32 different looping synthesised sounds.
  const char* osc[] = {"sine", "triangle", "sawtooth", "square"};
  for (int v = 0; v < 32; ++v) {
    SoundRecipe r{Sfx::T(0, osc[v % 4], 200 + 40 * v, 150 + 30 * v, 1.5, 0.3),
                  Sfx::N(0.1, "bandpass", 800 + 60 * v, 400, 1.2, 1.2, 0.2)};
    auto stream = Sfx::to_wav(Sfx::render(r, std::uint64_t(v)), (v % 9 - 4) * 0.2, true);
    mixer.start(stream->start(), buses[std::size_t(v % 8)], 0.5f);
  }
  const std::string dir = std::string(NADREL_BINARY_DIR) + "/sound/music/";
  with_music = false;
  for (auto [file, codec] : {std::pair{"title_theme.ogg", engine::Codec::vorbis}, {"world_theme.mp3", engine::Codec::mp3}}) {
    auto bytes = engine::files::read_file(dir + file);
    if (!bytes) continue;
    auto s = engine::DecodedStream::from_bytes(codec, *bytes, true);
    if (!s) continue;
    mixer.start(s->start(), 0, 0.3f);
    with_music = true;
  }
  std::vector<float> out(1024 * 2);
  // A warm-up second, then ten measured seconds, frame work and decoding included.
  auto run = [&](int seconds) {
    for (int f = 0; f < seconds * 48000 / 1024; ++f) {
      mixer.update();
      engine::WorkerPool::shared().run_queued();
      mixer.render(out.data(), 1024);
    }
  };
  run(1);
  const auto t = Clock::now();
  run(10);
  const double spent = seconds_since(t);
  engine::WorkerPool::shared().set_manual(false);
  return 10.0 / spent;
}

}  // namespace

int main() {
  bool with_music = false;
  const double mix = mixer_figure(with_music);
  std::printf("mixer: 32 voices on 8 panned buses%s: %.1f s of audio per second of work (target >= 20)\n",
              with_music ? " + both music streams (decoding included)" : " (no composed music found)", mix);
  std::printf("mixer: %.3f ms of work per second of audio\n", 1000.0 / mix);

  // The recipe table: the game sounds through the effect player, the ambience's own table.
  const auto tmp = std::filesystem::temp_directory_path() / "nadrel-audio-bench";
  std::filesystem::create_directories(tmp);
  engine::set_user_data_dir(tmp);
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  engine::Mixer mixer(48000);
  engine::Mixer::set_current(&mixer);
  tree.root()->make_child<nadrel::Settings>();
  auto* sfx = tree.root()->make_child<Sfx>();
  auto* amb = tree.root()->make_child<nadrel::Ambience>();
  tree.step();
  std::vector<std::pair<std::string, SoundRecipe>> table;
  sfx->on_recipe = [&](const std::string& key, const SoundRecipe& r) { table.emplace_back(key, r); };
  engine::WorkerPool::shared().set_manual(true);
  auto later = [&] {
    clock.advance_s(1.0);
    tree.step();
  };
  const std::vector<std::function<void()>> calls = {
      [&] { sfx->swing("melee"); }, [&] { sfx->swing("melee", "bow"); }, [&] { sfx->swing("ranged"); },
      [&] { sfx->impact(false); }, [&] { sfx->impact(true); }, [&] { sfx->hurt(); }, [&] { sfx->death(std::nullopt); },
      [&] { sfx->heal(); }, [&] { sfx->boom(std::nullopt, true); }, [&] { sfx->boom(std::nullopt, false); },
      [&] { sfx->door("open"); }, [&] { sfx->door("close"); }, [&] { sfx->zap(); }, [&] { sfx->teleport("out"); },
      [&] { sfx->teleport("in"); }, [&] { sfx->gather("ore"); }, [&] { sfx->gather("tree"); }, [&] { sfx->gather("herb"); },
      [&] { sfx->pickup(); }, [&] { sfx->heartbeat(1.0); }, [&] { sfx->coins(); }, [&] { sfx->champion_down(std::nullopt); },
      [&] { sfx->quest("accept"); }, [&] { sfx->quest("complete"); }, [&] { sfx->ui_click(); }, [&] { sfx->level_up(); }};
  for (const auto& c : calls) {
    later();
    c();
  }
  for (const char* el : {"fire", "storm", "ice", "shadow", "void", "holy", "heal", "poison", "steel", "rage", "earth", "wind", "gold", "arcane"}) {
    later();
    sfx->cast(engine::Json{{"el", el}, {"big", 2}, {"aoe", 1}, {"melee", 1}, {"buff", 1}}, "x");
  }
  engine::WorkerPool::shared().run_queued();
  for (auto& e : amb->recipe_table()) table.push_back(std::move(e));
  engine::WorkerPool::shared().set_manual(false);

  double length = 0;
  const auto t = Clock::now();
  for (const auto& [name, recipe] : table) {
    const auto s = Sfx::to_wav(Sfx::render(recipe), std::nullopt, false);
    length += s->length_s();
  }
  const double spent = seconds_since(t);
  std::printf("synthesiser: %zu recipes, %.1f s of sound rendered in %.3f s: %.0f times faster than their length (target >= 100)\n",
              table.size(), length, spent, length / spent);
  engine::Mixer::set_current(nullptr);
  std::filesystem::remove_all(tmp);
  return 0;
}
