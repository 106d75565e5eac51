#pragma once
// Sfx turns a sound recipe into a two-channel sample buffer at SR samples per second. The client
// ships no recorded effects: every sound is described by a short recipe and rendered on demand.
// A recipe is a list of layers; a layer is a JSON list whose first element names its kind and
// whose other elements follow by position:
//   ["tone", start, oscillator, start Hz, end Hz, duration, peak, attack]
//   ["hiss", start, filter, start Hz, end Hz, q, duration, peak, attack]
//   ["door", start, carrier Hz, wobble Hz, filter start Hz, filter end Hz, duration]
//   ["warble", start, start Hz, end Hz, duration]
// Times are seconds from the start of the sound. Oscillators are "sine", "square", "sawtooth" and
// "triangle" (anything else sounds as a sine); filters "lowpass", "highpass" and "bandpass"
// (anything else acts as a high-pass). A layer of another kind, or whose numbers cannot make a
// sound (no duration, no peak, a frequency at or below 0, values that are not finite), adds
// nothing rather than filling the buffer with noise or NaN.
//
// The rendering functions are static and pure: they read their arguments and return new
// buffers, so any number of renders may run at once on worker threads.
//
// An Sfx node is the world's sound synthesiser: the world screen makes one as its direct child
// and it lives as long as the screen; `inst` is the live one. Its sounds are silent for now: each
// call is only recorded (`played`), so the world's callers can be built and tested before the
// mixer plays anything.
#include "engine/core/node.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // Sweeping filters get new coefficients this often, not every sample (each costs a cos, a sin
  // and a power).
  static constexpr int SWEEP_BLOCK = 32;
  // No recipe renders longer than this: a hostile length must not eat memory.
  static constexpr double MAX_LENGTH_S = 120.0;

  // Both buffers hold floor(total × SR) + 1 samples, where the total is the latest layer end.
  // Fixed layers are mono: they are rendered into the left buffer, then copied to the right.
  // The noise comes from a generator seeded unpredictably, unless a seed is given (tests).
  static SampleBuffers render(const SoundRecipe& recipe, std::optional<std::uint64_t> seed = std::nullopt);

  static SoundLayer T(double start, const std::string& osc, double f0, double f1, double dur, double peak,
                      double attack = 0.005);
  static SoundLayer N(double start, const std::string& filter, double f0, double f1, double q, double dur,
                      double peak, double attack = 0.01);

  // Attack and decay: a linear rise from 0.0001 to the peak over `attack`, an exponential fall
  // to 0.0001 at the end of `dur`, 0 outside.
  static double _env(double t, double t0, double attack, double dur, double peak);
  enum class Osc { sine, square, sawtooth, triangle };
  static Osc osc_kind(const std::string& name);
  // One sample at a phase in cycles (only its fraction counts).
  static double _osc(Osc kind, double phase);
  enum class Filter { lowpass, highpass, bandpass };
  static Filter filter_kind(const std::string& name);

  Sfx();
  ~Sfx() override;
  // The live synthesiser node, or none.
  static Sfx* inst() { return _inst; }

  // The world's sounds; a position makes a sound quieter with distance from the player.
  void pickup();
  void door(const std::string& kind);  // "open" or "close"
  void hurt(std::optional<engine::Vec2> pos = std::nullopt);
  void heal(std::optional<engine::Vec2> pos = std::nullopt);
  void boom(std::optional<engine::Vec2> pos, bool big);
  void death(engine::Vec2 pos);
  void level_up();
  void ui_click();
  void impact(bool crit, std::optional<engine::Vec2> pos = std::nullopt);
  void swing(const std::string& kind, const std::string& weapon = "", std::optional<engine::Vec2> pos = std::nullopt);
  void cast(const engine::Json& fx_record, const std::string& effect, std::optional<engine::Vec2> pos = std::nullopt);
  void gather(const std::string& kind, std::optional<engine::Vec2> pos = std::nullopt);
  void champion_down(engine::Vec2 pos);
  // Every sound asked for, as "name" or "name argument", oldest first (the newest 256 kept).
  const std::vector<std::string>& played() const { return _played; }
  // b0, b1, b2, a1, a2, normalised by a0. q is in decibels for low- and high-pass, a plain ratio
  // for band-pass; the frequency is held to 10 .. 0.49 × SR.
  static std::array<float, 5> _coef(Filter type, double freq, double q);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _play(std::string what);
  static inline Sfx* _inst = nullptr;
  std::vector<std::string> _played;
};

}  // namespace nadrel
