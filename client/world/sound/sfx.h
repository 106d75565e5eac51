#pragma once
// Sfx turns a sound recipe into a two-channel sample buffer at SR samples per second, and plays
// the world's game sounds. The client ships no recorded effects: every sound is described by a
// short recipe and rendered on demand.
//
// A recipe is a list of layers; a layer is a JSON list whose first element names its kind and
// whose other elements follow by position:
//   ["tone", start, oscillator, start Hz, end Hz, duration, peak, attack]
//   ["hiss", start, filter, start Hz, end Hz, q, duration, peak, attack]
//   ["door", start, carrier Hz, wobble Hz, filter start Hz, filter end Hz, duration]
//   ["warble", start, start Hz, end Hz, duration]
//   ["v", {voice}]   a voice whose numbers may follow curves: t0, t1 (required), src ("noise" or
//                    an oscillator), rate, freq, fm [Hz, depth], filters [[type, freq, q]...],
//                    gain, flick [step, depth], pan (-1..1), echo [delay s, feedback]
// A curve is a list of [kind, value, time] points: "set" steps, "lin" and "exp" ramp from the
// point before. Times are seconds from the start of the sound. Oscillators are "sine", "square",
// "sawtooth" and "triangle" (anything else sounds as a sine); filters "lowpass", "highpass" and
// "bandpass" (anything else acts as a high-pass). A layer whose numbers cannot make a sound (no
// duration, no peak, values that are not finite) adds nothing; an exponential ramp from 0 or
// across a change of sign holds its value.
//
// The rendering functions are static and pure: they read their arguments and return new
// buffers, so any number of renders may run at once on worker threads.
//
// An Sfx node is the world's effect player: the world screen makes one as its direct child and
// it lives as long as the screen; `inst` is the one that entered the tree last. Each named sound
// builds its recipe and hands it to `play`, which applies the settings, the distance and side
// from the hero, a least gap per kind, and a cache of up to VARIANTS rendered variants per sound
// and pan; new variants render on the worker pool and sound when they come back. Main thread.
#include "engine/audio/audio_stream.h"
#include "engine/core/node.h"
#include "engine/core/future.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class AudioPlayer;
}

namespace nadrel {

using SoundLayer = engine::Json;
using SoundRecipe = std::vector<SoundLayer>;
// Left, then right.
using SampleBuffers = std::array<std::vector<float>, 2>;

class Sfx : public engine::Node {
 public:
  static constexpr int SR = 22050;
  // Fixed layers ring on this long past their duration, so a release is never cut.
  static constexpr double TAIL_S = 0.06;
  static constexpr double VOICE_TAIL_S = 0.02;
  static constexpr double ECHO_RING_S = 1.2;
  // Sweeping filters get new coefficients this often, not every sample (each costs a cos, a sin
  // and a power); voices evaluate their curves every VOICE_BLOCK samples.
  static constexpr int SWEEP_BLOCK = 32;
  static constexpr int VOICE_BLOCK = 16;
  // No recipe renders longer than this: a hostile length must not eat memory.
  static constexpr double MAX_LENGTH_S = 120.0;

  // Playback.
  static constexpr double SFX_NEAR = 220.0;
  static constexpr double SFX_FAR = 900.0;
  static constexpr std::size_t VARIANTS = 3;
  static constexpr int PLAYERS = 16;
  static constexpr double PAN_STEP = 0.2;
  // The least gap in ms between two accepted plays of a kind (40 for a kind not listed).
  static int gap_ms(const std::string& kind);

  // Both buffers hold floor(total × SR) + 1 samples, where the total is the latest layer end.
  // Fixed layers are mono: they are rendered into the left buffer, then copied to the right;
  // voices then add into both with their own channel gains. The noise comes from a generator
  // seeded unpredictably, unless a seed is given (tests).
  static SampleBuffers render(const SoundRecipe& recipe, std::optional<std::uint64_t> seed = std::nullopt);
  // 16-bit stereo PCM at SR: each channel × 0.5 (or the equal-power pan × 0.5), clamped, cut
  // toward zero; a sample that is not finite becomes 0.
  static std::shared_ptr<engine::PcmStream> to_wav(const SampleBuffers& buffers, std::optional<double> pan,
                                                   bool loop = false);

  static SoundLayer T(double start, const std::string& osc, double f0, double f1, double dur, double peak,
                      double attack = 0.005);
  static SoundLayer N(double start, const std::string& filter, double f0, double f1, double q, double dur,
                      double peak, double attack = 0.01);
  // A voice layer of the dictionary.
  static SoundLayer V(engine::Json voice) { return engine::Json::array({"v", std::move(voice)}); }

