/*
 * Drives a single Mixer voice from a node. play() starts a fresh playback of the stream and keeps
 * the voice id and its mixer; the setters and stop() then reach that voice. The stored mixer is
 * compared with Mixer::current() before it is used, so one that has been replaced is not
 * dereferenced.
 */
#include "engine/audio/audio_player.h"

#include <cmath>

namespace engine {

AudioPlayer::AudioPlayer(std::string name) : Node(std::move(name)) {}

AudioPlayer::~AudioPlayer() { stop(); }

void AudioPlayer::_exit_tree() {
  stop();
  Node::_exit_tree();
}

float AudioPlayer::_gain() const { return Mixer::db_to_gain(_volume_db); }

void AudioPlayer::set_stream(std::shared_ptr<const AudioStream> stream) {
  stop();
  _stream = std::move(stream);
}

void AudioPlayer::set_bus(std::string bus) {
  _bus = std::move(bus);
  if (_mixer && _mixer == Mixer::current() && _mixer->active(_voice)) _mixer->set_bus(_voice, std::max(0, _mixer->bus_index(_bus)));
}

void AudioPlayer::set_volume_db(float db) {
  // NaN and minus infinity become -200 dB and plus infinity becomes 0 dB, so the gain is computed
  // from a finite number.
  _volume_db = std::isfinite(db) ? db : (db > 0 ? 0.0f : -200.0f);
  if (_mixer && _mixer == Mixer::current()) _mixer->set_gain(_voice, _gain());
}

void AudioPlayer::play() {
  stop();
  _paused = false;
  Mixer* m = Mixer::current();
  if (!m || !_stream) return;
  auto pb = _stream->start();
  if (!pb) return;
  _mixer = m;
  Weak<AudioPlayer> self(this);
  _voice = m->start(std::move(pb), std::max(0, m->bus_index(_bus)), _gain(), [self] {
    if (AudioPlayer* p = self.get()) {
      // The id is cleared before the signal, so a handler may call play() and keep its new voice.
      p->_voice = NO_VOICE;
      p->_paused = false;
      p->finished.emit();
    }
  });
}

void AudioPlayer::stop() {
  if (_voice != NO_VOICE && _mixer && _mixer == Mixer::current()) _mixer->stop(_voice);
  _voice = NO_VOICE;
  _paused = false;
}

void AudioPlayer::set_paused(bool paused) {
  if (_paused == paused) return;
  _paused = paused;
  if (_mixer && _mixer == Mixer::current()) _mixer->set_paused(_voice, paused);
}

bool AudioPlayer::playing() const { return _voice != NO_VOICE && _mixer == Mixer::current() && _mixer->active(_voice); }

}  // namespace engine
