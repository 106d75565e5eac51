/*
 * Each voice exists twice: a slot on the main thread, holding the shared pointer and callback, and
 * a voice on the audio thread, holding a raw pointer. Starts, stops, pauses and bus moves cross as
 * ordered commands that render applies before it mixes; voices that end come back through a second
 * ring to update. A playback the main thread drops waits in _retired until the command that
 * removed it was applied. Volumes, pans and voice gains are atomics instead, and a block ramps to
 * their latest values so that changes do not click.
 */
#include "engine/audio/mixer.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

Mixer* g_current = nullptr;
constexpr float SQRT2 = 1.41421356f;
constexpr float HALF_PI = 1.57079633f;

void put_u32(std::FILE* f, std::uint32_t v) {
  const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put_u16(std::FILE* f, std::uint16_t v) {
  const unsigned char b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

// Rewrites the 44-byte header in place, then seeks back to the end so that later samples append. A
// frame is 4 bytes (two 16-bit channels), so 48000 frames make a data size of 192000.
void write_wav_header(std::FILE* f, int rate, std::uint64_t frames) {
  const std::uint32_t data = std::uint32_t(std::min<std::uint64_t>(frames * 4, 0xFFFFFFF0u));
  std::fseek(f, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, f);
  put_u32(f, 36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);
  put_u16(f, 2);
  put_u32(f, std::uint32_t(rate));
  put_u32(f, std::uint32_t(rate) * 4);
  put_u16(f, 4);
  put_u16(f, 16);
  std::fwrite("data", 1, 4, f);
  put_u32(f, data);
  std::fseek(f, 0, SEEK_END);
}

}  // namespace

float Mixer::db_to_gain(float db) {
  // Minus infinity and NaN mute, plus infinity gives unity gain. Finite values convert as usual:
  // 20 dB gives 10, -20 dB gives 0.1.
  if (!std::isfinite(db)) return db > 0 ? 1.0f : 0.0f;
  return std::pow(10.0f, db / 20.0f);
}

float Mixer::gain_to_db(float gain) {
  // The negated test also catches NaN, which compares false with everything. -200 replaces the
  // minus infinity that log10(0) would give.
  if (!(gain > 0.0f)) return -200.0f;
  return 20.0f * std::log10(gain);
}

Mixer* Mixer::current() { return g_current; }
void Mixer::set_current(Mixer* mixer) { g_current = mixer; }

Mixer::Mixer(int rate) : _rate(rate > 0 ? rate : 48000) {
  _bus_names.push_back("Master");
  for (int i = 0; i < MAX_BUSES; ++i) {
    _bus_parent[i].store(-1);
    _bus_gain[i].store(1.0f);
    _bus_pan[i].store(0.0f);
    _bus_panner[i].store(false);
    _bus_peak[i].store(0.0f);
    _bus_cur_gain[i] = 1.0f;
    _bus_cur_l[i] = 1.0f;
    _bus_cur_r[i] = 1.0f;
    _bus_db[i] = 0.0f;
  }
  for (auto& g : _voice_gain) g.store(0.0f);
  _bus_buf.assign(std::size_t(MAX_BUSES) * BLOCK * 2, 0.0f);
  _voice_buf.assign(std::size_t(BLOCK) * 2, 0.0f);
  _pull_buf.assign(std::size_t(BLOCK) * 2 * 16, 0.0f);
  if (auto tap = env_get("NADREL_AUDIO_TAP"); tap && !tap->empty()) open_tap(*tap);
}

Mixer::~Mixer() {
  if (g_current == this) g_current = nullptr;
  if (_tap_wav) {
    // The ring may hold samples mixed since the last update, so it is drained before the header
    // gets its final frame count.
    _write_tap(0.0);
    write_wav_header(_tap_wav, _rate, _tap_frames);
    std::fclose(_tap_wav);
  }
  if (_tap_csv) std::fclose(_tap_csv);
}

// ---- buses ----

int Mixer::bus_index(std::string_view name) const {
  for (std::size_t i = 0; i < _bus_names.size(); ++i)
    if (_bus_names[i] == name) return int(i);
  return -1;
}

int Mixer::add_bus(const std::string& name, std::string_view send) {
  // An existing bus is returned unchanged; `send` is then ignored.
  if (int i = bus_index(name); i >= 0) return i;
  if (int(_bus_names.size()) >= MAX_BUSES) return -1;
  // Looked up before the new name is added, so a parent's index is below its child's, which
  // _mix_block relies on. An unknown send gives -1, which max turns into 0, Master.
  const int parent = std::max(0, bus_index(send));
  const int i = int(_bus_names.size());
  _bus_names.push_back(name);
  _bus_parent[i].store(parent, std::memory_order_relaxed);
  _bus_gain[i].store(1.0f, std::memory_order_relaxed);
  // Published last: the release store pairs with the acquire load in the mixing code, so a thread
  // that sees the new count also sees the parent and gain stored above.
  _bus_live.store(i + 1, std::memory_order_release);
  return i;
}

int Mixer::bus_send(int bus) const {
  if (bus <= 0 || bus >= bus_count()) return -1;
  return _bus_parent[bus].load(std::memory_order_relaxed);
}

void Mixer::set_bus_volume_db(int bus, float db) {
  if (bus < 0 || bus >= bus_count()) return;
  _bus_db[bus] = db;
  _bus_gain[bus].store(db_to_gain(db), std::memory_order_relaxed);
}

float Mixer::bus_volume_db(int bus) const { return bus >= 0 && bus < bus_count() ? _bus_db[bus] : 0.0f; }

void Mixer::set_bus_panner(int bus, bool on) {
  if (bus >= 0 && bus < bus_count()) _bus_panner[bus].store(on, std::memory_order_relaxed);
}

void Mixer::set_bus_pan(int bus, float pan) {
  if (bus < 0 || bus >= bus_count() || !std::isfinite(pan)) return;
  _bus_pan[bus].store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_relaxed);
}

