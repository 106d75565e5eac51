#pragma once
// AudioPlayer plays one stream at a time on a bus of the current Mixer: a node, so that the
// sound belongs to whoever made it and stops when its owner goes.
//
//   player->set_stream(stream);   // stops what played
//   player->set_volume_db(-6);    // also above 0 dB
//   player->play();               // from the start
//   player->finished.connect(this, [this] { ... });   // a non-looping stream reached its end
//
// set_paused(true) holds the stream where it is and play() is not needed to go on: set_paused
// (false) resumes in place. `playing()` is true from play() until the stream ends or stop(), and
// stays true while paused. Without a mixer every call is accepted and nothing sounds.
//
// Lifetime: a node; freeing it stops its voice. Main thread only.
#include "engine/audio/mixer.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"

#include <memory>
#include <string>

namespace engine {

class AudioPlayer : public Node {
 public:
  explicit AudioPlayer(std::string name = "AudioPlayer");
  ~AudioPlayer() override;

  void set_stream(std::shared_ptr<const AudioStream> stream);
  const std::shared_ptr<const AudioStream>& stream() const { return _stream; }
  bool has_stream() const { return static_cast<bool>(_stream); }
  // Seconds of the stream, 0 without one.
  double length_s() const { return _stream ? _stream->length_s() : 0.0; }

  // A bus of that name; Master when the mixer has none of that name when playing.
  void set_bus(std::string bus);
  const std::string& bus() const { return _bus; }
  void set_volume_db(float db);
  float volume_db() const { return _volume_db; }

  void play();
  void stop();
  void set_paused(bool paused);
  bool paused() const { return _paused; }
  bool playing() const;

  // Emitted on the main thread once per play that reached the end of a non-looping stream.
  Signal<> finished;

 protected:
  void _exit_tree() override;

 private:
  float _gain() const;
  std::shared_ptr<const AudioStream> _stream;
  std::string _bus = "Master";
  float _volume_db = 0.0f;
  bool _paused = false;
  VoiceId _voice = NO_VOICE;
  Mixer* _mixer = nullptr;
};

}  // namespace engine
