#pragma once
// Mixer is the float mixer behind every sound of the client. It keeps named buses, each sending
// to a parent bus (bus 0, "Master", sends to the output) with a volume in decibels and an
// optional stereo panner, and up to MAX_VOICES playing voices, each a playback on a bus with its
// own gain. Everything is mixed in float and clamped only at the output, so gains above 0 dB are
// fine.
//
// Threads: the main thread makes buses, starts, stops and changes voices; the audio thread (the
// device callback, or whoever calls render() in tests and tools) only mixes. They meet through
// lock-free queues and atomics: render() takes no lock and allocates nothing. Once per frame the
// main thread calls update(), which reports voices that ended, hands decoding streams to the
// worker pool to top up their buffers, frees what the audio thread no longer reads, and feeds
// the tap. With no device (`self_pull`), update() renders the elapsed time itself, so players
// still end and nothing ever waits on sound.
//
// The tap (NADREL_AUDIO_TAP=<path prefix>, or open_tap) writes the master output to
// <prefix>.wav (16-bit stereo) and the peak level of every bus ten times a second to
// <prefix>.csv (time_s,bus,peak_db).
//
// Lifetime: made by the application (or a test) before any player plays; current() is the one
// players use. Destroy it only after the audio device stopped calling render().
#include "engine/audio/audio_stream.h"
#include "engine/audio/spsc_ring.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using VoiceId = std::uint32_t;
constexpr VoiceId NO_VOICE = 0;

class Mixer {
 public:
  static constexpr int MAX_BUSES = 64;
  static constexpr int MAX_VOICES = 128;
  static constexpr int BLOCK = 256;
  static constexpr float MIN_DB = -80.0f;

  explicit Mixer(int rate = 48000);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  static Mixer* current();
  static void set_current(Mixer* mixer);

  int rate() const { return _rate; }

  // --- buses (main thread) ---
  int bus_count() const { return int(_bus_names.size()); }
  // -1 when there is no such bus.
  int bus_index(std::string_view name) const;
  const std::string& bus_name(int bus) const { return _bus_names.at(std::size_t(bus)); }
  // The bus of that name, made (sending to `send`, or Master when there is no such bus) when
  // missing; -1 when all MAX_BUSES exist.
  int add_bus(const std::string& name, std::string_view send = "Master");
  int bus_send(int bus) const;
  void set_bus_volume_db(int bus, float db);
  float bus_volume_db(int bus) const;
  // The panner: equal power, scaled so that pan 0 passes the signal unchanged; -1 left .. +1 right.
  void set_bus_panner(int bus, bool on);
  void set_bus_pan(int bus, float pan);
  float bus_pan(int bus) const;
  // The highest absolute sample seen on the bus (after its gain and pan) since the last call.
  float take_bus_peak(int bus);

  // --- voices (main thread) ---
  // Starts the playback on the bus; `on_end` runs on the main thread (in update) when it ends by
  // itself. NO_VOICE when every voice is busy or there is no playback.
  VoiceId start(std::shared_ptr<AudioPlayback> playback, int bus, float gain, std::function<void()> on_end = {});
  void stop(VoiceId id);
  void set_paused(VoiceId id, bool paused);
  void set_gain(VoiceId id, float gain);
  void set_bus(VoiceId id, int bus);
  bool active(VoiceId id) const;
  int active_voices() const;

  // --- the audio side ---
  // Mixes `frames` interleaved stereo frames of the master output into `out`.
  void render(float* out, int frames);

  // --- once per frame (main thread) ---
  // dt_s is the frame time; it is used only when the mixer pulls itself.
  void update(double dt_s = 0.0);
  void set_self_pull(bool on) { _self_pull = on; }
  bool self_pull() const { return _self_pull; }

  // Starts writing the tap files; false when they cannot be made. Closing happens at destruction.
  bool open_tap(const std::string& prefix);
  // Seconds of audio mixed so far.
  double mixed_s() const { return double(_frames_mixed.load(std::memory_order_relaxed)) / _rate; }

  static float db_to_gain(float db);
  static float gain_to_db(float gain);

 private:
  struct Cmd {
    enum Kind : std::uint8_t { start, stop, pause, resume, bus } kind = start;
    int slot = 0;
    VoiceId id = 0;
    AudioPlayback* pb = nullptr;
    int bus_i = 0;
    float gain = 1.0f;
  };
  struct Ended {
    int slot = 0;
    VoiceId id = 0;
  };
  // Main-thread view of a voice slot.
  struct Slot {
    std::uint32_t gen = 0;
    VoiceId id = NO_VOICE;
    std::shared_ptr<AudioPlayback> pb;
    std::function<void()> on_end;
  };
  // Audio-thread view of a voice slot.
  struct Voice {
    AudioPlayback* pb = nullptr;
    VoiceId id = 0;
    int bus = 0;
    float gain = 0.0f;
    bool paused = false;
  };

  void _push(const Cmd& c);
  void _retire(std::shared_ptr<AudioPlayback> pb);
  void _schedule_refill(const std::shared_ptr<AudioPlayback>& pb);
  bool _any_sounding() const;
  void _silence(float* out, int frames);
  void _mix_block(float* out, int n);
  // Brings a bus's gain and pan to where they are set (the end of a block's ramp).
  void _settle_bus(int b);
  void _write_tap(double dt_s);
  static int _slot_of(VoiceId id) { return int(id & 0xFF); }

  int _rate = 48000;
  bool _self_pull = false;
  double _pull_carry = 0.0;

  // Buses: names and structure are the main thread's; the numbers are shared.
  std::vector<std::string> _bus_names;
  std::array<std::atomic<int>, MAX_BUSES> _bus_parent{};
  std::array<std::atomic<float>, MAX_BUSES> _bus_gain{};
  std::array<std::atomic<float>, MAX_BUSES> _bus_pan{};
  std::array<std::atomic<bool>, MAX_BUSES> _bus_panner{};
  std::array<std::atomic<float>, MAX_BUSES> _bus_peak{};
  std::atomic<int> _bus_live{1};
  std::array<float, MAX_BUSES> _bus_db{};

  // Voices.
  std::array<Slot, MAX_VOICES> _slots;
  std::array<std::atomic<float>, MAX_VOICES> _voice_gain{};
  std::array<Voice, MAX_VOICES> _voices;
  std::array<float, MAX_BUSES> _bus_cur_gain{};
  std::array<float, MAX_BUSES> _bus_cur_l{};
  std::array<float, MAX_BUSES> _bus_cur_r{};
  std::vector<float> _bus_buf;  // MAX_BUSES × BLOCK × 2
  std::vector<float> _voice_buf;  // BLOCK × 2

  SpscRing<Cmd> _cmds{4096};
  SpscRing<Ended> _ended{1024};
  std::uint64_t _cmd_pushed = 0;
  std::atomic<std::uint64_t> _cmd_done{0};
  std::vector<std::pair<std::uint64_t, std::shared_ptr<AudioPlayback>>> _retired;
  std::atomic<std::uint64_t> _frames_mixed{0};

  // The tap.
  SpscRing<float> _tap_ring{1u << 18};
  std::atomic<bool> _tap_on{false};
  std::FILE* _tap_wav = nullptr;
  std::FILE* _tap_csv = nullptr;
  std::uint64_t _tap_frames = 0;
  double _tap_clock = 0.0, _tap_next_row = 0.0;
  std::vector<float> _pull_buf;
};

}  // namespace engine
