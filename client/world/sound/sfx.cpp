/*
 * Renders sound recipes, lists of JSON layers, into two float channels and packs those as 16-bit
 * stereo. render first measures the layers to size the buffers, mixes the fixed layers (tone,
 * hiss, door, warble) into the left channel, copies that to the right, and then adds the "v"
 * layers, which can place themselves between the sides. Each layer adds to what is already there,
 * using the oscillators, envelopes, curves and filter coefficients at the end. A recipe shares one
 * random generator, so a fixed seed repeats the sound only while the layers draw in the same
 * order. Layers with missing or unusable numbers mostly stay silent instead of failing.
 */
#include "client/world/sound/sfx.h"

#include "engine/audio/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace nadrel {

namespace {

constexpr double TWO_PI = 6.283185307179586;
// Exponential ramps can neither start from nor reach 0, so they use this level, 80 dB below full
// scale, as their quiet end.
constexpr double FLOOR_AMP = 0.0001;

// A missing element or one of the wrong type reads as 0, so the renderers' checks for a positive
// duration also turn away layers that are too short.
double num_at(const engine::Json& layer, std::size_t i) {
  if (!layer.is_array() || i >= layer.size() || !layer[i].is_number()) return 0.0;
  return layer[i].get<double>();
}

std::string text_at(const engine::Json& layer, std::size_t i) {
  if (!layer.is_array() || i >= layer.size() || !layer[i].is_string()) return {};
  return layer[i].get<std::string>();
}

bool finite_all(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Direct form I, states starting at zero.
struct Biquad {
  // Ordered b0, b1, b2, a1, a2 and already divided by a0, as Sfx::_coef returns them. All zeros,
  // the initial state, give silence until coefficients are set.
  std::array<float, 5> c{};
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // The past samples survive a change of c, so a sweep can swap coefficients in mid-sound without
  // restarting the filter.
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
  // Besides saving the pow, this keeps a steady frequency below the floor as it is: 10 to 10 stays
  // 10 instead of rising towards floor_hz.
  if (f0 == f1) return f0;
  // f0 must be above 0, which the callers check. 400 towards 100 passes 200 at k = 0.5, equal
  // steps in pitch and not in hertz.
  return f0 * std::pow(std::max(floor_hz, f1) / f0, k);
}

struct Span {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last sample written
};

// The samples a fixed layer may touch: from its start until its duration has passed, capped at
// the buffer's end.
Span span_of(double start, double dur, std::size_t n) {
  // A negative start begins at sample 0, but the end still counts from the real start, so the
  // layer loses its beginning and is not shifted. Clamping happens as doubles, before the cast,
  // because a value too large for size_t has no defined conversion.
  const double first = std::floor(std::max(0.0, start) * Sfx::SR);
  const double last = std::floor((start + dur) * Sfx::SR) + 1;
  Span s;
  s.first = static_cast<std::size_t>(std::min<double>(first, static_cast<double>(n)));
  s.end = static_cast<std::size_t>(
      std::clamp<double>(last, static_cast<double>(s.first), static_cast<double>(n)));
  return s;
}

// The duration sits at a different index in each kind, so a change to a layer's fields must be
// made here and in its renderer. Unknown kinds and non-finite sums add no length.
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

// Phase counts cycles and grows by frequency / SR per sample. Computing it from time times the
// current frequency instead would bend the pitch during a glide.
void render_tone(const engine::Json& l, std::vector<float>& out) {
  const double start = num_at(l, 1), f0 = num_at(l, 3), f1 = num_at(l, 4), dur = num_at(l, 5),
               peak = num_at(l, 6);
  const double attack = l.size() > 7 ? num_at(l, 7) : 0.005;
  // f1 may be 0 or negative, since glide raises a differing target to 20 Hz; f0 may not, as it is
  // the base of the ratio.
  if (!finite_all({start, f0, f1, dur, peak, attack}) || dur <= 0 || peak <= 0 || f0 <= 0) return;
  const Sfx::Osc kind = Sfx::osc_kind(text_at(l, 2));
  const Span s = span_of(start, dur, out.size());
  double phase = 0;
  for (std::size_t i = s.first; i < s.end; ++i) {
    const double t = static_cast<double>(i) / Sfx::SR;
    const double k = std::clamp((t - start) / dur, 0.0, 1.0);
    phase += glide(f0, f1, k, 20.0) / Sfx::SR;
    out[i] += static_cast<float>(Sfx::_osc(kind, phase) * Sfx::_env(t, start, attack, dur, peak));
  }
}

// Draws one random number per sample, so a change to this layer's length also changes the noise of
// the layers rendered after it for the same seed.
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
    // Coefficients need trigonometry, so they are renewed once per block. Counting from s.first
    // makes the very first sample set them; otherwise the filter would be silent until the next
    // block boundary.
    if ((i - s.first) % Sfx::SWEEP_BLOCK == 0) {
      const double k = std::clamp((t - start) / dur, 0.0, 1.0);
      bq.c = Sfx::_coef(type, glide(f0, f1, k, 30.0), q);
    }
    out[i] += static_cast<float>(bq.run(noise(rng)) * Sfx::_env(t, start, attack, dur, peak));
  }
}

