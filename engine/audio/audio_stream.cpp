/*
 * Turns sound data into stereo float frames at the output rate, either straight from 16-bit
 * samples or from Vorbis and MP3 bytes held in memory. For compressed sound, refill() decodes on
 * the worker side into a ring and mix() empties it on the audio side, which keeps decoding out of
 * mix(). Both playbacks resample by linear interpolation, and a mix() count below the one asked
 * for means the sound has ended. Each start() makes a playback with its own position over shared
 * samples or bytes.
 */
#include "engine/audio/audio_stream.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

// Maps -32768 to -1.0 and 32767 to just under 1.0.
constexpr float I16_SCALE = 1.0f / 32768.0f;

class PcmPlayback final : public AudioPlayback {
 public:
  explicit PcmPlayback(std::shared_ptr<const PcmStream> s) : _s(std::move(s)) {}
  int mix(float* out, int frames, int out_rate) override {
    const auto& d = _s->data();
    const std::size_t n = d.size() / 2;
    if (n == 0 || out_rate <= 0) return 0;
    // Source frames per output frame: 22050 Hz played at 44100 Hz gives 0.5, so _pos runs 0, 0.5,
    // 1 and every second output lies halfway between two source frames.
    const double step = double(_s->rate()) / out_rate;
    const bool loop = _s->loop();
    for (int k = 0; k < frames; ++k) {
      if (_pos >= double(n)) {
        if (!loop) return k;
        // Keeps the fraction across the seam: with 4 frames, position 4.5 becomes 0.5 and the loop
        // stays in time.
        _pos = std::fmod(_pos, double(n));
      }
      const std::size_t i = std::size_t(_pos);
      const float f = float(_pos - double(i));
      std::size_t j = i + 1;
      float bl = 0, br = 0;
      // The last frame blends towards frame 0 when looping; otherwise j stays at n and the blend
      // goes towards silence.
      if (j >= n) j = loop ? 0 : n;
      if (j < n) {
        bl = d[2 * j] * I16_SCALE;
        br = d[2 * j + 1] * I16_SCALE;
      }
      const float al = d[2 * i] * I16_SCALE, ar = d[2 * i + 1] * I16_SCALE;
      out[2 * k] = al + (bl - al) * f;
      out[2 * k + 1] = ar + (br - ar) * f;
      _pos += step;
    }
    return frames;
  }

 private:
  std::shared_ptr<const PcmStream> _s;
  double _pos = 0;
};

// ---- decoders over bytes in memory ----

struct MemSource {
  std::shared_ptr<const std::string> bytes;
  std::size_t pos = 0;
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Frames of float stereo into out (at most `frames`): > 0 frames read, 0 the end, < 0 an error.
  virtual long read(float* out, long frames) = 0;
  virtual bool rewind() = 0;
  int rate = 0;
  int channels = 0;
  double length_s = 0;
};

std::size_t ogg_read(void* ptr, std::size_t size, std::size_t count, void* src) {
  auto* m = static_cast<MemSource*>(src);
  const std::size_t want = size * count;
  const std::size_t have = m->bytes->size() - std::min(m->pos, m->bytes->size());
  const std::size_t n = std::min(want, have);
  if (n) std::memcpy(ptr, m->bytes->data() + m->pos, n);
  m->pos += n;
  return size ? n / size : 0;
}
int ogg_seek(void* src, ogg_int64_t off, int whence) {
  auto* m = static_cast<MemSource*>(src);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->pos) : ogg_int64_t(m->bytes->size());
  const ogg_int64_t to = base + off;
  // A target equal to the size is accepted, because vorbisfile seeks to the end to learn the
  // length.
  if (to < 0 || to > ogg_int64_t(m->bytes->size())) return -1;
  m->pos = std::size_t(to);
  return 0;
}
long ogg_tell(void* src) { return long(static_cast<MemSource*>(src)->pos); }

