/*
 * Fades between tracks by keeping the name of the wanted one and moving its level toward 1 and the
 * other's toward 0 on each frame. play() sets that name first, then starts the track at once or
 * spawns a download and decode, which compares the name again when it is done. apply_volumes turns
 * the setting, the gain and the level into decibels, so it runs after a change of any of them.
 */
#include "client/music.h"

#include "client/net/api.h"
#include "client/settings.h"
#include "engine/audio/audio_player.h"
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string_view>

namespace nadrel {

namespace {
// The format follows from the path: ".ogg" before the query is Ogg Vorbis, anything else MP3.
engine::Codec codec_of(std::string_view url) {
  // With "/music/title_theme.ogg?v=1" the cut leaves a path ending in ".ogg"; without a "?" find
  // gives npos and substr keeps the whole string.
  const std::string_view path = url.substr(0, url.find('?'));
  return path.size() >= 4 && path.substr(path.size() - 4) == ".ogg" ? engine::Codec::vorbis : engine::Codec::mp3;
}
}  // namespace

Music::Music() : engine::Node("Music") {}

int Music::_index(const std::string& track) {
  for (std::size_t i = 0; i < TRACKS.size(); ++i)
    if (track == TRACKS[i].name) return int(i);
  return -1;
}

void Music::_enter_tree() {
  set_process(true);
  // The node can enter the tree again; a second connect would run the handler twice per change.
  if (_hooked) return;
  _hooked = true;
  if (auto* s = Settings::inst()) {
    s->changed.connect(this, [this](const std::string& key) {
      if (key == "music_volume" || key == "mute_music" || key == "mute_all") apply_volumes();
    });
  }
}

double Music::level(const std::string& track) const {
  const int i = _index(track);
  return i < 0 ? 0.0 : _tracks[std::size_t(i)].level;
}

engine::AudioPlayer* Music::player(const std::string& track) const {
  const int i = _index(track);
  return i < 0 ? nullptr : _tracks[std::size_t(i)].player;
}

int Music::starts(const std::string& track) const {
  const int i = _index(track);
  return i < 0 ? 0 : _tracks[std::size_t(i)].starts;
}

void Music::play(const std::string& track) {
  const int i = _index(track);
  // A track that is already wanted, even one still loading, is left alone. After a failed load the
  // name is empty again, so the same call gets through and retries.
  if (i < 0 || _want == track) return;
  _want = track;
  State& st = _tracks[std::size_t(i)];
  if (!st.player) {
    st.player = make_child<engine::AudioPlayer>(std::string("Music_") + TRACKS[std::size_t(i)].name);
    st.level = 0;
  }
  if (!st.stream) {
    engine::spawn(this, _load_and_start(i));
    return;
  }
  _start(i);
}

engine::Task<void> Music::_load_and_start(int i) {
  const Track& t = TRACKS[std::size_t(i)];
  State& st = _tracks[std::size_t(i)];
  Api* api = Api::inst();
  std::string bytes;
  if (api) {
    auto f = api->fetch(t.url);
    bytes = co_await f;
  }
  // The wait above may have let another request for this track finish, so the stream is looked at
  // again before decoding.
  if (!st.stream) {
    std::shared_ptr<engine::DecodedStream> stream;
    if (!bytes.empty()) {
      auto decoded = engine::WorkerPool::shared().submit(this, [bytes = std::move(bytes), c = codec_of(t.url)]() mutable {
        return engine::DecodedStream::from_bytes(c, std::move(bytes), true);
      });
      stream = co_await decoded;
      // A copy that does not decode counts as a failed download: forget it so that a later
      // request fetches it again.
      if (!stream && Api::inst()) Api::inst()->forget(t.url);
    }
    if (st.stream) {
      // Another request of the same track loaded it meanwhile: that stream stands.
    } else if (!stream) {
      // Cleared only if this track is still wanted, so a late failure does not silence the other
      // one.
      if (_want == t.name) _want.clear();
      co_return;
    } else {
      st.stream = stream;
      st.player->set_stream(stream);
    }
  }
  // The player changed its mind during the load: the stream is kept, and the next play() goes
  // straight to _start.
  if (_want != t.name) co_return;
  _start(i);
}

void Music::_start(int i) {
  State& st = _tracks[std::size_t(i)];
  // A track still fading out is not restarted; its level just climbs again from where it stands.
  if (st.player && st.stream && !st.player->playing()) {
    st.player->play();
    ++st.starts;
    std::cout << "[music] " << TRACKS[std::size_t(i)].name << std::endl;
  }
  apply_volumes();
}

void Music::_process(double delta_s) {
  const double dt = std::isfinite(delta_s) ? std::max(0.0, delta_s) : 0.0;
  bool moved = false;
  for (std::size_t i = 0; i < TRACKS.size(); ++i) {
    State& st = _tracks[i];
    if (!st.player) continue;
    const double target = _want == TRACKS[i].name ? 1.0 : 0.0;
    if (st.level != target) {
      // A frame of 0.05 s moves the level by 0.05 / 2.5 = 0.02; min and max stop it exactly on the
      // target.
      const double step = dt / FADE_S;
      st.level = target > st.level ? std::min(target, st.level + step) : std::max(target, st.level - step);
      moved = true;
      if (st.level <= 0.0 && st.player->playing()) st.player->stop();
    }
  }
  if (moved) apply_volumes();
}

void Music::apply_volumes() {
  const double v = (Settings::inst() ? Settings::inst()->volume("music") : 0.0) * LEVEL;
  for (std::size_t i = 0; i < TRACKS.size(); ++i) {
    State& st = _tracks[i];
    if (!st.player) continue;
    // With a music volume of 1.0, a fully faded-in title gets 0.1 * 0.7 = 0.07, about -23 dB. The
    // floor of 0.00001 (-100 dB) keeps log10 away from zero.
    st.player->set_volume_db(float(20.0 * std::log10(std::max(0.00001, v * TRACKS[i].gain * st.level))));
    st.player->set_paused(v <= 0.0);
  }
}

}  // namespace nadrel