// A sawtooth through a narrow band that moves linearly from fs to fe. VIBRATO_HZ is how far the
// pitch swings around base, while the layer's own rate sets how often it swings.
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
    wobble += rate / Sfx::SR;
    phase += (base + VIBRATO_HZ * std::sin(TWO_PI * wobble)) / Sfx::SR;
    // With dur 0.5 the gain rises until 0.05 s, holds LEVEL until 0.42 s and then falls
    // exponentially to FLOOR_AMP. The first branch mutes the extra sample that span_of may include
    // at the end.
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
  // Both frequencies must be positive here: the sweep uses their ratio directly, without the floor
  // that glide applies.
  if (!finite_all({start, f0, f1, dur}) || dur <= 0 || f0 <= 0 || f1 <= 0) return;
  const Span s = span_of(start, dur, out.size());
  Biquad bq;
  // The cutoff never moves, so one computation before the loop is enough.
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


// ---- voice layers ----

// A number or a curve, read once per layer.
struct Param {
  // True when the recipe gave a number or an array. A voice without a pan skips the pan law
  // altogether, which is louder than a pan of 0.
  bool present = false;
  bool curve = false;
  double value = 0;
  std::vector<Sfx::CurvePoint> points;
  bool ok = true;  // every number finite
  double at(double t) const { return curve ? Sfx::_auto(points, t) : value; }
};

// Missing values and other types give the fallback. Malformed curve points are dropped, but a
// non-finite one clears ok, and the caller then silences the whole voice.
Param read_param(const engine::Json* j, double fallback) {
  Param p;
  p.value = fallback;
  if (!j || j->is_null()) return p;
  p.present = true;
  if (j->is_number()) {
    p.value = j->get<double>();
    p.ok = std::isfinite(p.value);
    return p;
  }
  if (!j->is_array()) {
    p.present = false;
    return p;
  }
  p.curve = true;
  for (const auto& pt : *j) {
    if (!pt.is_array() || pt.size() < 3 || !pt[1].is_number() || !pt[2].is_number()) continue;
    Sfx::CurvePoint c;
    c.kind = pt[0].is_string() ? Sfx::curve_kind(pt[0].get<std::string>()) : Sfx::CurveKind::set;
    c.value = pt[1].get<double>();
    c.time = pt[2].get<double>();
    if (!std::isfinite(c.value) || !std::isfinite(c.time)) p.ok = false;
    p.points.push_back(c);
  }
  // Without this, a curve with no usable point would read as 0 through _auto, muting a gain whose
  // fallback is 1.
  if (p.points.empty()) {
    p.curve = false;
    p.value = fallback;
  }
  return p;
}