class VorbisDecoder final : public Decoder {
 public:
  bool open(std::shared_ptr<const std::string> bytes) {
    _src.bytes = std::move(bytes);
    // A file cut short fails the seeking open (it looks for the last page): it still plays from
    // the front, without a known length.
    if (!_open_at_start(true) && !_open_at_start(false)) return false;
    vorbis_info* info = ov_info(&_vf, -1);
    if (!info || info->channels < 1 || info->rate <= 0) return false;
    rate = int(info->rate);
    channels = info->channels;
    const ogg_int64_t total = _seekable ? ov_pcm_total(&_vf, -1) : 0;
    length_s = total > 0 ? double(total) / rate : 0.0;
    return true;
  }
  ~VorbisDecoder() override { _close(); }
  long read(float* out, long frames) override {
    for (int tries = 0; tries < 8; ++tries) {
      float** pcm = nullptr;
      int section = 0;
      const long n = ov_read_float(&_vf, &pcm, int(std::min<long>(frames, 4096)), &section);
      if (n == OV_HOLE) continue;  // a gap in the data: go on after it
      if (n < 0) return -1;
      if (n == 0) return 0;
      // A chained file can change its channel count between sections, so it is looked up per read.
      // Mono is copied to both sides, and channels past the second are dropped.
      const vorbis_info* info = ov_info(&_vf, section);
      const int ch = info ? info->channels : channels;
      for (long i = 0; i < n; ++i) {
        const float l = pcm[0][i];
        const float r = ch > 1 ? pcm[1][i] : l;
        out[2 * i] = std::isfinite(l) ? l : 0.0f;
        out[2 * i + 1] = std::isfinite(r) ? r : 0.0f;
      }
      return n;
    }
    return -1;
  }
  bool rewind() override {
    if (_seekable) return ov_pcm_seek(&_vf, 0) == 0;
    // Without seek callbacks the way back is to open the bytes again from position 0.
    return _open_at_start(false);
  }

 private:
  // Earlier decoder state is cleared first, so this serves both the first open and a rewind. A
  // null seek callback makes vorbisfile treat the source as a plain stream. The close callback is
  // null as well, since _src holds the bytes.
  bool _open_at_start(bool seekable) {
    _close();
    _src.pos = 0;
    ov_callbacks cb{ogg_read, seekable ? ogg_seek : nullptr, nullptr, seekable ? ogg_tell : nullptr};
    if (ov_open_callbacks(&_src, &_vf, nullptr, 0, cb) != 0) {
      // ov_open_callbacks leaves nothing to clear on failure only when told so; clear to be safe.
      ov_clear(&_vf);
      _vf = OggVorbis_File{};
      return false;
    }
    _open = true;
    _seekable = seekable;
    return true;
  }
  void _close() {
    if (_open) ov_clear(&_vf);
    _open = false;
    _vf = OggVorbis_File{};
  }
  MemSource _src;
  OggVorbis_File _vf{};
  bool _open = false;
  bool _seekable = false;
};

mpg123_ssize_t mp3_read(void* src, void* buf, std::size_t n) {
  auto* m = static_cast<MemSource*>(src);
  const std::size_t have = m->bytes->size() - std::min(m->pos, m->bytes->size());
  n = std::min(n, have);
  if (n) std::memcpy(buf, m->bytes->data() + m->pos, n);
  m->pos += n;
  return mpg123_ssize_t(n);
}
// Unlike ogg_seek, success returns the new offset, as lseek does, because mpg123 expects that.
off_t mp3_seek(void* src, off_t off, int whence) {
  auto* m = static_cast<MemSource*>(src);
  off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(m->pos) : off_t(m->bytes->size());
  const off_t to = base + off;
  if (to < 0 || to > off_t(m->bytes->size())) return -1;
  m->pos = std::size_t(to);
  return to;
}

// Accepts an ID3 tag or the eleven set bits that begin an MPEG audio frame: FF FB passes, since FB
// & E0 is E0, while FF 1B does not.
bool looks_like_mp3(const std::string& b) {
  if (b.size() < 4) return false;
  if (b.compare(0, 3, "ID3") == 0) return true;
  const auto u0 = static_cast<unsigned char>(b[0]), u1 = static_cast<unsigned char>(b[1]);
  return u0 == 0xFF && (u1 & 0xE0) == 0xE0;
}