float Mixer::bus_pan(int bus) const {
  return bus >= 0 && bus < bus_count() ? _bus_pan[bus].load(std::memory_order_relaxed) : 0.0f;
}

// Reading resets the peak, so callers share it: while the tap is open, _write_tap takes it too,
// and another caller sees only what came since.
float Mixer::take_bus_peak(int bus) {
  if (bus < 0 || bus >= bus_count()) return 0.0f;
  return _bus_peak[bus].exchange(0.0f, std::memory_order_relaxed);
}

// ---- voices ----

void Mixer::_push(const Cmd& c) {
  if (!_cmds.push(c)) {
    // Nobody mixes (no device and nobody pulling): mix a block into nowhere to make room rather
    // than lose the command.
    render(_pull_buf.data(), BLOCK);
    if (!_cmds.push(c)) return;
  }
  ++_cmd_pushed;
}

// Stamps the playback with the number of commands pushed so far. If its stop was command 7, update
// keeps it until _cmd_done reaches 7, which is why the stop must be pushed before this call.
void Mixer::_retire(std::shared_ptr<AudioPlayback> pb) {
  if (pb) _retired.emplace_back(_cmd_pushed, std::move(pb));
}

void Mixer::_schedule_refill(const std::shared_ptr<AudioPlayback>& pb) {
  // wants_refill comes before the exchange: the other way round, a playback with a full buffer
  // would set the flag with no job to clear it. The exchange lets one caller through while a job
  // is pending, which keeps refill to one worker at a time.
  if (!pb || !pb->wants_refill() || pb->refill_queued.exchange(true)) return;
  // The job captures the shared pointer, so the playback outlives a stop that comes while the job
  // waits or runs.
  WorkerPool::shared().submit(nullptr, [pb] {
    pb->refill();
    pb->refill_queued.store(false);
  });
}