const engine::Json* key_of(const engine::Json& o, const char* k) {
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

// Only ever clears the flag, so two calls sharing one flag leave it true only when both numbers
// exist. Callers must start it at true.
double pair_at(const engine::Json* j, std::size_t i, bool& present) {
  if (!j || !j->is_array() || j->size() <= i || !(*j)[i].is_number()) {
    present = false;
    return 0;
  }
  return (*j)[i].get<double>();
}

// An echo needs room after t1, or its repeats would be cut at the end of the buffer.
double voice_end(const engine::Json& layer) {
  if (!layer.is_array() || layer.size() < 2 || !layer[1].is_object()) return 0;
  const auto& v = layer[1];
  const engine::Json* t1 = key_of(v, "t1");
  if (!t1 || !t1->is_number()) return 0;
  double end = t1->get<double>() + Sfx::VOICE_TAIL_S;
  if (const engine::Json* e = key_of(v, "echo"); e && e->is_array()) end += Sfx::ECHO_RING_S;
  return std::isfinite(end) ? end : 0.0;
}

// A random value that moves on every time the position passes 1 (noise and flicker).
struct Walker {
  // pos is the way from cur to next, 0 up to 1. A step of 0.25 takes four samples to move on to a
  // new value; a step of 2.5 passes two or three values per sample.
  double pos = 0, cur = 0, next = 0;
  void begin(std::mt19937_64& rng, std::uniform_real_distribution<double>& u) {
    cur = u(rng);
    next = u(rng);
  }
  void step(double by, std::mt19937_64& rng, std::uniform_real_distribution<double>& u) {
    pos += by;
    // An infinite step would never leave this loop, so render_voice rejects non-finite rates and
    // flicker steps first.
    while (pos >= 1.0) {
      pos -= 1.0;
      cur = next;
      next = u(rng);
    }
  }
  double blend() const { return cur + (next - cur) * pos; }
};

// The signal runs from source through the filters in series, then gain with flicker, echo and pan.
// Curves are read once per VOICE_BLOCK samples, the rest runs per sample. Both channels must
// already have the same length, because only the left one's size is checked.
void render_voice(const engine::Json& layer, SampleBuffers& out, std::mt19937_64& rng) {
  constexpr int BLOCK = Sfx::VOICE_BLOCK;
  if (!layer.is_array() || layer.size() < 2 || !layer[1].is_object()) return;
  const engine::Json& v = layer[1];
  const engine::Json* jt0 = key_of(v, "t0");
  const engine::Json* jt1 = key_of(v, "t1");
  if (!jt0 || !jt1 || !jt0->is_number() || !jt1->is_number()) return;
  const double t0 = jt0->get<double>(), t1 = jt1->get<double>();
  if (!std::isfinite(t0) || !std::isfinite(t1)) return;
  const engine::Json* jsrc = key_of(v, "src");
  const std::string src = jsrc && jsrc->is_string() ? jsrc->get<std::string>() : "sine";
  const bool noise = src == "noise";
  const Sfx::Osc osc = Sfx::osc_kind(src);
  const engine::Json* jrate = key_of(v, "rate");
  const double rate = jrate && jrate->is_number() ? jrate->get<double>() : 1.0;
  const Param freq = read_param(key_of(v, "freq"), 440.0);
  const Param gain = read_param(key_of(v, "gain"), 1.0);
  const Param pan = read_param(key_of(v, "pan"), 0.0);
  bool has_fm = true, has_flick = true, has_echo = true;
  const double fm_rate = pair_at(key_of(v, "fm"), 0, has_fm), fm_depth = pair_at(key_of(v, "fm"), 1, has_fm);
  const double fl_step = pair_at(key_of(v, "flick"), 0, has_flick),
               fl_depth = pair_at(key_of(v, "flick"), 1, has_flick);
  const double echo_delay = pair_at(key_of(v, "echo"), 0, has_echo),
               echo_fb = pair_at(key_of(v, "echo"), 1, has_echo);
  // Numbers that are not finite make no sound rather than filling the buffers with NaN.
  if (!freq.ok || !gain.ok || !pan.ok || !std::isfinite(rate) ||
      !finite_all({fm_rate, fm_depth, fl_step, fl_depth, echo_delay, echo_fb}))
    return;

  // Each stage keeps its own filter memory and its own cutoff, which may be a curve.
  struct Stage {
    Sfx::Filter type;
    Param freq;
    double q;
    Biquad bq;
  };
  std::vector<Stage> filters;
  if (const engine::Json* jf = key_of(v, "filters"); jf && jf->is_array()) {
    for (const auto& f : *jf) {
      if (!f.is_array() || f.size() < 3 || !f[2].is_number()) continue;
      Stage st{Sfx::filter_kind(f[0].is_string() ? f[0].get<std::string>() : ""), read_param(&f[1], 440.0),
               f[2].get<double>(), {}};
      if (!st.freq.ok || !std::isfinite(st.q)) return;
      filters.push_back(std::move(st));
    }
  }

  const std::size_t n = out[0].size();
  const std::size_t first = static_cast<std::size_t>(std::max(0.0, std::floor(t0 * Sfx::SR)));
  const double stop_d = std::floor(t1 * Sfx::SR);
  const std::size_t stop = stop_d <= 0 ? 0 : static_cast<std::size_t>(std::min(stop_d, double(n)));
  // The source ends at stop, but with an echo the loop runs on for ECHO_RING_S so the repeats can
  // fade.
  std::size_t end = has_echo ? stop + static_cast<std::size_t>(std::lround(Sfx::ECHO_RING_S * Sfx::SR)) : stop;
  end = std::min(end, n);
  if (first >= end) return;

  // The echo ring never outgrows the render: a longer delay could never be heard anyway.
  std::vector<float> ring;
  std::size_t ring_i = 0;
  if (has_echo) {
    const double len = std::max(1.0, std::floor(echo_delay * Sfx::SR));
    ring.assign(static_cast<std::size_t>(std::min(len, double(n))), 0.0f);
  }
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Walker nz, fl;
  // Values are drawn only for features in use, so adding a flicker to one voice changes the random
  // sequence of the voices after it under the same seed.
  if (noise) nz.begin(rng, u);
  if (has_flick) fl.begin(rng, u);
  double phase = 0, vib = 0;
  double g = 0, f = 0, lg = 1, rg = 1;
  for (std::size_t i = first; i < end; ++i) {
    const std::size_t k = i - first;
    // k counts from the voice's first sample, so k = 0 loads gain, frequency, coefficients and pan
    // before anything uses them.
    if (k % BLOCK == 0) {
      const double t = static_cast<double>(i) / Sfx::SR;
      g = i < stop ? gain.at(t) : 0.0;
      if (!noise) f = freq.at(t);
      for (Stage& st : filters)
        if (k == 0 || st.freq.curve) st.bq.c = Sfx::_coef(st.type, st.freq.at(t), st.q);
      if (pan.present) {
        const double p = std::clamp(pan.at(t), -1.0, 1.0);
        // Maps pan -1..1 to an angle of 0 to a quarter turn, keeping the total power even: -1
        // gives 1 and 0, the centre about 0.707 on each side, 1 gives 0 and 1.
        const double a = (p + 1.0) * TWO_PI / 8.0;
        lg = std::cos(a);
        rg = std::sin(a);
      }
    }
    double x = 0;
    // After stop the input is 0, but the filters and the echo keep running on what they hold.
    if (i < stop) {
      if (noise) {
        nz.step(rate, rng, u);
        // Below rate 1 the noise slides between random values, which makes it duller; from 1 up it
        // takes the current value directly.
        x = rate < 1.0 ? nz.blend() : nz.cur;
      } else {
        double fr = f;
        if (has_fm) {
          // vib counts cycles of the vibrato. The pitch moves fm_depth hertz either way, fm_rate
          // times a second.
          vib += fm_rate / Sfx::SR;
          fr += fm_depth * std::sin(TWO_PI * vib);
        }
        phase += fr / Sfx::SR;
        x = Sfx::_osc(osc, phase);
      }
    }
    for (Stage& st : filters) x = st.bq.run(x);
    double gi = g;
    if (has_flick) {
      fl.step(fl_step, rng, u);
      gi += fl_depth * fl.blend();
    }
    x *= gi;
    // The slot holds what was written one ring length ago. With echo_fb 0.5 the repeats come at 1,
    // 0.5 and 0.25 of the original: the first is at full level, and feedback weakens only the
    // later ones.
    if (!ring.empty()) {
      const double d = ring[ring_i];
      ring[ring_i] = static_cast<float>(x + d * echo_fb);
      ring_i = (ring_i + 1) % ring.size();
      x += d;
    }
    // A chain that overflows adds 0 here, so it does not spoil samples shared with other layers.
    if (!std::isfinite(x)) x = 0;
    out[0][i] += static_cast<float>(x * lg);
    out[1][i] += static_cast<float>(x * rg);
  }
}

}  // namespace