class Mp3Decoder final : public Decoder {
 public:
  bool open(std::shared_ptr<const std::string> bytes) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    if (!looks_like_mp3(*bytes)) return false;
    _src.bytes = std::move(bytes);
    int err = 0;
    _mh = mpg123_new(nullptr, &err);
    if (!_mh) return false;
    mpg123_param(_mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_param(_mh, MPG123_RESYNC_LIMIT, 4096, 0);
    // Allows 16-bit output alone, at the rates mpg123 supports, so the file keeps its own rate and
    // resampling is left to mix().
    mpg123_format_none(_mh);
    const long* rates = nullptr;
    std::size_t nrates = 0;
    mpg123_rates(&rates, &nrates);
    for (std::size_t i = 0; i < nrates; ++i) mpg123_format(_mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(_mh, mp3_read, mp3_seek, nullptr) != MPG123_OK) return false;
    if (mpg123_open_handle(_mh, &_src) != MPG123_OK) return false;
    long r = 0;
    int enc = 0;
    if (mpg123_getformat(_mh, &r, &channels, &enc) != MPG123_OK || r <= 0 || channels < 1) return false;
    rate = int(r);
    // Fixes the output to the format just found, because read() works out its frame sizes from
    // that channel count.
    mpg123_format_none(_mh);
    mpg123_format(_mh, r, channels, MPG123_ENC_SIGNED_16);
    // The scan walks the entire stream to count its samples; if it fails, length_s stays 0 and the
    // sound still opens.
    if (mpg123_scan(_mh) == MPG123_OK) {
      const off_t total = mpg123_length(_mh);
      length_s = total > 0 ? double(total) / rate : 0.0;
    }
    return true;
  }
  ~Mp3Decoder() override {
    if (_mh) {
      mpg123_close(_mh);
      mpg123_delete(_mh);
    }
  }
  long read(float* out, long frames) override {
    const int ch = std::min(channels, 2);
    frames = std::min<long>(frames, long(sizeof(_tmp) / sizeof(_tmp[0])) / 2);
    for (int tries = 0; tries < 8; ++tries) {
      std::size_t done = 0;
      const int rc = mpg123_read(_mh, reinterpret_cast<unsigned char*>(_tmp),
                                 std::size_t(frames) * std::size_t(channels) * 2, &done);
      const long got = long(done / (2 * std::size_t(channels)));
      // Data is handed over before the status is looked at, so samples that arrive together with
      // MPG123_DONE are kept and a later call reports the end.
      if (got > 0) {
        for (long i = 0; i < got; ++i) {
          const float l = _tmp[i * channels] * I16_SCALE;
          out[2 * i] = l;
          out[2 * i + 1] = ch > 1 ? _tmp[i * channels + 1] * I16_SCALE : l;
        }
        return got;
      }
      if (rc == MPG123_DONE) return 0;
      if (rc == MPG123_NEW_FORMAT || rc == MPG123_OK) continue;
      return -1;
    }
    return -1;
  }
  bool rewind() override { return mpg123_seek(_mh, 0, SEEK_SET) >= 0; }

 private:
  MemSource _src;
  mpg123_handle* _mh = nullptr;
  std::int16_t _tmp[8192];
};

// Null when the bytes will not open. A codec other than vorbis is tried as MP3.
std::unique_ptr<Decoder> open_decoder(Codec codec, std::shared_ptr<const std::string> bytes) {
  if (codec == Codec::vorbis) {
    auto d = std::make_unique<VorbisDecoder>();
    if (!d->open(std::move(bytes))) return nullptr;
    return d;
  }
  auto d = std::make_unique<Mp3Decoder>();
  if (!d->open(std::move(bytes))) return nullptr;
  return d;
}

// The worker side refills and the audio side mixes; while playing, samples pass between them
// through the ring and the end through _eof. mix() also reads the decoder's rate, which is set
// when the decoder opens and not changed afterwards.
class RingPlayback final : public AudioPlayback {
 public:
  RingPlayback(std::unique_ptr<Decoder> d, bool loop)
      : _dec(std::move(d)), _loop(loop), _ring(DecodedStream::BUFFER_FRAMES * 2) {}

  bool wants_refill() const override {
    return !_eof.load(std::memory_order_acquire) && _ring.size() < _ring.capacity() / 2;
  }

  void refill() override {
    if (_eof.load(std::memory_order_acquire)) return;
    constexpr long CHUNK = 2048;
    while (_ring.free_space() >= std::size_t(CHUNK) * 2) {
      const long n = _dec->read(_buf, CHUNK);
      if (n > 0) {
        _pass_frames += std::size_t(n);
        _ring.write(_buf, std::size_t(n) * 2);
        continue;
      }
      // The end of a pass, or data that no longer decodes: a looping stream starts again, unless
      // the pass gave nothing at all (it would spin) or the decoder cannot go back.
      if (n == 0 && _loop && _pass_frames > 0 && _dec->rewind()) {
        _pass_frames = 0;
        continue;
      }
      // Stored with release after the last ring write, so a mix() that sees _eof also sees the
      // samples written before it.
      _eof.store(true, std::memory_order_release);
      return;
    }
  }

