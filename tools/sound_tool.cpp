// Makes the development server's recorded sound at build time: the two looping music tracks and
// one spoken phrase per voice line, all composed with the client's own synthesiser from fixed
// seeds, so every build writes the same bytes. Ogg Vorbis through libvorbisenc with a fixed serial;
// the MP3 through the `lame` program (skipped with a warning when it is not installed).
//
//   sound_tool <out dir> <voice_lines.json>
//
// writes <out>/music/title_theme.ogg, <out>/music/world_theme.mp3 and
// <out>/voice/<dir>/<line>.ogg, then <out>/stamp.
#include "client/world/sound/sfx.h"
#include "engine/audio/vorbis_encoder.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using engine::Json;
using nadrel::Sfx;
using nadrel::SoundRecipe;

namespace {

constexpr int SR = Sfx::SR;

Json pts(std::initializer_list<Json> p) { return Json(p); }
// One step of a parameter's curve: how the value is reached (set, lin or exp), the value, and the
// time in seconds.
Json pt(const char* k, double v, double t) { return Json::array({k, v, t}); }

// Renders and folds everything past `loop_s` back onto the start, so the end runs into the
// beginning without a seam. Interleaved floats of exactly loop_s × SR frames.
std::vector<float> render_loop(const SoundRecipe& r, double loop_s, std::uint64_t seed) {
  const auto b = Sfx::render(r, seed);
  const std::size_t n = std::size_t(std::llround(loop_s * SR));
  std::vector<float> out(n * 2, 0.0f);
  // Adds instead of overwriting, so the tails of the last notes sound together with the first
  // ones. A render shorter than the loop leaves silence at the end.
  for (std::size_t i = 0; i < b[0].size(); ++i) {
    out[2 * (i % n)] += b[0][i];
    out[2 * (i % n) + 1] += b[1][i];
  }
  return out;
}

// Keeps the full rendered length, tails included, as a spoken phrase does not loop.
std::vector<float> render_once(const SoundRecipe& r, std::uint64_t seed) {
  const auto b = Sfx::render(r, seed);
  std::vector<float> out(b[0].size() * 2);
  for (std::size_t i = 0; i < b[0].size(); ++i) out[2 * i] = b[0][i], out[2 * i + 1] = b[1][i];
  return out;
}

// Brings the loudest sample of either channel to peak_want, whether that means louder or softer.
// Silence is left alone, as its peak of 0 cannot be divided by.
void scale(std::vector<float>& v, double peak_want) {
  double p = 0;
  for (float s : v) p = std::max(p, double(std::abs(s)));
  if (p <= 0) return;
  const float k = float(peak_want / p);
  for (float& s : v) s *= k;
}

// Note 69 is 440 Hz and twelve steps make an octave: 57 gives 440 × 2^-1 = 220 Hz.
double midi(double n) { return 440.0 * std::pow(2.0, (n - 69) / 12.0); }

// The gain climbs to g in 0.04 s, then falls until t + d, so d has to be longer than 0.04. It ends
// at 0.0001 because an exponential ramp cannot reach 0.
Json note(double t, double f, double d, double g, const char* src, double pan, double lp) {
  return Json{{"t0", t},
              {"t1", t + d},
              {"src", src},
              {"freq", f},
              {"pan", pan},
              {"filters", Json::array({Json::array({"lowpass", lp, 0.7})})},
              {"gain", pts({pt("set", 0.0001, t), pt("lin", g, t + 0.04), pt("exp", 0.0001, t + d)})}};
}

// A slow title theme: a pad of fifths, a bass on the bar and an arpeggio with an echo.
SoundRecipe title_theme(double loop_s) {
  SoundRecipe r;
  // Note numbers of root, fifth and octave: 57, 57 + 7, 57 + 12.
  const double chords[4][3] = {{57, 64, 69}, {53, 60, 65}, {55, 62, 67}, {52, 59, 64}};
  const double bar = loop_s / 4;
  for (int c = 0; c < 4; ++c) {
    const double t = c * bar;
    // Each chord rings 0.6 s into the next bar. With a 12 s loop the last one ends at 12.6 s, and
    // render_loop lays that rest over the first chord.
    for (int k = 0; k < 3; ++k) r.push_back(Sfx::V(note(t, midi(chords[c][k]), bar + 0.6, 0.09, "triangle", -0.3 + 0.3 * k, 1800)));
    r.push_back(Sfx::V(note(t, midi(chords[c][0] - 12), bar * 0.9, 0.22, "sine", 0, 600)));
    for (int s = 0; s < 8; ++s) {
      // Walks root, fifth, octave, and from the fifth step on an octave higher. The first chord
      // gives 69, 76, 81, 69, 88, 93, 81, 88.
      Json v = note(t + s * bar / 8, midi(chords[c][s % 3] + 12 + (s >= 4 ? 12 : 0)), 0.35, 0.07, "sine", s % 2 ? 0.5 : -0.5, 5000);
      // Three arpeggio steps: 1.125 s for a bar of 3 s.
      v["echo"] = Json::array({bar / 8 * 3, 0.35});
      r.push_back(Sfx::V(v));
    }
  }
  return r;
}

// A brighter world theme: a walking bass, plucked chords and a soft shaker.
SoundRecipe world_theme(double loop_s) {
  SoundRecipe r;
  const double roots[4] = {50, 55, 57, 53};
  const double beat = loop_s / 16;
  for (int b = 0; b < 16; ++b) {
    const double t = b * beat, root = roots[b / 4];
    // Swings between the root an octave down and the fifth above that: 38 and 45 for root 50.
    r.push_back(Sfx::V(note(t, midi(root - 12 + (b % 2 ? 7 : 0)), beat * 0.9, 0.25, "triangle", 0, 900)));
    // On even beats k does three jobs: it picks the note of a major triad, delays it by 0, 0.04 or
    // 0.07 s like a strum, and spreads the notes from left to right.
    if (b % 2 == 0)
      for (int k : {0, 4, 7}) r.push_back(Sfx::V(note(t + 0.01 * k, midi(root + 12 + k), beat * 1.6, 0.06, "sawtooth", (k - 3.5) / 6, 2400)));
    // Falls half a beat after each bass note; the last one starts at 9.3 s of a 9.6 s loop and so
    // ends inside it.
    Json hat{{"t0", t + beat / 2},
             {"t1", t + beat / 2 + 0.06},
             {"src", "noise"},
             {"filters", Json::array({Json::array({"highpass", 6000, 0.7})})},
             {"pan", 0.2},
             {"gain", pts({pt("set", 0.0001, t + beat / 2), pt("lin", 0.05, t + beat / 2 + 0.005), pt("exp", 0.0001, t + beat / 2 + 0.06)})}};
    r.push_back(Sfx::V(hat));
  }
  return r;
}

// A phrase of voiced syllables: a buzz through two formant filters gliding between vowels.
SoundRecipe phrase(const std::string& id, double pitch) {
  // The id seeds the phrase's own number sequence, so a line sounds the same on every run.
  std::uint64_t h = 1469598103934665603ull;
  for (char c : id) h = (h ^ std::uint8_t(c)) * 1099511628211ull;
  // Steps the 64-bit state, wrapping on overflow, and turns its top 53 bits into a number from 0
  // up to but not including 1. The order of the calls is part of the sound: one more or one moved
  // changes what follows.
  auto next = [&h] {
    h = h * 6364136223846793005ull + 1442695040888963407ull;
    return double(h >> 11) / double(1ull << 53);
  };
  // The first two formants of each vowel, in Hz.
  const double vowels[5][2] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}};
  SoundRecipe r;
  // From 3 to 6.
  const int syllables = 3 + int(next() * 4);
  double t = 0.05;
  for (int s = 0; s < syllables; ++s) {
    const double d = 0.14 + next() * 0.16;
    const auto& a = vowels[int(next() * 5) % 5];
    const auto& b = vowels[int(next() * 5) % 5];
    // Between 0.9 and 1.15 times the pitch, and the last syllable is lowered further so that the
    // phrase falls at its end. At 150 Hz that is 135 to 172.5, or about 115 to 147 for the last.
    const double f = pitch * (0.9 + 0.25 * next()) * (s == syllables - 1 ? 0.85 : 1.0);
    // The gain holds from t + 0.03 to t + d - 0.05. Even the shortest syllable, 0.14 s, keeps
    // these points in order: 0.03, then 0.09.
    Json v{{"t0", t},
           {"t1", t + d},
           {"src", "sawtooth"},
           {"freq", pts({pt("set", f, t), pt("lin", f * 1.08, t + d * 0.4), pt("exp", f * 0.92, t + d)})},
           {"fm", Json::array({5.5, f * 0.015})},
           {"filters", Json::array({Json::array({"bandpass", pts({pt("set", a[0], t), pt("lin", b[0], t + d)}), 4}),
                                    Json::array({"lowpass", 3200, 0.5})})},
           {"gain", pts({pt("set", 0.0001, t), pt("lin", 0.9, t + 0.03), pt("set", 0.9, t + d - 0.05), pt("exp", 0.0001, t + d)})}};
    r.push_back(Sfx::V(v));
    // The second formant copies the same buzz, so both stay in tune; just its filter and loudness
    // differ.
    Json v2 = v;
    v2["filters"] = Json::array({Json::array({"bandpass", pts({pt("set", a[1], t), pt("lin", b[1], t + d)}), 6})});
    v2["gain"] = pts({pt("set", 0.0001, t), pt("lin", 0.5, t + 0.03), pt("set", 0.5, t + d - 0.05), pt("exp", 0.0001, t + d)});
    r.push_back(Sfx::V(v2));
    t += d + 0.03 + next() * 0.08;
  }
  return r;
}