// Fixed layers are rendered before all "v" layers, whatever their order in the recipe, and this
// also sets the order of the random draws. Without a seed each call sounds different where noise
// or flicker is used.
SampleBuffers Sfx::render(const SoundRecipe& recipe, std::optional<std::uint64_t> seed) {
  double total = 0;
  for (const SoundLayer& layer : recipe) {
    const double end = text_at(layer, 0) == "v" ? voice_end(layer) : layer_end(layer);
    total = std::max(total, end);
  }
  // Longer recipes are cut off here, since every renderer stops at the buffer's end.
  total = std::min(total, MAX_LENGTH_S);
  // The tiny addition keeps a product that rounds just below a whole number from losing a sample.
  // The + 1 gives even an empty recipe one silent sample.
  const std::size_t n = static_cast<std::size_t>(std::floor(total * SR + 1e-9)) + 1;
  SampleBuffers out;
  out[0].assign(n, 0.0f);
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
  // Must come between the two passes: it gives the right channel its size, which render_voice
  // relies on, and a later copy would overwrite the right side of the panned voices.
  out[1] = out[0];
  for (const SoundLayer& layer : recipe)
    if (text_at(layer, 0) == "v") render_voice(layer, out, rng);
  return out;
}

// Without a pan both channels are halved, so a mix may peak at 2.0 before it clips. A pan scales
// the two sides by the same law as in render_voice, about 0.354 each at the centre; it is not
// clamped here, so callers keep it within -1..1.
std::shared_ptr<engine::PcmStream> Sfx::to_wav(const SampleBuffers& buffers, std::optional<double> pan, bool loop) {
  double lg = 0.5, rg = 0.5;
  if (pan) {
    const double a = (*pan + 1.0) * TWO_PI / 8.0;
    lg = std::cos(a) * 0.5;
    rg = std::sin(a) * 0.5;
  }
  const std::size_t n = std::min(buffers[0].size(), buffers[1].size());
  std::vector<std::int16_t> pcm(n * 2);
  // Clamping comes before the cast because an out-of-range conversion is undefined. A sample of
  // 1.0 at half gain becomes 16383.
  auto conv = [](double x) -> std::int16_t {
    if (!std::isfinite(x)) return 0;
    return static_cast<std::int16_t>(std::clamp(x, -1.0, 1.0) * 32767.0);  // cut toward zero
  };
  // Samples are interleaved, left then right.
  for (std::size_t i = 0; i < n; ++i) {
    pcm[2 * i] = conv(buffers[0][i] * lg);
    pcm[2 * i + 1] = conv(buffers[1][i] * rg);
  }
  return std::make_shared<engine::PcmStream>(std::move(pcm), SR, loop);
}

