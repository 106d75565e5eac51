#pragma once
// Music plays one of two looping tracks: "title" on the login screen and the menus, "world"
// while a map is shown; switching cross-fades them over FADE_S. A track is downloaded on its
// first request, decoded once (on the worker pool) into a looping stream and kept. A track that
// does not download, or does not decode, is not heard: the wanted track becomes empty (so the
// other one fades out too) and a later request tries again; a copy that did not decode is
// dropped from the download cache first.
//
// Lifetime: made once by the main shell, kept across its page rebuilds. Main thread only.
#include "engine/core/node.h"
#include "engine/core/task.h"

#include <array>
#include <memory>
#include <string>

namespace engine {
class AudioPlayer;
class AudioStream;
}  // namespace engine

namespace nadrel {

class Music : public engine::Node {
 public:
  static constexpr double FADE_S = 2.5;
  static constexpr double LEVEL = 0.1;  // the music setting's share of full scale
  struct Track {
    const char* name;
    const char* url;
    double gain;
  };
  static constexpr std::array<Track, 2> TRACKS{{{"title", "/music/title_theme.ogg?v=1", 0.7},
                                                {"world", "/music/world_theme.mp3?v=1", 1.0}}};

  Music();

  // Makes the track the wanted one and starts it (after its download the first time).
  void play(const std::string& track);

  const std::string& wanted() const { return _want; }
  // The track's fade level 0..1 (0 before its first request), its player (none before it).
  double level(const std::string& track) const;
  engine::AudioPlayer* player(const std::string& track) const;
  // Starts of tracks from their beginning, for tests.
  int starts(const std::string& track) const;
  // Applies the music setting and the fade levels to the players.
  void apply_volumes();

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  struct State {
    engine::AudioPlayer* player = nullptr;
    double level = 0;
    std::shared_ptr<engine::AudioStream> stream;
    int starts = 0;
  };
  static int _index(const std::string& track);
  engine::Task<void> _load_and_start(int i);
  void _start(int i);
  std::array<State, 2> _tracks;
  std::string _want;
  bool _hooked = false;
};

}  // namespace nadrel
