#pragma once
// Sound streams for the mixer. An AudioStream is immutable once made and may be shared by any
// number of players; each play makes an AudioPlayback, the cursor of that one play.
//
//   PcmStream     in-memory 16-bit stereo PCM at its own rate (the synthesised sounds), played
//                 from memory and resampled to the output rate.
//   vorbis/mp3    compressed bytes (a downloaded track or line), decoded block by block while
//                 they play: a worker tops up a lock-free buffer ahead of the mixer, so the audio
//                 thread only reads samples. A looping stream runs on into its start without a
//                 gap; a corrupt or cut stream ends where its good data ends, and a looping one
//                 that yields nothing in a whole pass stops instead of spinning.
//
// Threads: streams and playbacks are made on the main thread. After the mixer was handed a
// playback, `mix` runs only on the audio thread and `refill` only on one worker at a time.
#include "engine/audio/spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioPlayback {
 public:
  virtual ~AudioPlayback() = default;
  // Writes up to `frames` interleaved stereo frames (added to nothing: the buffer is overwritten)
  // at `out_rate` and returns how many it wrote. Fewer than asked: the stream has ended. A
  // decoding stream whose buffer ran dry writes silence for the rest and does not end.
  virtual int mix(float* out, int frames, int out_rate) = 0;
  // Decoding streams: whether a worker should top the buffer up now, and the top-up itself.
  virtual bool wants_refill() const { return false; }
  virtual void refill() {}
  // Set while a top-up waits on the worker pool (the mixer's bookkeeping).
  std::atomic<bool> refill_queued{false};
};

class AudioStream : public std::enable_shared_from_this<AudioStream> {
 public:
  // Streams are always held by shared pointers (start() keeps its stream alive).
  virtual ~AudioStream() = default;
  virtual std::shared_ptr<AudioPlayback> start() const = 0;
  // Seconds of one pass; 0 when unknown.
  virtual double length_s() const = 0;
  virtual int rate() const = 0;
  bool loop() const { return _loop; }

 protected:
  bool _loop = false;
};

class PcmStream : public AudioStream {
 public:
  // `interleaved` holds left, right, left, right ... samples.
  PcmStream(std::vector<std::int16_t> interleaved, int rate, bool loop);
  std::shared_ptr<AudioPlayback> start() const override;
  double length_s() const override;
  int rate() const override { return _rate; }
  std::size_t frames() const { return _data.size() / 2; }
  const std::vector<std::int16_t>& data() const { return _data; }
  // A copy that loops (or not).
  std::shared_ptr<PcmStream> with_loop(bool loop) const;

 private:
  std::vector<std::int16_t> _data;
  int _rate = 22050;
};

enum class Codec { vorbis, mp3 };

class DecodedStream : public AudioStream {
 public:
  // Probes the bytes (headers and, for MP3, a scan of its frames for the exact length); none
  // when they do not decode as the codec.
  static std::shared_ptr<DecodedStream> from_bytes(Codec codec, std::string bytes, bool loop);
  std::shared_ptr<AudioPlayback> start() const override;
  double length_s() const override { return _length_s; }
  int rate() const override { return _rate; }
  Codec codec() const { return _codec; }
  // Frames a playback buffers ahead; a worker tops up once less than half is left.
  static constexpr std::size_t BUFFER_FRAMES = 32768;

 private:
  DecodedStream() = default;
  Codec _codec = Codec::vorbis;
  std::shared_ptr<const std::string> _bytes;
  int _rate = 44100;
  double _length_s = 0;
};

// Reads a whole decoded stream into float stereo at its own rate (tools and tests); empty when
// it does not decode. `max_frames` bounds the work.
std::vector<float> decode_all(Codec codec, const std::string& bytes, int* rate_out,
                              std::size_t max_frames = 1u << 26);

}  // namespace engine