VoiceId Mixer::start(std::shared_ptr<AudioPlayback> playback, int bus, float gain, std::function<void()> on_end) {
  if (!playback) return NO_VOICE;
  int free_slot = -1;
  for (int i = 0; i < MAX_VOICES; ++i) {
    if (_slots[i].id == NO_VOICE) {
      free_slot = i;
      break;
    }
  }
  if (free_slot < 0) return NO_VOICE;
  Slot& s = _slots[free_slot];
  // The generation tells uses of the same slot apart. It has 24 bits and skips 0, since slot 0
  // with generation 0 would equal NO_VOICE. Slot 5 on its first use gets 5 | (1 << 8) = 261.
  s.gen = (s.gen + 1) & 0xFFFFFF;
  if (s.gen == 0) s.gen = 1;
  s.id = VoiceId(free_slot) | (s.gen << 8);
  s.pb = std::move(playback);
  s.on_end = std::move(on_end);
  const float g = std::isfinite(gain) ? std::max(0.0f, gain) : 0.0f;
  // Set before the command is queued, so the first block ramps to this voice's gain and not to one
  // left by the slot's previous voice.
  _voice_gain[free_slot].store(g, std::memory_order_relaxed);
  Cmd c;
  c.kind = Cmd::start;
  c.slot = free_slot;
  c.id = s.id;
  c.pb = s.pb.get();
  c.bus_i = bus >= 0 && bus < bus_count() ? bus : 0;
  c.gain = g;
  _push(c);
  _schedule_refill(s.pb);
  return s.id;
}

void Mixer::stop(VoiceId id) {
  if (!active(id)) return;
  Slot& s = _slots[_slot_of(id)];
  Cmd c;
  c.kind = Cmd::stop;
  c.slot = _slot_of(id);
  c.id = id;
  _push(c);
  // The slot is free at once, before the audio thread has seen the stop. Commands keep their
  // order, so a new start in this slot is applied after it. The callback is dropped, not called.
  s.id = NO_VOICE;
  s.on_end = nullptr;
  _retire(std::move(s.pb));
}

void Mixer::set_paused(VoiceId id, bool paused) {
  if (!active(id)) return;
  Cmd c;
  c.kind = paused ? Cmd::pause : Cmd::resume;
  c.slot = _slot_of(id);
  c.id = id;
  _push(c);
}

void Mixer::set_gain(VoiceId id, float gain) {
  if (!active(id)) return;
  _voice_gain[_slot_of(id)].store(std::isfinite(gain) ? std::max(0.0f, gain) : 0.0f, std::memory_order_relaxed);
}

void Mixer::set_bus(VoiceId id, int bus) {
  if (!active(id)) return;
  Cmd c;
  c.kind = Cmd::bus;
  c.slot = _slot_of(id);
  c.id = id;
  c.bus_i = bus >= 0 && bus < bus_count() ? bus : 0;
  _push(c);
}

// An id from an earlier use of the slot carries another generation, so it fails here and calls
// made with it do nothing.
bool Mixer::active(VoiceId id) const { return id != NO_VOICE && _slots[_slot_of(id)].id == id; }

int Mixer::active_voices() const {
  return int(std::count_if(_slots.begin(), _slots.end(), [](const Slot& s) { return s.id != NO_VOICE; }));
}

// ---- mixing (audio thread) ----

void Mixer::render(float* out, int frames) {
  Cmd c;
  while (_cmds.pop(c)) {
    Voice& v = _voices[c.slot];
    switch (c.kind) {
      case Cmd::start:
        v.pb = c.pb;
        v.id = c.id;
        v.bus = c.bus_i;
        v.gain = c.gain;
        v.paused = false;
        break;
      case Cmd::stop:
        if (v.id == c.id) v.pb = nullptr, v.id = 0;
        break;
      case Cmd::pause:
      case Cmd::resume:
        if (v.id == c.id) v.paused = c.kind == Cmd::pause;
        break;
      case Cmd::bus:
        if (v.id == c.id) v.bus = c.bus_i;
        break;
    }
    // Counted only after the command took effect: once the main thread reads this count, the voice
    // no longer holds a pointer the command removed.
    _cmd_done.fetch_add(1, std::memory_order_release);
  }
  if (!_any_sounding()) {
    // Silence throughout: one pass for the whole call instead of one a block.
    _silence(out, frames);
  } else {
    int done = 0;
    while (done < frames) {
      const int n = std::min(BLOCK, frames - done);
      _mix_block(out + 2 * done, n);
      done += n;
    }
  }
  _frames_mixed.fetch_add(std::uint64_t(frames), std::memory_order_relaxed);
}

bool Mixer::_any_sounding() const {
  return std::any_of(_voices.begin(), _voices.end(), [](const Voice& v) { return v.pb && !v.paused; });
}