// Unknown names become set, a plain jump.
Sfx::CurveKind Sfx::curve_kind(const std::string& name) {
  if (name == "lin") return CurveKind::lin;
  if (name == "exp") return CurveKind::exp;
  return CurveKind::set;
}

// Points must be in time order, as the first one later than t decides the result. Its kind shapes
// the stretch leading up to it: from 0 at 0 s to a lin point of 1 at 2 s, t = 0.5 gives 0.25.
// Before the first point its value holds, after the last point that one's does, and of two points
// at the same time the later in the list wins.
double Sfx::_auto(const std::vector<CurvePoint>& points, double t) {
  if (points.empty()) return 0.0;
  double pv = points[0].value, pt = points[0].time;
  for (const CurvePoint& p : points) {
    if (p.time <= t) {
      pv = p.value;
      pt = p.time;
      continue;
    }
    // The lower bound matters before the first point, where p.time equals pt and the division
    // would be by 0.
    const double frac = (t - pt) / std::max(0.00001, p.time - pt);
    switch (p.kind) {
      case CurveKind::lin:
        return pv + (p.value - pv) * frac;
      case CurveKind::exp:
        // From 0, or across a change of sign, there is no exponential path: hold the value.
        if (pv == 0.0 || (pv > 0) != (p.value > 0) || p.value == 0.0) return pv;
        // From 1 to 0.01, halfway gives 0.1.
        return pv * std::pow(p.value / pv, frac);
      case CurveKind::set:
        return pv;
    }
  }
  return points.back().value;
}

