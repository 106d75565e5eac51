/*
 * Turns sound recipes, lists of JSON arrays whose first entry names the layer kind, into sample
 * buffers. render measures how long the layers last, allocates one zeroed buffer, and lets the
 * renderer for a layer's kind add its samples to it; the second channel is a copy of the first.
 * The renderers share the oscillator, envelope and filter helpers, with times in seconds and phase
 * in cycles. Separately, event methods such as pickup and swing pass a short text to _play, which
 * keeps a bounded list.
 */
#include "client/sfx.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace nadrel {

namespace {

constexpr double TWO_PI = 6.283185307179586;
// Exponential fades aim at this small level because a fade towards exactly zero would be zero from
// its first step. _env also uses it as the shortest decay time, in seconds.
constexpr double FLOOR_AMP = 0.0001;

// A missing or mistyped entry reads as 0, which the renderers reject for a duration. The bounds
// check must come before the indexing.
double num_at(const engine::Json& layer, std::size_t i) {
  if (!layer.is_array() || i >= layer.size() || !layer[i].is_number()) return 0.0;
  return layer[i].get<double>();
}

std::string text_at(const engine::Json& layer, std::size_t i) {
  if (!layer.is_array() || i >= layer.size() || !layer[i].is_string()) return {};
  return layer[i].get<std::string>();
}

// NaN compares false with everything, so checks like `dur <= 0` would let it through without this.
bool finite_all(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Direct form I, states starting at zero.
struct Biquad {
  // Order b0, b1, b2, a1, a2, already divided by a0, as _coef returns them; run subtracts the last
  // two.
  std::array<float, 5> c{};
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// An exponential glide from f0 towards f1 (held at `floor` or above) at position k in 0..1.
double glide(double f0, double f1, double k, double floor_hz) {
  // Equal ends skip the floor, so a steady pitch below it is kept. Otherwise 80 to 0 with a floor
  // of 20 ends at 20 and passes 40 at k = 0.5. f0 must be above zero.
  if (f0 == f1) return f0;
  return f0 * std::pow(std::max(floor_hz, f1) / f0, k);
}

struct Span {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last sample written
};

// The samples a fixed layer may touch: from its start until its duration has passed, capped at
// the buffer's end.
Span span_of(double start, double dur, std::size_t n) {
  // A negative start loses only the part before zero: the end below still uses the real start, so
  // -0.5 with a duration of 2 fills the first 1.5 seconds.
  const double first = std::floor(std::max(0.0, start) * Sfx::SR);
  const double last = std::floor((start + dur) * Sfx::SR) + 1;
  Span s;
  s.first = static_cast<std::size_t>(std::min<double>(first, static_cast<double>(n)));
  // Clamping happens before the cast, since converting a negative or too large double to an
  // integer is undefined. A layer that ends before zero gets an empty span.
  s.end = static_cast<std::size_t>(
      std::clamp<double>(last, static_cast<double>(s.first), static_cast<double>(n)));
  return s;
}

// The index of the duration differs by kind and must match the one its renderer reads. Unknown
// kinds and non-finite sums count as 0, so they do not lengthen the sound.
double layer_end(const engine::Json& layer) {
  const std::string kind = text_at(layer, 0);
  double end = 0;
  if (kind == "tone")
    end = num_at(layer, 1) + num_at(layer, 5) + Sfx::TAIL_S;
  else if (kind == "hiss")
    end = num_at(layer, 1) + num_at(layer, 6) + Sfx::TAIL_S;
  else if (kind == "door")
    end = num_at(layer, 1) + num_at(layer, 6) + Sfx::TAIL_S;
  else if (kind == "warble")
    end = num_at(layer, 1) + num_at(layer, 4) + Sfx::TAIL_S;
  return std::isfinite(end) ? end : 0.0;
}

void render_tone(const engine::Json& l, std::vector<float>& out) {
  const double start = num_at(l, 1), f0 = num_at(l, 3), f1 = num_at(l, 4), dur = num_at(l, 5),
               peak = num_at(l, 6);
  // The size check tells an absent attack, which gets the default, from an explicit 0, which
  // starts at full peak.
  const double attack = l.size() > 7 ? num_at(l, 7) : 0.005;
  if (!finite_all({start, f0, f1, dur, peak, attack}) || dur <= 0 || peak <= 0 || f0 <= 0) return;
  const Sfx::Osc kind = Sfx::osc_kind(text_at(l, 2));
  const Span s = span_of(start, dur, out.size());
  double phase = 0;
  for (std::size_t i = s.first; i < s.end; ++i) {
    const double t = static_cast<double>(i) / Sfx::SR;
    const double k = std::clamp((t - start) / dur, 0.0, 1.0);
    // Phase is summed sample by sample, so a changing frequency bends the wave without a jump.
    // Computing it as frequency times time would distort the glide.
    phase += glide(f0, f1, k, 20.0) / Sfx::SR;
    out[i] += static_cast<float>(Sfx::_osc(kind, phase) * Sfx::_env(t, start, attack, dur, peak));
  }
}

// The generator is shared by reference, so a second hiss layer continues the noise sequence of the
// first. With a fixed seed, reordering hiss layers therefore changes the result.
void render_hiss(const engine::Json& l, std::vector<float>& out, std::mt19937_64& rng) {
  const double start = num_at(l, 1), f0 = num_at(l, 3), f1 = num_at(l, 4), q = num_at(l, 5),
               dur = num_at(l, 6), peak = num_at(l, 7);
  const double attack = l.size() > 8 ? num_at(l, 8) : 0.01;
  if (!finite_all({start, f0, f1, q, dur, peak, attack}) || dur <= 0 || peak <= 0 || f0 <= 0) return;
  const Sfx::Filter type = Sfx::filter_kind(text_at(l, 2));
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  const Span s = span_of(start, dur, out.size());
  Biquad bq;
  for (std::size_t i = s.first; i < s.end; ++i) {
    const double t = static_cast<double>(i) / Sfx::SR;
    // Coefficients are recomputed once per block to save work. The first sample always meets this
    // condition, so the filter is set before it runs, and its state carries over between blocks.
    if ((i - s.first) % Sfx::SWEEP_BLOCK == 0) {
      const double k = std::clamp((t - start) / dur, 0.0, 1.0);
      bq.c = Sfx::_coef(type, glide(f0, f1, k, 30.0), q);
    }
    out[i] += static_cast<float>(bq.run(noise(rng)) * Sfx::_env(t, start, attack, dur, peak));
  }
}

void render_door(const engine::Json& l, std::vector<float>& out) {
  constexpr double VIBRATO_HZ = 18.0, Q = 9.0, LEVEL = 0.35, RISE_S = 0.05, FALL_S = 0.08;
  const double start = num_at(l, 1), base = num_at(l, 2), rate = num_at(l, 3), fs = num_at(l, 4),
               fe = num_at(l, 5), dur = num_at(l, 6);
  if (!finite_all({start, base, rate, fs, fe, dur}) || dur <= 0) return;
  const Span s = span_of(start, dur, out.size());
  Biquad bq;
  double wobble = 0, phase = 0;
  for (std::size_t i = s.first; i < s.end; ++i) {
    const double since = static_cast<double>(i - s.first) / Sfx::SR;
    if ((i - s.first) % Sfx::SWEEP_BLOCK == 0) {
      const double k = std::clamp(since / dur, 0.0, 1.0);
      bq.c = Sfx::_coef(Sfx::Filter::bandpass, fs + (fe - fs) * k, Q);
    }
    // wobble is the vibrato's own phase: it swings the pitch by up to 18 Hz either side of base,
    // `rate` times a second.
    wobble += rate / Sfx::SR;
    phase += (base + VIBRATO_HZ * std::sin(TWO_PI * wobble)) / Sfx::SR;
    double gain = 0;
    if (since >= dur)
      gain = 0;
    else if (since < RISE_S)
      gain = FLOOR_AMP + (LEVEL - FLOOR_AMP) * since / RISE_S;
    else if (since < dur - FALL_S)
      gain = LEVEL;
    else
      gain = LEVEL * std::pow(FLOOR_AMP / LEVEL, (since - (dur - FALL_S)) / FALL_S);
    out[i] += static_cast<float>(bq.run(Sfx::_osc(Sfx::Osc::sawtooth, phase)) * gain);
  }
}

void render_warble(const engine::Json& l, std::vector<float>& out) {
  constexpr double ATTACK_S = 0.15, PEAK = 0.5, FILTER_HZ = 600.0, Q = 1.0;
  const double start = num_at(l, 1), f0 = num_at(l, 2), f1 = num_at(l, 3), dur = num_at(l, 4);
  // Both frequencies must be positive here because the ratio f1 / f0 is used directly, without the
  // floor that glide applies.
  if (!finite_all({start, f0, f1, dur}) || dur <= 0 || f0 <= 0 || f1 <= 0) return;
  const Span s = span_of(start, dur, out.size());
  Biquad bq;
  bq.c = Sfx::_coef(Sfx::Filter::lowpass, FILTER_HZ, Q);
  double phase = 0;
  for (std::size_t i = s.first; i < s.end; ++i) {
    const double t = static_cast<double>(i) / Sfx::SR;
    const double k = std::clamp((t - start) / dur, 0.0, 1.0);
    phase += f0 * std::pow(f1 / f0, k) / Sfx::SR;
    out[i] += static_cast<float>(bq.run(Sfx::_osc(Sfx::Osc::sawtooth, phase)) *
                                 Sfx::_env(t, start, ATTACK_S, dur, PEAK));
  }
}

}  // namespace

SampleBuffers Sfx::render(const SoundRecipe& recipe, std::optional<std::uint64_t> seed) {
  double total = 0;
  for (const SoundLayer& layer : recipe) total = std::max(total, layer_end(layer));
  total = std::min(total, MAX_LENGTH_S);
  // The extra sample keeps the buffer non-empty even for an empty recipe. Layers running past the
  // length cap are cut by span_of.
  const std::size_t n = static_cast<std::size_t>(std::floor(total * SR)) + 1;
  SampleBuffers out;
  out[0].assign(n, 0.0f);
  // A given seed makes the noise repeatable; without one it differs between renders.
  std::mt19937_64 rng(seed ? *seed : std::random_device{}());
  for (const SoundLayer& layer : recipe) {
    const std::string kind = text_at(layer, 0);
    if (kind == "tone")
      render_tone(layer, out[0]);
    else if (kind == "hiss")
      render_hiss(layer, out[0], rng);
    else if (kind == "door")
      render_door(layer, out[0]);
    else if (kind == "warble")
      render_warble(layer, out[0]);
  }
  out[1] = out[0];
  return out;
}

SoundLayer Sfx::T(double start, const std::string& osc, double f0, double f1, double dur, double peak,
                  double attack) {
  // The order must match the indices read by render_tone and, for the duration, layer_end.
  return engine::Json::array({"tone", start, osc, f0, f1, dur, peak, attack});
}

SoundLayer Sfx::N(double start, const std::string& filter, double f0, double f1, double q, double dur,
                  double peak, double attack) {
  // The extra q puts the duration at index 6, where render_hiss and layer_end look for it.
  return engine::Json::array({"hiss", start, filter, f0, f1, q, dur, peak, attack});
}

double Sfx::_env(double t, double t0, double attack, double dur, double peak) {
  if (peak <= 0) return 0.0;
  const double x = t - t0;
  if (x < 0) return 0.0;
  if (x < attack) return FLOOR_AMP + (peak - FLOOR_AMP) * x / attack;
  // Decay is a straight line in decibels. For peak 0.5, attack 0.01 and duration 0.11, the level
  // at x = 0.06 is 0.5 * sqrt(0.0002), about 0.007. The max keeps the divisor above zero when
  // attack reaches the duration.
  if (x < dur) return peak * std::pow(FLOOR_AMP / peak, (x - attack) / std::max(FLOOR_AMP, dur - attack));
  return 0.0;
}

Sfx::Osc Sfx::osc_kind(const std::string& name) {
  if (name == "square") return Osc::square;
  if (name == "sawtooth") return Osc::sawtooth;
  if (name == "triangle") return Osc::triangle;
  // Unknown or empty names fall back to sine.
  return Osc::sine;
}

double Sfx::_osc(Osc kind, double phase) {
  // Only the fraction of a cycle counts, and floor keeps it in 0..1 for negative phases too: -0.25
  // becomes 0.75.
  const double q = phase - std::floor(phase);
  switch (kind) {
    case Osc::square:
      return q < 0.5 ? 1.0 : -1.0;
    case Osc::sawtooth:
      return 2.0 * q - 1.0;
    case Osc::triangle:
      return 4.0 * std::abs(q - 0.5) - 1.0;
    case Osc::sine:
      break;
  }
  return std::sin(TWO_PI * q);
}

Sfx::Filter Sfx::filter_kind(const std::string& name) {
  if (name == "lowpass") return Filter::lowpass;
  if (name == "bandpass") return Filter::bandpass;
  return Filter::highpass;
}

std::array<float, 5> Sfx::_coef(Filter type, double freq, double q) {
  // Staying between 10 Hz and just under half the sample rate keeps sin(w0), and with it alpha,
  // positive, so the filter remains stable.
  const double w0 = TWO_PI * std::clamp(std::isfinite(freq) ? freq : 10.0, 10.0, 0.49 * SR) / SR;
  const double sn = std::sin(w0), cs = std::cos(w0);
  double alpha = 0, b0 = 0, b1 = 0, b2 = 0;
  if (type == Filter::bandpass) {
    alpha = sn / (2.0 * std::max(0.0001, q));
    b0 = alpha;
    b2 = -alpha;
  } else {
    // Here q is a resonance in decibels, unlike the plain ratio of the bandpass: 0 gives sn / 2
    // and 20 gives sn / 20.
    alpha = sn / (2.0 * std::pow(10.0, q / 20.0));
    if (type == Filter::lowpass) {
      b0 = b2 = (1.0 - cs) / 2.0;
      b1 = 1.0 - cs;
    } else {
      b0 = b2 = (1.0 + cs) / 2.0;
      b1 = -(1.0 + cs);
    }
  }
  const double a0 = 1.0 + alpha;
  return {static_cast<float>(b0 / a0), static_cast<float>(b1 / a0), static_cast<float>(b2 / a0),
          static_cast<float>(-2.0 * cs / a0), static_cast<float>((1.0 - alpha) / a0)};
}

Sfx::Sfx() : engine::Node("Sfx") {}

Sfx::~Sfx() {
  // The check keeps a newer instance registered when an older one goes away after it.
  if (_inst == this) _inst = nullptr;
}

void Sfx::_enter_tree() { _inst = this; }

void Sfx::_exit_tree() {
  if (_inst == this) _inst = nullptr;
}

void Sfx::_play(std::string what) {
  constexpr std::size_t KEEP = 256;
  // Dropping the oldest half at once avoids shifting the list on every call: at 256 entries 128
  // go, and the new one makes 129. Positions in the list are not stable across calls.
  if (_played.size() >= KEEP) _played.erase(_played.begin(), _played.begin() + KEEP / 2);
  _played.push_back(std::move(what));
}

void Sfx::pickup() { _play("pickup"); }
void Sfx::door(const std::string& kind) { _play("door " + kind); }
void Sfx::hurt(std::optional<engine::Vec2> pos) {
  (void)pos;
  _play("hurt");
}
void Sfx::heal(std::optional<engine::Vec2> pos) {
  (void)pos;
  _play("heal");
}
void Sfx::boom(std::optional<engine::Vec2> pos, bool big) {
  (void)pos;
  _play(big ? "boom big" : "boom");
}
void Sfx::death(engine::Vec2 pos) {
  (void)pos;
  _play("death");
}
void Sfx::level_up() { _play("level_up"); }
void Sfx::ui_click() { _play("ui_click"); }
void Sfx::impact(bool crit, std::optional<engine::Vec2> pos) {
  (void)pos;
  _play(crit ? "impact crit" : "impact");
}
void Sfx::swing(const std::string& kind, const std::string& weapon, std::optional<engine::Vec2> pos) {
  (void)pos;
  _play("swing " + kind + (weapon.empty() ? "" : " " + weapon));
}
void Sfx::cast(const engine::Json& fx_record, const std::string& effect, std::optional<engine::Vec2> pos) {
  (void)fx_record, (void)pos;
  _play("cast " + effect);
}
void Sfx::gather(const std::string& kind, std::optional<engine::Vec2> pos) {
  (void)pos;
  _play("gather " + kind);
}
void Sfx::champion_down(engine::Vec2 pos) {
  (void)pos;
  _play("champion_down");
}

}  // namespace nadrel