void Mixer::_silence(float* out, int n) {
  // Nothing sounds: every bus would carry silence. Their gain and pan ramps end where mixing
  // that silence would have left them, so the next sound starts at the levels set meanwhile.
  const int buses = _bus_live.load(std::memory_order_acquire);
  for (int b = 0; b < buses; ++b) _settle_bus(b);
  std::fill(out, out + 2 * n, 0.0f);
  if (_tap_on.load(std::memory_order_relaxed)) _tap_ring.write(out, std::size_t(2 * n));
}

void Mixer::_mix_block(float* out, int n) {
  const int buses = _bus_live.load(std::memory_order_acquire);
  // Tested again for each block, since the last sounding voice may have ended in an earlier block
  // of the same render call.
  if (!_any_sounding()) {
    _silence(out, n);
    return;
  }
  std::fill(_bus_buf.begin(), _bus_buf.begin() + std::size_t(buses) * BLOCK * 2, 0.0f);
  const float inv_n = 1.0f / float(n);
  for (int i = 0; i < MAX_VOICES; ++i) {
    Voice& v = _voices[i];
    if (!v.pb || v.paused) continue;
    const int got = v.pb->mix(_voice_buf.data(), n, _rate);
    const float target = _voice_gain[i].load(std::memory_order_relaxed);
    const float g0 = v.gain, dg = (target - g0) * inv_n;
    float* dst = _bus_buf.data() + std::size_t(v.bus < buses ? v.bus : 0) * BLOCK * 2;
    for (int k = 0; k < got; ++k) {
      // k + 1 lands the last frame on the target: going from 0 to 1 over 256 frames starts at
      // 1/256 and ends at 1.
      const float g = g0 + dg * float(k + 1);
      dst[2 * k] += _voice_buf[2 * k] * g;
      dst[2 * k + 1] += _voice_buf[2 * k + 1] * g;
    }
    v.gain = target;
    if (got < n) {
      _ended.push(Ended{i, v.id});
      v.pb = nullptr;
      v.id = 0;
    }
  }
  // Children before parents: a bus only sends to one made before it.
  for (int b = buses - 1; b >= 0; --b) {
    float* buf = _bus_buf.data() + std::size_t(b) * BLOCK * 2;
    // The ramp's starting values, read before _settle_bus overwrites them with the targets.
    const float g0 = _bus_cur_gain[b], l0 = _bus_cur_l[b], r0 = _bus_cur_r[b];
    _settle_bus(b);
    const float target = _bus_cur_gain[b], tl = _bus_cur_l[b], tr = _bus_cur_r[b];
    const float dg = (target - g0) * inv_n, dl = (tl - l0) * inv_n, dr = (tr - r0) * inv_n;
    float peak = 0.0f;
    for (int k = 0; k < n; ++k) {
      const float g = g0 + dg * float(k + 1);
      const float l = buf[2 * k] * g * (l0 + dl * float(k + 1));
      const float r = buf[2 * k + 1] * g * (r0 + dr * float(k + 1));
      buf[2 * k] = l;
      buf[2 * k + 1] = r;
      peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    if (peak > _bus_peak[b].load(std::memory_order_relaxed)) _bus_peak[b].store(peak, std::memory_order_relaxed);
    if (b == 0) break;
    const int parent = std::clamp(_bus_parent[b].load(std::memory_order_relaxed), 0, b - 1);
    float* dst = _bus_buf.data() + std::size_t(parent) * BLOCK * 2;
    for (int k = 0; k < 2 * n; ++k) dst[k] += buf[k];
  }
  const float* master = _bus_buf.data();
  for (int k = 0; k < 2 * n; ++k) {
    const float s = master[k];
    // std::clamp would let NaN through, so a value that is not finite becomes silence instead.
    out[k] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
  }
  if (_tap_on.load(std::memory_order_relaxed)) _tap_ring.write(out, std::size_t(2 * n));
}

void Mixer::_settle_bus(int b) {
  float tl = 1.0f, tr = 1.0f;
  if (_bus_panner[b].load(std::memory_order_relaxed)) {
    // Maps pan -1..1 to an angle of 0..pi/2. The centre gives pi/4, where cos and sin times SQRT2
    // are both 1; full right gives left 0 and right about 1.414.
    const float a = (_bus_pan[b].load(std::memory_order_relaxed) + 1.0f) * HALF_PI * 0.5f;
    tl = std::cos(a) * SQRT2;
    tr = std::sin(a) * SQRT2;
  }
  _bus_cur_gain[b] = _bus_gain[b].load(std::memory_order_relaxed);
  _bus_cur_l[b] = tl;
  _bus_cur_r[b] = tr;
}

// ---- the main thread's frame ----

void Mixer::update(double dt_s) {
  if (_self_pull && std::isfinite(dt_s) && dt_s > 0) {
    // The fraction of a frame carries over so that rounding loses no time: 0.0101 s at 48000 Hz is
    // 484.8 frames, so 484 are rendered and 0.8 waits. The 0.25 s cap bounds the catch-up after a
    // long frame.
    _pull_carry += std::min(dt_s, 0.25) * _rate;
    int frames = int(_pull_carry);
    _pull_carry -= frames;
    const int chunk = int(_pull_buf.size() / 2);
    while (frames > 0) {
      const int n = std::min(frames, chunk);
      render(_pull_buf.data(), n);
      frames -= n;
    }
  }
  Ended e;
  std::vector<std::function<void()>> calls;
  while (_ended.pop(e)) {
    Slot& s = _slots[e.slot];
    if (s.id != e.id) continue;  // stopped or reused meanwhile
    s.id = NO_VOICE;
    // Callbacks are collected here and run as the last step, when the slots are free and no longer
    // being walked, so a callback may start or stop voices.
    if (s.on_end) calls.push_back(std::move(s.on_end));
    s.on_end = nullptr;
    _retire(std::move(s.pb));
  }
  const std::uint64_t done = _cmd_done.load(std::memory_order_acquire);
  std::erase_if(_retired, [done](const auto& r) { return r.first <= done; });
  for (Slot& s : _slots)
    if (s.id != NO_VOICE) _schedule_refill(s.pb);
  _write_tap(dt_s);
  for (auto& fn : calls) fn();
}

bool Mixer::open_tap(const std::string& prefix) {
  if (_tap_wav) return true;
  _tap_wav = std::fopen((prefix + ".wav").c_str(), "wb");
  _tap_csv = std::fopen((prefix + ".csv").c_str(), "w");
  if (!_tap_wav || !_tap_csv) {
    if (_tap_wav) std::fclose(_tap_wav);
    if (_tap_csv) std::fclose(_tap_csv);
    _tap_wav = _tap_csv = nullptr;
    log_warning("[audio] cannot write the tap files " + prefix + ".wav/.csv");
    return false;
  }
  write_wav_header(_tap_wav, _rate, 0);
  std::fputs("time_s,bus,peak_db\n", _tap_csv);
  _tap_on.store(true);
  log_info("[audio] tap on: " + prefix + ".wav");
  return true;
}

void Mixer::_write_tap(double) {
  if (!_tap_wav) return;
  float buf[1024];
  std::int16_t pcm[1024];
  std::size_t n = 0;
  while ((n = _tap_ring.read(buf, 1024)) > 0) {
    for (std::size_t i = 0; i < n; ++i) pcm[i] = std::int16_t(std::lrint(std::clamp(buf[i], -1.0f, 1.0f) * 32767.0f));
    std::fwrite(pcm, sizeof(std::int16_t), n, _tap_wav);
    _tap_frames += n / 2;
  }
  // Rows follow the time of mixed audio, not the wall clock, so none are added while nothing is
  // mixed.
  const double t = mixed_s();
  if (t >= _tap_next_row) {
    _tap_next_row = t + 0.1;
    for (int b = 0; b < bus_count(); ++b) {
      const float p = take_bus_peak(b);
      std::fprintf(_tap_csv, "%.2f,%s,%.1f\n", t, _bus_names[std::size_t(b)].c_str(), std::max(-120.0f, gain_to_db(p)));
    }
    // Refreshing the header with each row keeps the file readable up to this point even if the
    // destructor never runs.
    write_wav_header(_tap_wav, _rate, _tap_frames);
    std::fflush(_tap_wav);
    std::fflush(_tap_csv);
  }
}

}  // namespace engine