// The element order is what render_tone and layer_end read by index, so all three must change
// together.
SoundLayer Sfx::T(double start, const std::string& osc, double f0, double f1, double dur, double peak,
                  double attack) {
  return engine::Json::array({"tone", start, osc, f0, f1, dur, peak, attack});
}

// Read by index in render_hiss and layer_end; q comes before dur, which puts the duration one
// place later than in a tone.
SoundLayer Sfx::N(double start, const std::string& filter, double f0, double f1, double q, double dur,
                  double peak, double attack) {
  return engine::Json::array({"hiss", start, filter, f0, f1, q, dur, peak, attack});
}

// Rises linearly to the peak, then decays exponentially, reaching FLOOR_AMP at dur and 0 from
// there on. With peak 1, attack 0.01 and dur 0.11, the level at 0.06 s is 0.01. An attack of 0
// skips the rise and its division.
double Sfx::_env(double t, double t0, double attack, double dur, double peak) {
  if (peak <= 0) return 0.0;
  const double x = t - t0;
  if (x < 0) return 0.0;
  if (x < attack) return FLOOR_AMP + (peak - FLOOR_AMP) * x / attack;
  if (x < dur) return peak * std::pow(FLOOR_AMP / peak, (x - attack) / std::max(FLOOR_AMP, dur - attack));
  return 0.0;
}

// Unknown or empty names give a sine.
Sfx::Osc Sfx::osc_kind(const std::string& name) {
  if (name == "square") return Osc::square;
  if (name == "sawtooth") return Osc::sawtooth;
  if (name == "triangle") return Osc::triangle;
  return Osc::sine;
}

// phase is in cycles, not radians, and may be any finite number, as only its fraction counts:
// -0.25 reads as 0.75. At phase 0 the sine starts at 0, the sawtooth at -1, and the square and
// triangle at 1.
double Sfx::_osc(Osc kind, double phase) {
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

// Any name other than the two listed, even an empty one, gives a highpass.
Sfx::Filter Sfx::filter_kind(const std::string& name) {
  if (name == "lowpass") return Filter::lowpass;
  if (name == "bandpass") return Filter::bandpass;
  return Filter::highpass;
}

std::array<float, 5> Sfx::_coef(Filter type, double freq, double q) {
  // Holding the cutoff between 10 Hz and just under half the sample rate keeps sweeps and curves
  // that run out of range from producing an unusable filter.
  const double w0 = TWO_PI * std::clamp(std::isfinite(freq) ? freq : 10.0, 10.0, 0.49 * SR) / SR;
  const double sn = std::sin(w0), cs = std::cos(w0);
  double alpha = 0, b0 = 0, b1 = 0, b2 = 0;
  if (type == Filter::bandpass) {
    // q means different things by type: here a plain ratio of centre to bandwidth, in the other
    // two a resonance in decibels, where 0 gives a factor of 1 and 6 about 2.
    alpha = sn / (2.0 * std::max(0.0001, q));
    b0 = alpha;
    b2 = -alpha;
  } else {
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

}  // namespace nadrel