  // Attack and decay: a linear rise from 0.0001 to the peak over `attack`, an exponential fall
  // to 0.0001 at the end of `dur`, 0 outside.
  static double _env(double t, double t0, double attack, double dur, double peak);
  enum class Osc { sine, square, sawtooth, triangle };
  static Osc osc_kind(const std::string& name);
  // One sample at a phase in cycles (only its fraction counts).
  static double _osc(Osc kind, double phase);
  enum class Filter { lowpass, highpass, bandpass };
  static Filter filter_kind(const std::string& name);
  // b0, b1, b2, a1, a2, normalised by a0. q is in decibels for low- and high-pass, a plain ratio
  // for band-pass; the frequency is held to 10 .. 0.49 × SR.
  static std::array<float, 5> _coef(Filter type, double freq, double q);
  enum class CurveKind { set, lin, exp };
  static CurveKind curve_kind(const std::string& name);
  struct CurvePoint {
    CurveKind kind = CurveKind::set;
    double value = 0;
    double time = 0;
  };
  // The value of a curve at t: the first point's value before it, the last one's after it.
  static double _auto(const std::vector<CurvePoint>& points, double t);

  Sfx();
  ~Sfx() override;
  // The live effect player, or none.
  static Sfx* inst();

  // Plays a sound of `kind` (for the gap) cached under `key`; `make` builds its recipe only when
  // a new variant must be rendered. `at` in map pixels: quieter and panned from the hero.
  void play(const std::string& kind, const std::string& key, double vol, std::optional<engine::Vec2> at,
            const std::function<SoundRecipe()>& make);

  // The world's sounds; a position makes a sound quieter with distance from the player.
  void swing(const std::string& kind, const std::string& weapon = "", std::optional<engine::Vec2> pos = std::nullopt);
  void impact(bool crit, std::optional<engine::Vec2> pos = std::nullopt);
  void hurt(std::optional<engine::Vec2> pos = std::nullopt);
  void death(std::optional<engine::Vec2> pos);
  void heal(std::optional<engine::Vec2> pos = std::nullopt);
  void boom(std::optional<engine::Vec2> pos, bool big);
  void door(const std::string& kind);  // "open" or "close"
  void zap(std::optional<engine::Vec2> pos = std::nullopt);
  void teleport(const std::string& kind);  // "out" or "in"
  void gather(const std::string& kind, std::optional<engine::Vec2> pos = std::nullopt);
  void pickup();
  void heartbeat(double danger);
  void coins();
  void champion_down(std::optional<engine::Vec2> pos);
  void quest(const std::string& kind);  // "accept" or "complete"
  void ui_click();
  void level_up();
  void cast(const engine::Json& spec, const std::string& effect, std::optional<engine::Vec2> pos = std::nullopt);

  // Every named sound asked for, as "name" or "name argument", oldest first (the newest 256).
  const std::vector<std::string>& played() const { return _played; }
  // What `play` did with each request, newest last (the newest 256): "drop far", "drop gap",
  // "drop muted", "render <key>", "cached <key>", "pending <key>", "busy".
  const std::vector<std::string>& decisions() const { return _decisions; }
  // Streams cached under a cache key (sound key, "|", pan step or "-").
  std::size_t variants(const std::string& cache_key) const;
  static std::string cache_key(const std::string& key, std::optional<int> pan_step);
  // The pan of a horizontal offset from the hero: none within 0.02 of the middle, else the step
  // of PAN_STEP (−4..4) nearest to clamp(dx / 500, −0.8, 0.8).
  static std::optional<int> pan_step(double dx);
  const std::vector<engine::AudioPlayer*>& players() const { return _players; }
  // Told of every recipe built for a new variant (the benchmark collects them).
  std::function<void(const std::string& cache_key, const SoundRecipe& recipe)> on_recipe;
  // Where the hero stands, for distance and side; empty: the world screen's (the parent's) hero.
  std::function<std::optional<engine::Vec2>()> listener;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _note(std::string what);
  void _decide(std::string what);
  void _start(const std::shared_ptr<engine::PcmStream>& stream, double gain);
  double _now_ms() const;
  engine::Task<void> _await_render(std::string key, engine::Future<std::shared_ptr<engine::PcmStream>> done,
                                   double gain);
  std::vector<std::string> _played;
  std::vector<std::string> _decisions;
  std::map<std::string, double> _last;
  std::map<std::string, std::vector<std::shared_ptr<engine::PcmStream>>> _cache;
  std::map<std::string, bool> _pending;
  std::vector<engine::AudioPlayer*> _players;
  bool _leaving = false;
};

}  // namespace nadrel