  int mix(float* out, int frames, int out_rate) override {
    if (out_rate <= 0 || _dec->rate <= 0) return 0;
    const double step = double(_dec->rate) / out_rate;
    for (int k = 0; k < frames; ++k) {
      // Each whole unit in _frac consumes a source frame: 48000 Hz played at 24000 Hz has step 2,
      // so _frac goes from 0 to 2 and two frames are taken before the next output.
      while (_frac >= 1.0 || !_primed) {
        float l = 0, r = 0;
        if (!next_frame(l, r)) {
          // _eof must be read before the ring size: in the other order, samples written between
          // the two checks would be cut off.
          if (_eof.load(std::memory_order_acquire) && _ring.size() == 0) return k;  // the end
          std::fill(out + 2 * k, out + 2 * frames, 0.0f);  // ran dry: wait for the decoder
          // A full count says the sound has not ended, and _frac is left unchanged, so mixing goes
          // on from the same place once data arrives.
          return frames;
        }
        if (!_primed) {
          _nl = l, _nr = r;
          _cl = l, _cr = r;
          _primed = true;
          _frac = 0.0;
          continue;
        }
        _cl = _nl, _cr = _nr;
        _nl = l, _nr = r;
        _frac -= 1.0;
      }
      const float f = float(_frac);
      out[2 * k] = _cl + (_nl - _cl) * f;
      out[2 * k + 1] = _cr + (_nr - _cr) * f;
      _frac += step;
    }
    return frames;
  }

 private:
  bool next_frame(float& l, float& r) {
    if (_chunk_pos >= _chunk_len) {
      _chunk_len = _ring.read(_chunk, sizeof(_chunk) / sizeof(_chunk[0])) / 2;
      _chunk_pos = 0;
      if (_chunk_len == 0) return false;
    }
    l = _chunk[2 * _chunk_pos];
    r = _chunk[2 * _chunk_pos + 1];
    ++_chunk_pos;
    return true;
  }

  std::unique_ptr<Decoder> _dec;
  bool _loop = false;
  SpscRing<float> _ring;
  std::atomic<bool> _eof{false};
  // Worker side.
  float _buf[2048 * 2];
  std::size_t _pass_frames = 0;
  // Audio side.
  float _chunk[512];
  std::size_t _chunk_pos = 0, _chunk_len = 0;
  bool _primed = false;
  double _frac = 0.0;
  float _cl = 0, _cr = 0, _nl = 0, _nr = 0;
};

}  // namespace

PcmStream::PcmStream(std::vector<std::int16_t> interleaved, int rate, bool loop)
    : _data(std::move(interleaved)), _rate(rate > 0 ? rate : 22050) {
  // A lone trailing sample would have no right-hand partner, so it is dropped.
  if (_data.size() % 2) _data.pop_back();
  _loop = loop;
}

std::shared_ptr<AudioPlayback> PcmStream::start() const {
  // The playback shares ownership, so the samples outlive the stream's other holders. The stream
  // must itself be held by a shared_ptr.
  return std::make_shared<PcmPlayback>(std::static_pointer_cast<const PcmStream>(shared_from_this()));
}

double PcmStream::length_s() const { return double(frames()) / _rate; }

std::shared_ptr<PcmStream> PcmStream::with_loop(bool loop) const {
  return std::make_shared<PcmStream>(_data, _rate, loop);
}

std::shared_ptr<DecodedStream> DecodedStream::from_bytes(Codec codec, std::string bytes, bool loop) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  // Opened only to check the bytes and read the rate and length; start() opens another decoder
  // over the same shared bytes.
  auto probe = open_decoder(codec, shared);
  if (!probe) return nullptr;
  std::shared_ptr<DecodedStream> s(new DecodedStream());
  s->_codec = codec;
  s->_bytes = std::move(shared);
  s->_rate = probe->rate;
  s->_length_s = probe->length_s;
  s->_loop = loop;
  return s;
}

std::shared_ptr<AudioPlayback> DecodedStream::start() const {
  auto d = open_decoder(_codec, _bytes);
  if (!d) return nullptr;
  return std::make_shared<RingPlayback>(std::move(d), _loop);
}

std::vector<float> decode_all(Codec codec, const std::string& bytes, int* rate_out, std::size_t max_frames) {
  auto d = open_decoder(codec, std::make_shared<const std::string>(bytes));
  std::vector<float> out;
  if (!d) return out;
  if (rate_out) *rate_out = d->rate;
  std::vector<float> buf(4096 * 2);
  // Checked before each read, so the result can pass max_frames by less than one read of 4096
  // frames. An error ends the loop and keeps what was decoded.
  while (out.size() / 2 < max_frames) {
    const long n = d->read(buf.data(), 4096);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n * 2);
  }
  return out;
}

}  // namespace engine