// The path needs a slash, since what stands before the last one is created as the folder.
bool write(const std::string& path, const std::string& bytes) {
  const auto dir = path.substr(0, path.rfind('/'));
  engine::files::make_dirs(dir);
  const auto res = engine::files::write_atomic(path, bytes);
  if (!res.ok) std::cerr << "sound_tool: cannot write " << path << ": " << res.error << "\n";
  return res.ok;
}

std::string wav16(const std::vector<float>& v) {
  std::string out;
  auto u32 = [&out](std::uint32_t x) { for (int i = 0; i < 4; ++i) out.push_back(char((x >> (8 * i)) & 0xFF)); };
  auto u16 = [&out](std::uint16_t x) { out.push_back(char(x & 0xFF)), out.push_back(char(x >> 8)); };
  // Two bytes a sample; the RIFF size below adds the 36 header bytes that follow it.
  const std::uint32_t data = std::uint32_t(v.size() * 2);
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  // Block length, PCM, two channels, frame rate, bytes a second, bytes a frame, bits a sample.
  u32(16), u16(1), u16(2), u32(SR), u32(SR * 4), u16(4), u16(16);
  out += "data";
  u32(data);
  // Clamped first: 1.5 × 32767 would not fit into 16 bits.
  for (float s : v) u16(std::uint16_t(std::int16_t(std::lrint(std::clamp(s, -1.0f, 1.0f) * 32767))));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: sound_tool <out dir> <voice_lines.json>\n";
    return 2;
  }
  const std::string out = argv[1];
  const auto lines_text = engine::files::read_file(argv[2]);
  // A file that cannot be read and text that does not parse both end as null, which the object
  // test below turns down.
  const Json lines = lines_text ? engine::json_parse(*lines_text).value_or(Json()) : Json();
  if (!lines.is_object()) {
    std::cerr << "sound_tool: cannot read " << argv[2] << "\n";
    return 1;
  }
  constexpr double TITLE_S = 12.0, WORLD_S = 9.6;
  // The theme and the fold must get the same length, or the beats would not meet at the loop
  // point.
  auto title = render_loop(title_theme(TITLE_S), TITLE_S, 11);
  scale(title, 0.8);
  if (!write(out + "/music/title_theme.ogg", engine::encode_vorbis(title, SR, 0.3f, 0x7469))) return 1;

  auto world = render_loop(world_theme(WORLD_S), WORLD_S, 12);
  scale(world, 0.8);
  // The WAV is just the input for lame and is removed afterwards.
  const std::string wav = out + "/music/world_theme.wav", mp3 = out + "/music/world_theme.mp3";
  if (!write(wav, wav16(world))) return 1;
  if (std::system("command -v lame >/dev/null 2>&1") == 0) {
    const std::string cmd = "lame --quiet -b 64 '" + wav + "' '" + mp3 + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::cerr << "sound_tool: lame failed\n";
      return 1;
    }
  } else {
    std::cerr << "sound_tool: warning: lame is not installed; no MP3 world track\n";
  }
  engine::files::remove_file(wav);

  // The folder is part of the seed, so the same line id under two speakers makes two phrases.
  auto voice = [&](const std::string& dir, const std::string& id, double pitch) {
    auto v = render_once(phrase(dir + "/" + id, pitch), 21);
    scale(v, 0.7);
    return write(out + "/voice/" + dir + "/" + id + ".ogg", engine::encode_vorbis(v, SR, 0.2f, 0x766f));
  };
  const Json* speakers = engine::jfind(lines, "speakers");
  if (speakers && speakers->is_object()) {
    for (const auto& [name, s] : speakers->items()) {
      const std::string dir = engine::jstr(s, "dir");
      const double pitch = engine::jnum(s, "pitch", 150);
      const Json* ls = engine::jfind(s, "lines");
      // A speaker without a folder or lines is passed over, not treated as an error.
      if (dir.empty() || !ls || !ls->is_object()) continue;
      for (const auto& [id, ver] : ls->items())
        if (!voice(dir, id, pitch)) return 1;
    }
  }
  if (const Json* un = engine::jfind(lines, "unlisted"); un && un->is_array())
    for (const auto& u : *un)
      if (!voice(engine::jstr(u, "dir"), engine::jstr(u, "id"), engine::jnum(u, "pitch", 150))) return 1;
  // Comes last, so it is written only when every write before it has succeeded.
  return write(out + "/stamp", "ok\n") ? 0 : 1;
}
