/*
 * Plays the background sound of a map: looping beds that grow louder and shift sideways with the
 * hero's place among their sources, and short synthesised sounds fired by timers, footsteps or
 * thunder. start() reads the area's profile, collects source positions, arms the timers and opens
 * silent beds; tick() must then run every frame to ease the beds and fire the shots. Recipes are
 * composed as JSON by the caller's thread, rendered on the worker pool and picked up again by
 * coroutines, which recheck that the node and player still exist. Rain has its own bed and works
 * without a profile.
 */
#include "client/world/sound/ambience.h"

#include "client/diag.h"
#include "client/settings.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/mixer.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

// Empty means that no override is set and lite() goes by the platform.
std::optional<bool>& lite_override() {
  static std::optional<bool> v;
  return v;
}

// Reads a profile entry as a switch: missing, null, false, 0 and an empty string are off, while a
// list or object is on even when empty. A non-empty string is therefore both a switch and a
// parameter, such as the layer name under "brook".
bool on(const Json& profile, const char* key) {
  const Json* v = profile.is_object() ? engine::jfind(profile, key) : nullptr;
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return true;
}

// Gives an empty string for anything that is no string, so an entry that is just true leaves the
// choice of a default to the caller.
std::string text_of(const Json& profile, const char* key) {
  const Json* v = profile.is_object() ? engine::jfind(profile, key) : nullptr;
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// One point of a curve, in the order kind, value, time; scaled() relies on the value being at
// place 1.
Json pt(const char* k, double v, double t) { return Json::array({k, v, t}); }
Json filt(const char* type, double f, double q) { return Json::array({type, f, q}); }
// This overload takes a curve of points as the frequency, for filters that sweep.
Json filt(const char* type, Json f, double q) { return Json::array({type, std::move(f), q}); }

// g(peak, attack, length, t): set 0.0001 at t, lin peak at t + attack, exp 0.0001 at t + length.
Json g(double peak, double attack, double length, double t = 0) {
  // An exponential ramp can neither start at nor reach zero, so 0.0001 serves as silence at both
  // ends.
  return Json::array({pt("set", 0.0001, t), pt("lin", peak, t + attack), pt("exp", 0.0001, t + length)});
}

// A noise voice that always carries a pan (0 by default).
Json nz(double start, double length, Json filters, Json gain, double pan = 0) {
  // The second argument is a length, not an end time: start 0.05 and length 0.22 end at 0.27.
  return Json{{"t0", start}, {"t1", start + length}, {"src", "noise"}, {"filters", std::move(filters)},
              {"gain", std::move(gain)}, {"pan", pan}};
}

// Multiplies the values and leaves the times alone, so layers built from one curve swell and fade
// together.
Json scaled(const Json& curve, double k) {
  Json out = curve;
  for (auto& p : out) p[1] = p[1].get<double>() * k;
  return out;
}

// The floor turns zero into -100 dB instead of minus infinity; 1 gives 0 dB and 0.5 about -6 dB.
double level_db(double v) { return 20.0 * std::log10(std::max(0.00001, v)); }

}  // namespace

// The override wins over the platform, whose answer is asked for once and then kept for the run.
bool Ambience::lite() {
  if (lite_override()) return *lite_override();
  static const bool fixed = Settings::is_mobile();
  return fixed;
}

// Change this before start(): a bed settles its bus when it is created, while _bed_bus() asks
// lite() again for each shot, and the two have to agree.
void Ambience::set_lite(std::optional<bool> lite) { lite_override() = lite; }

// The random offset of the wave clock keeps the surf from starting at the same point of a wave
// each time.
Ambience::Ambience() : engine::Node("Ambience") { _surf_seed = engine::default_rng().randf() * 10.0; }

// The timers in _due hold milliseconds of this clock. Without a scene tree it stands at 0.
double Ambience::_now_ms() const {
  const engine::SceneTree* t = get_tree();
  return t ? t->time_s() * 1000.0 : 0.0;
}

// A set hero_source replaces the world's player completely, even when it returns nothing. Without
// a hero, tick() still updates the rain and the bus volume but plays nothing else.
std::optional<Ambience::Hero> Ambience::_hero() const {
  if (hero_source) return hero_source();
  if (!_world || !_world->me) return std::nullopt;
  return Hero{Vec2{float(_world->me->x), float(_world->me->y)}, _world->me->moving, _world->me->sprinting};
}

double Ambience::_rand() { return engine::default_rng().randf(); }
// Gives 0 to mod - 1, and 0 for a mod that is not positive, which also avoids a division by zero.
int Ambience::_randi(int mod) { return mod > 0 ? int(engine::default_rng().randi() % std::uint32_t(mod)) : 0; }

void Ambience::_log(const std::string& text) {
  if (Diag* d = Diag::inst()) d->line(text);
}

// Returns -1 when there is no mixer; a bed with that bus number is handled through its players
// instead.
int Ambience::_bus(const std::string& name, const std::string& send) {
  engine::Mixer* m = engine::Mixer::current();
  return m ? m->add_bus(name, send) : -1;
}

void Ambience::_enter_tree() {
  _leaving = false;
  _bus("Ambient", "Master");
  // The shot players are made once and survive leaving and re-entering the tree; only _leaving has
  // to be reset each time.
  if (_shot_players.empty()) {
    for (int i = 0; i < SHOT_PLAYERS; ++i) {
      auto* p = make_child<engine::AudioPlayer>("AmbShot");
      p->set_bus("Ambient");
      _shot_players.push_back(p);
    }
  }
}

void Ambience::_exit_tree() {
  // The flag goes up before the wait, so a coroutine that resumes during or after it gives up
  // instead of starting a sound.
  _leaving = true;
  engine::WorkerPool::shared().wait_for(this);
}

Json Ambience::profile_for(const std::string& area) {
  // Cuts the id at the first "#" and what is left at the first "~": "cave#2" and "cave~b" both
  // look up "cave". A missing table or an entry that is no object gives null, which start() takes
  // as no ambience.
  std::string key = area.substr(0, area.find('#'));
  key = key.substr(0, key.find('~'));
  const Json* table = engine::jfind(MobEnt::tables, "AMBIENCE");
  const Json* p = table && table->is_object() ? engine::jfind(*table, key) : nullptr;
  return p && p->is_object() ? *p : Json();
}

// Collects the centres of the non-empty tiles of every tile layer with this name. With
// every_second only tiles with even column and even row count, about a quarter of a filled area,
// which shortens the search in _closeness().
std::vector<Vec2> Ambience::_pts(const MapView& map, const std::string& layer, bool every_second) {
  std::vector<Vec2> out;
  const int w = map.doc.width;
  // The width is a divisor below.
  if (w <= 0) return out;
  for (const MapLayer& l : map.doc.layers) {
    if (l.type != "tilelayer" || l.name != layer) continue;
    for (std::size_t i = 0; i < l.data.size(); ++i) {
      if (l.data[i] == 0) continue;
      const int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
      if (every_second && (x % 2 || y % 2)) continue;
      out.push_back({float(x * T + 16), float(y * T + 16)});
    }
  }
  return out;
}

std::pair<double, double> Ambience::_closeness(const std::vector<Vec2>& sources, Vec2 at, double near, double far,
                                               double pan_div, double pan_limit) {
  // Finds the nearest source by squared distance and takes the root only once. Closeness falls
  // linearly from 1 at near to 0 at far, so far must be greater than near: with 100 and 500, a
  // distance of 300 gives 0.5. The pan follows the same source: 160 to the right with pan_div 320
  // gives 0.5. With no sources the distance counts as a million and the pan stays 0.
  double best = 1e12, dx = 0;
  for (const Vec2& s : sources) {
    const double ex = double(s.x) - at.x, ey = double(s.y) - at.y, d2 = ex * ex + ey * ey;
    if (d2 < best) best = d2, dx = ex;
  }
  const double dist = sources.empty() ? 1'000'000.0 : std::sqrt(best);
  const double c = std::clamp(1.0 - (dist - near) / (far - near), 0.0, 1.0);
  return {c, std::clamp(dx / pan_div, -pan_limit, pan_limit)};
}

// Makes a buffer loop without a click by blending the samples after the loop point into its head.
// At i = 0 the head is entirely ch[n], the natural successor of the last kept sample ch[n - 1];
// over FADE_SAMPLES it returns to the original head. The render has to run past `length` for this;
// samples that do not exist are not blended.
void Ambience::_seamless(SampleBuffers& b, double length) {
  const std::size_t n = std::size_t(std::floor(length * Sfx::SR));
  for (auto& ch : b) {
    for (std::size_t i = 0; i < std::size_t(FADE_SAMPLES) && n + i < ch.size(); ++i) {
      const float k = float(i) / float(FADE_SAMPLES);
      ch[i] = ch[i] * k + ch[n + i] * (1.0f - k);
    }
    if (ch.size() > n) ch.resize(n);
  }
}

Json Ambience::_v_noise(const Json& filters, double gain, std::optional<std::pair<double, double>> flick,
                        std::optional<double> rate) {
  Json v{{"t0", 0}, {"t1", BED_S}, {"src", "noise"}, {"filters", filters}, {"gain", gain}};
  // Flick and rate are written only when given, so a voice without them carries no such key.
  if (flick) v["flick"] = Json::array({flick->first, flick->second});
  if (rate) v["rate"] = *rate;
  return v;
}

const std::vector<Vec2>& Ambience::sources(const std::string& kind) const {
  // A shared empty list allows a reference to be returned for unknown kinds. References to real
  // lists end with the next _stop_beds(), which clears _src.
  static const std::vector<Vec2> none;
  auto it = _src.find(kind);
  return it == _src.end() ? none : it->second;
}

double Ambience::due(const std::string& family) const {
  auto it = _due.find(family);
  // -1 marks a family without a timer, which no armed timer can show.
  return it == _due.end() ? -1 : it->second;
}

std::size_t Ambience::variants(const std::string& kind) const {
  auto it = _cache.find(kind);
  return it == _cache.end() ? 0 : it->second.size();
}

// ---- map life ----

void Ambience::start(WorldScreen* world, const std::string& map_id, MapView* map) {
  // Has to come first: it clears the profile and the source lists, and the lists filled by
  // push_back below would otherwise keep the old map's positions.
  _stop_beds();
  StandInLog::record("Ambience.start " + map_id);
  _world = world;
  _profile = profile_for(map_id);
  // Stale timers and map width do no harm here, since tick() stops at a null profile before it
  // reads them.
  if (_profile.is_null()) return;
  const double vol = Settings::inst() ? Settings::inst()->volume("ambient") : 0.0;
  if (vol <= 0) {
    _log("ambience off (muted)");
    // Dropping the profile keeps tick() from running beds and timers on a muted map. Turning the
    // volume up later brings them back only with the next start(); rain checks the volume for
    // itself.
    _profile = Json();
    return;
  }
  _log("ambience start " + map_id);
  // Without a map the source lists stay empty, so of the beds below only the drone can start.
  if (map) {
    _width = map->doc.width;
    _grid = map->terrain_grid();
    const Json* brook = engine::jfind(_profile, "brook");
    // The entry may name the layer to search; a plain true means "Water". Every tile counts here,
    // while the other liquid kinds are thinned out.
    if (on(_profile, "brook")) _src["brook"] = _pts(*map, brook && brook->is_string() ? brook->get<std::string>() : "Water", false);
    if (on(_profile, "surf")) _src["sea"] = _pts(*map, "Water", true);
    if (on(_profile, "lava")) _src["lava"] = _pts(*map, "Lava", true);
    if (on(_profile, "frogs")) _src["frogs"] = _pts(*map, "Water_Green", true);
    if (map->meta.lights.is_array()) {
      for (const Json& l : map->meta.lights) {
        // An entry needs x and y as numbers at places 0 and 1 and its kind as text at place 4;
        // shorter or differently typed ones are passed over.
        if (!l.is_array() || l.size() < 5 || !l[0].is_number() || !l[1].is_number() || !l[4].is_string()) continue;
        const std::string kind = l[4].get<std::string>();
        const Vec2 at{float(l[0].get<double>()), float(l[1].get<double>())};
        if (kind == "beacon") _src["beacons"].push_back(at);
        // A bonfire on an interior map gives no source, so the fire bed does not start there.
        if (kind == "bonfire" && !map->meta.interior) _src["fires"].push_back(at);
      }
    }
    for (const MapLayer& l : map->doc.layers) {
      if (l.type != "objectgroup" || l.name != "props") continue;
      for (const MapObject& o : l.objects)
        if (o.name == "fountain") _src["fountains"].push_back({o.x + 31, o.y + 40});
    }
  }
  // One-shot schedules and the footstep state.
  const double now = _now_ms();
  // Every family read by _birds() and _families() needs an entry here: a missing one would be
  // created as 0 and count as due at once. The random part spreads the first sounds, for example
  // birds between 1.5 and 4 seconds after the start.
  _due.clear();
  _due["birds"] = now + 1500 + 2500 * _rand();
  // These four wait for no time of their own; the closeness of their bed decides when the first
  // one sounds.
  _due["bubbles"] = _due["drops"] = _due["pops"] = _due["blorps"] = now;
  _due["gulls"] = now + 3000 + 5000 * _rand();
  _due["rumble"] = now + 15000 + 20000 * _rand();
  _due["frogs"] = now + 1000;
  _due["wails"] = now + 30000 + 30000 * _rand();
  _due["bell"] = now + 20000 + 30000 * _rand();
  _due["whispers"] = now + 8000 + 12000 * _rand();
  _due["drips"] = now + 800;
  _due["howls"] = now + 20000 + 30000 * _rand();
  _due["gusts"] = now + 15000 + 30000 * _rand();
  _walked = 0;
  // Taking the hero's present place as the last one keeps the way from the previous map out of the
  // first step.
  _last_pos.reset();
  if (auto me = _hero()) _last_pos = me->at;

  auto bp = [](double f, double q) { return filt("bandpass", f, q); };
  if (on(_profile, "brook") && !sources("brook").empty())
    _start_loop("brook", {{"main", {_v_noise(Json::array({filt("highpass", 2400, 1.0), bp(3600, 1.4)}), 0.045, {{0.004, 0.05}})}}});
  if (on(_profile, "fountain") && !sources("fountains").empty())
    _start_loop("fountain", {{"main", {_v_noise(Json::array({bp(2900, 1.1)}), 0.55, {{0.02, 0.45}}),
                                       _v_noise(Json::array({bp(700, 0.9)}), 0.18)}}});
  if (on(_profile, "fire") && !sources("fires").empty())
    _start_loop("fire", {{"main", {_v_noise(Json::array({filt("lowpass", 420, 1.0)}), 0.7, {{0.006, 0.5}}),
                                   _v_noise(Json::array({bp(2400, 0.7)}), 0.08)}}});
  // The "sea" list is filled only when the profile has surf, so this test covers the switch as
  // well. The three layers get separate players because _surf() changes their balance within each
  // wave.
  if (!sources("sea").empty())
    _start_loop("surf", {{"low", {_v_noise(Json::array({filt("lowpass", 260, 0.5)}), 1.0)}},
                         {"high", {_v_noise(Json::array({filt("lowpass", 1360, 0.5)}), 1.0)}},
                         {"hiss", {_v_noise(Json::array({filt("highpass", 2600, 1.0)}), 1.0)}}});
  if (!sources("lava").empty())
    _start_loop("lava", {{"main", {_v_noise(Json::array({filt("lowpass", 170, 1.0)}), 1.6, {}, 0.6),
                                   _v_noise(Json::array({bp(3200, 0.8)}), 0.05, {{0.01, 0.06}})}}});
  // The drone needs no sources. The first two tones, 0.7 Hz apart, beat slowly against each other.
  // Tones loop without a crossfade, so DRONE_S has to hold whole cycles of all three: 10 seconds,
  // for instance, hold 550, 557 and 824.
  if (on(_profile, "drone")) {
    auto sine = [](double f, double gain) {
      return Json{{"t0", 0}, {"t1", DRONE_S}, {"src", "sine"}, {"freq", f}, {"gain", gain}};
    };
    _start_loop("drone", {{"main", {sine(55, 0.6), sine(55.7, 0.5), sine(82.4, 0.25)}}}, DRONE_S);
  }
}

// Ends the beds only: shots already playing or scheduled run out. Rain that is still set opens its
// bed again at the next tick.
void Ambience::stop() {
  StandInLog::record("Ambience.stop");
  _stop_beds();
}

// Players are queued for deletion, not deleted, and a render for them may still be under way;
// _await_bed() checks for that. The shot cache is left alone, so rendered variants serve the next
// map too.
void Ambience::_stop_beds() {
  for (auto& [name, bed] : _beds)
    for (auto& [layer, p] : bed.players) {
      p->stop();
      p->queue_free();
    }
  _beds.clear();
  _src.clear();
  _near.clear();
  _grid.clear();
  _profile = Json();
}

// Opens a bed with one player per layer and sends each layer off to be rendered. The bed starts at
// the lowest volume and is raised by _set_loop() alone. No bed of this name may exist, because the
// entry in _beds is overwritten without stopping its players: start() clears them first and
// _tick_rain() checks.
void Ambience::_start_loop(const std::string& name, const Layers& layers, double loop_s) {
  Bed bed;
  const bool is_lite = lite();
  engine::Mixer* m = engine::Mixer::current();
  // In full mode each bed has a bus of its own, which carries volume and pan for its layers and
  // for the shots sent there. In lite mode the bus number is not set and the players carry the
  // volume.
  if (!is_lite) {
    bed.bus = _bus("Amb_" + name, "Ambient");
    if (m && bed.bus >= 0) {
      m->set_bus_volume_db(bed.bus, engine::Mixer::MIN_DB);
      m->set_bus_panner(bed.bus, true);
      m->set_bus_pan(bed.bus, 0);
    }
  }
  for (const auto& [layer, voices] : layers) {
    auto* p = make_child<engine::AudioPlayer>("Bed_" + name + "_" + layer);
    p->set_bus(is_lite ? "Ambient" : "Amb_" + name);
    if (is_lite) p->set_volume_db(engine::Mixer::MIN_DB);
    bed.players.emplace_back(layer, p);
    SoundRecipe recipe;
    for (const Json& v : voices) recipe.push_back(Sfx::V(v));
    // The first voice decides how the whole layer is looped, so noise and tones must not be mixed
    // in one layer.
    const bool noise = !voices.empty() && engine::jstr(voices.front(), "src") == "noise";
    // The job captures plain values and not this, so it touches no node state from the worker
    // thread. Passing this to submit() ties the job to the node, which lets _exit_tree() wait for
    // it.
    auto done = engine::WorkerPool::shared().submit(this, [recipe = std::move(recipe), noise, loop_s, is_lite] {
      SampleBuffers b = Sfx::render(recipe);
      if (noise) {
        // Noise has no cycle to match, so its ends are blended.
        _seamless(b, loop_s);
      } else {
        // Tones loop whole: cut to exactly the loop length so the silence after them never plays.
        const std::size_t n = std::size_t(std::floor(loop_s * Sfx::SR));
        for (auto& ch : b)
          if (ch.size() > n) ch.resize(n);
      }
      // The last argument is false in lite mode, where _await_bed() repeats the sound by
      // restarting the player instead.
      return Sfx::to_wav(b, std::nullopt, !is_lite);
    });
    // The weak pointer lets the player be freed by a map change while the render runs.
    engine::spawn(this, _await_bed(engine::Weak<engine::AudioPlayer>(p), name, std::move(done)));
  }
  _beds[name] = std::move(bed);
}

// The arguments are taken by value because the coroutine goes on after the call that started it
// has returned.
engine::Task<void> Ambience::_await_bed(engine::Weak<engine::AudioPlayer> player, std::string bed,
                                        engine::Future<std::shared_ptr<engine::PcmStream>> done) {
  std::shared_ptr<engine::PcmStream> stream = co_await done;
  engine::AudioPlayer* p = player.get();
  // Each case means there is nothing left to play on or with: the node is leaving, the bed was
  // stopped meanwhile, or the render gave no stream.
  if (_leaving || !p || p->is_queued_for_deletion() || !stream) co_return;
  p->set_stream(stream);
  if (lite()) p->finished.connect(p, [p] { p->play(); });
  char b[160];
  std::snprintf(b, sizeof b, "ambient loop %s playing (%.1f s)", bed.c_str(), stream->length_s());
  _log(b);
  p->play();
}

void Ambience::_set_loop(const std::string& name, double target_gain, double target_pan, double rate) {
  auto it = _beds.find(name);
  if (it == _beds.end()) return;
  Bed& b = it->second;
  // Each call closes a fixed share of the gap, so sudden targets become glides: towards 1 at rate
  // 0.08 the gain goes 0, 0.08, 0.154.
  b.gain += (target_gain - b.gain) * rate;
  b.pan += (target_pan - b.pan) * rate;
  // Gains are doubled on the way to decibels, so 0.5 plays at 0 dB.
  const double level = level_db(b.gain * 2);
  engine::Mixer* m = engine::Mixer::current();
  if (b.bus >= 0 && m) {
    m->set_bus_volume_db(b.bus, float(level));
    m->set_bus_pan(b.bus, float(b.pan));
  } else if (b.bus < 0) {
    // In lite mode there is no pan, and all layers get the same volume; _surf() sets its layers
    // again afterwards.
    for (auto& [layer, p] : b.players) p->set_volume_db(float(level));
  }
}

std::string Ambience::_bed_bus(const std::string& bed) const { return lite() ? "Ambient" : "Amb_" + bed; }

// ---- the frame ----

void Ambience::set_rain(bool can_rain, double rain) {
  _can_rain = can_rain;
  // A value that is not finite counts as no rain, since clamping would let NaN through into the
  // gains.
  _rain = std::isfinite(rain) ? std::clamp(rain, 0.0, 1.0) : 0.0;
}

void Ambience::_tick_rain() {
  if (!_can_rain) return;
  const double r = _rain;
  // The bed is created by the first rain and then kept: when the rain ends it glides to silence
  // and is ready for the next shower.
  if (r <= 0 && !_beds.count("rain")) return;
  if (!_beds.count("rain")) {
    // While muted no bed is made; the test runs again each tick, so rain starts once the volume is
    // raised.
    if (!Settings::inst() || Settings::inst()->volume("ambient") <= 0) return;
    _start_loop("rain", {{"main", {_v_noise(Json::array({filt("highpass", 1400, 0.8), filt("lowpass", 7000, 0.7)}), 0.5,
                                            {{0.012, 0.25}}),
                                   _v_noise(Json::array({filt("bandpass", 420, 0.6)}), 0.12, {{0.03, 0.4}})}}});
  }
  // Full rain aims at 0.45, which after the doubling in _set_loop() is just under 0 dB.
  _set_loop("rain", 0.45 * r, 0, 0.08);
}

void Ambience::tick(double dt, bool paused, double night) {
  // Rain comes before the early return below because it has to sound on maps without a profile
  // too.
  _tick_rain();
  // Pausing lowers the ambience to 35 percent and does not stop it. The bus volume is set before
  // the return, so a mute or pause reaches sounds that are already playing.
  const double vol = (Settings::inst() ? Settings::inst()->volume("ambient") : 0.0) * (paused ? 0.35 : 1.0);
  if (engine::Mixer* m = engine::Mixer::current()) {
    const int bus = m->add_bus("Ambient", "Master");
    if (bus >= 0) m->set_bus_volume_db(bus, float(level_db(vol)));
  }
  const std::optional<Hero> me = _hero();
  if (_profile.is_null() || vol <= 0 || !me) return;
  const Vec2 hero = me->at;
  _steps(hero, me->moving, me->sprinting);
  _birds(night);
  // A delta that is not finite counts as 0; added to the countdown, NaN would stop the scans for
  // good.
  _scan -= std::isfinite(dt) ? dt : 0.0;
  const bool scan = _scan <= 0;
  if (scan) _scan = SCAN_S;
  // The search over all sources runs only every SCAN_S seconds; in between the bed glides towards
  // the stored closeness and pan. A power above 1 makes the sound fall off faster with distance:
  // closeness 0.5 at power 1.5 gives 0.35.
  auto bed = [&](const char* name, const char* src, double near, double far, double div, double lim, double power,
                 double factor) {
    if (!_beds.count(name)) return;
    Bed& b = _beds[name];
    if (scan) {
      const auto [c, p] = _closeness(sources(src), hero, near, far, div, lim);
      b.near = c, b.target_pan = p;
    }
    _set_loop(name, std::pow(b.near, power) * factor, b.target_pan, 0.08);
  };
  bed("brook", "brook", BROOK_NEAR, BROOK_FAR, 320, 0.7, 1.5, 1.0);
  bed("fountain", "fountains", FOUNTAIN_NEAR, FOUNTAIN_FAR, 260, 0.6, 1.4, FOUNTAIN_VOL);
  bed("fire", "fires", FIRE_NEAR, FIRE_FAR, 260, 0.6, 1.4, FIRE_VOL);
  _surf(scan, hero);
  bed("lava", "lava", LAVA_NEAR, LAVA_FAR, 320, 0.7, 1.4, LAVA_VOL);
  if (_beds.count("drone")) {
    // Without beacons the closeness is fixed at 0.5, a steady target of 0.09; with them the target
    // runs from 0.035 far away to 0.145 beside one.
    const double c = sources("beacons").empty() ? 0.5 : _closeness(sources("beacons"), hero, 200, 4000).first;
    _set_loop("drone", 0.035 + 0.11 * c, 0, 0.01);
  }
  // Runs after the beds because it uses the closeness they have just stored.
  _families(night, hero);
}

void Ambience::_surf(bool scan, Vec2 hero) {
  if (!_beds.count("surf")) return;
  Bed& b = _beds["surf"];
  if (scan) {
    const auto [c, p] = _closeness(sources("sea"), hero, SURF_NEAR, SURF_FAR);
    b.near = c, b.target_pan = p;
  }
  const double t = get_tree() ? get_tree()->time_s() : 0.0;
  // The phase runs from 0 to 1 over one wave.
  const double ph = std::fmod(t + _surf_seed, _surf_period) / _surf_period;
  // The wave swells over the first 35 percent and drains over the rest: phase 0.175 gives about
  // 0.33, 0.35 gives 1, and the end comes back to 0.
  const double w = ph < 0.35 ? std::pow(ph / 0.35, 1.6) : std::pow(1.0 - (ph - 0.35) / 0.65, 2.2);
  // A phase smaller than the last one means that a wave has ended; the next lasts between 6 and 10
  // seconds. A negative _surf_prev means there is no earlier phase to compare.
  if (_surf_prev >= 0 && ph < _surf_prev) _surf_period = 6 + _rand() * 4;
  _surf_prev = ph;
  // The share of 0.18 keeps the sea audible between waves.
  _set_loop("surf", std::pow(b.near, 1.3) * (0.18 + 0.82 * w) * SURF_VOL, b.target_pan, 0.15);
  // As the wave opens, the dull layer gives way to the brighter one, and more fully near the
  // shore. At closeness 1 and full swell, low falls to the floor, high is at 0 dB and hiss, which
  // stands out only above 0.75, at about -16 dB.
  const double open = std::clamp(w * (0.4 + 0.6 * b.near), 0.0, 1.0);
  const double level = level_db(b.gain * 2);
  for (auto& [layer, p] : b.players) {
    double f = layer == "low" ? 1 - open : layer == "high" ? open : (w > 0.75 ? 0.16 * w : 0.02);
    f = std::max(0.00001, f);
    // With a bus of its own the bed's level is already applied there and the players hold only the
    // balance. In lite mode both are added here, replacing the volume that _set_loop() has just
    // set, so this must come after it.
    p->set_volume_db(float(b.bus >= 0 ? level_db(f) : level + level_db(f)));
  }
}

void Ambience::_steps(Vec2 hero, bool moving, bool sprinting) {
  double moved = 0;
  if (_last_pos) moved = std::hypot(double(hero.x) - _last_pos->x, double(hero.y) - _last_pos->y);
  // Updated before any return, so that the next distance covers one frame only.
  _last_pos = hero;
  // Standing still drops the part of a step already walked.
  if (!moving) {
    _walked = 0;
    return;
  }
  // A move of 40 or more in one frame is taken as a jump to another place and not as walking.
  if (!on(_profile, "steps") || moved >= 40) return;
  _walked += moved;
  // One step sounds per 40 units walked, or per 30 when sprinting.
  if (_walked < (sprinting ? 30 : 40)) return;
  _walked = 0;
  // Negative positions must not reach the unsigned casts below.
  if (_width <= 0 || hero.x < 0 || hero.y < 0) return;
  const std::size_t i = std::size_t(std::floor(hero.y / T)) * std::size_t(_width) + std::size_t(std::floor(hero.x / T));
  // The column is tested on its own: one beyond the right edge would otherwise read the first cell
  // of the next row.
  if (std::floor(hero.x / T) >= _width || i >= _grid.size()) return;
  const TerrainKind kind = _grid[i];
  const double k = sprinting ? (kind == TerrainKind::grass ? 1.25 : 1.2) : 1.0;
  switch (kind) {
    case TerrainKind::grass: _shot("rustle", 1.0, [this, k] { return _rustle(k); }); break;
    case TerrainKind::sand: _shot("sand", 1.0, [this, k] { return _sand_step(k); }); break;
    case TerrainKind::snow: _shot("snow", 1.0, [this, k] { return _snow_step(k); }); break;
    case TerrainKind::ice: _shot("ice", 1.0, [this, k] { return _ice_step(k); }); break;
    case TerrainKind::mud: _shot("mud", 1.0, [this, k] { return _mud_step(k); }); break;
    case TerrainKind::dirt:
    case TerrainKind::edge: _shot("scuff", 1.0, [this, k] { return _scuff(k); }); break;
    default: break;
  }
}

void Ambience::_birds(double night) {
  if (!on(_profile, "birds")) return;
  const double now = _now_ms();
  if (now < _due["birds"]) return;
  // The chance to go on falls as the rain grows, and the timer is left as it is.
  if (!(_rand() > _rain)) return;  // rain holds the song back; the check repeats next frame
  if (text_of(_profile, "birds") == "night") {
    // At full night the chance of a cricket is 0.85, by day 0.35.
    if (_rand() < 0.35 + 0.5 * night) _shot("cricket", 1.0, [this] { return _cricket(); });
  } else if (_rand() > night) {
    _shot("bird", 1.0, [this] { return _bird(); });
  } else if (_rand() < 0.6) {
    _shot("cricket", 1.0, [this] { return _cricket(); });
  }
  // The timer moves on even when no sound was chosen, so silence is part of the rhythm.
  _due["birds"] = now + (night > 0.5 ? 1800 + 3500 * _rand() : 1200 + 4800 * _rand());
}

void Ambience::_families(double night, Vec2 hero) {
  const double now = _now_ms();
  // Timers are set anew by each family after its turn, whether or not it sounded; only the four
  // tied to a bed hold theirs until the hero is near enough.
  auto due = [&](const char* f) { return now >= _due[f]; };
  auto near = [&](const char* bed) { return _beds.count(bed) ? _beds[bed].near : 0.0; };
  if (_beds.count("brook") && due("bubbles") && near("brook") > 0.04) {
    const int n = 1 + _randi(3);
    // One to three bubbles, each delayed by up to 0.06 s so that they do not fall together. They
    // go to the brook's bus and so share its volume and pan.
    for (int i = 0; i < n; ++i) _shot("bubble", 1.0, [this] { return _bubble(); }, _bed_bus("brook"), 0.06 * _rand());
    // The nearer the brook, the denser the bubbles: at closeness 0.5 the pause is 120 to 300 ms.
    // The floor of 0.25 limits the stretch to four times.
    _due["bubbles"] = now + (60 + 90 * _rand()) / std::max(0.25, near("brook"));
  }
  if (_beds.count("fountain") && due("drops") && near("fountain") > 0.1) {
    _shot("drop", 1.0, [this] { return _drop(); }, _bed_bus("fountain"), 0.05 * _rand());
    _due["drops"] = now + 90 + 260 * _rand();
  }
  if (_beds.count("fire") && due("pops") && near("fire") > 0.08) {
    _shot("pop", 1.0, [this] { return _pop(); }, _bed_bus("fire"), 0.05 * _rand());
    _due["pops"] = now + (80 + 420 * _rand()) / std::max(0.3, near("fire"));
  }
  if (_beds.count("lava") && due("blorps") && near("lava") > 0.05) {
    _shot("blorp", 1.0, [this] { return _blorp(); }, _bed_bus("lava"), 0.05 * _rand());
    _due["blorps"] = now + (250 + 900 * _rand()) / std::max(0.25, near("lava"));
  }
  if (on(_profile, "gulls") && due("gulls")) {
    // Without a surf bed the closeness is 0 and the chance of a cry stays at 0.4.
    if (night < 0.5 && _rand() < 0.4 + 0.6 * near("surf")) _shot("gull", 1.0, [this] { return _gull(); });
    _due["gulls"] = now + 3500 + 9000 * _rand();
  }
  if (on(_profile, "rumble") && due("rumble")) {
    _shot("rumble", 1.0, [this] { return _rumble(); });
    _due["rumble"] = now + 22000 + 38000 * _rand();
  }
  if (on(_profile, "frogs") && due("frogs")) {
    const double fn = sources("frogs").empty() ? 0.0 : _closeness(sources("frogs"), hero, 60, 600).first;
    // Near frogs are both likelier and louder, and night adds to the volume only.
    if (_rand() < 0.15 + 0.7 * fn) _shot("frog", 0.4 + 0.6 * fn + 0.3 * night, [this] { return _frog(); });
    _due["frogs"] = now + (night > 0.5 ? 500 : 1100) + 2600 * _rand();
  }
  if (on(_profile, "wails") && due("wails")) {
    if (night > 0.4) _shot("wail", 1.0, [this] { return _wail(); });
    _due["wails"] = now + 40000 + 50000 * _rand();
  }
  if (on(_profile, "bell") && due("bell")) {
    _shot("bell", 1.0, [this] { return _bell(); });
    _due["bell"] = now + 55000 + 45000 * _rand();
  }
  if (on(_profile, "whispers") && due("whispers")) {
    _shot("whisper", 1.0, [this] { return _whisper(); });
    _due["whispers"] = now + 14000 + 22000 * _rand();
  }
  if (on(_profile, "drips") && due("drips")) {
    _shot("drip", 1.0, [this] { return _drip(); });
    _due["drips"] = now + 600 + 2600 * _rand();
  }
  if (on(_profile, "howls") && due("howls")) {
    if (night > 0.5) _shot("howl", 1.0, [this] { return _howl(); });
    _due["howls"] = now + 35000 + 45000 * _rand();
  }
  if (on(_profile, "wind") && due("gusts")) {
    const std::string text = text_of(_profile, "wind");
    // An entry that is no text gives the kind "true", the plain gust. The kind is part of the
    // shot's name, so each keeps its own cached variants.
    const std::string kind = text.empty() ? "true" : text;
    _shot("gust:" + kind, 1.0, [this, kind] { return _gust(kind); });
    double next = 25000 + 45000 * _rand();
    if (kind == "desert" || kind == "ash") next = 15000 + 25000 * _rand();
    else if (kind == "snow" || kind == "howl") next = 12000 + 18000 * _rand();
    else if (kind == "sea") next = 14000 + 22000 * _rand();
    _due["gusts"] = now + next;
  }
}

void Ambience::thunder(double delay, double far) {
  const double f = std::isfinite(far) ? std::clamp(far, 0.0, 1.0) : 0.0;
  const double d = std::isfinite(delay) ? std::max(0.0, delay) : 0.0;
  // The distance is part of the cache name in steps of a third, so 0.4 and 0.6 share variants
  // while 0.2 has its own. Thunder depends on no profile, and the delay is in seconds.
  _shot("thunder:" + std::to_string(int(std::floor(f * 3))), 1.0, [this, f] { return _thunder(f); }, "Ambient", d);
}

// Lists recipes by name. The bed voices are written out a second time here, so a change in start()
// or _tick_rain() has to be repeated. The one-shots draw random values, so two calls give
// different tables.
std::vector<std::pair<std::string, SoundRecipe>> Ambience::recipe_table() {
  std::vector<std::pair<std::string, SoundRecipe>> out;
  auto bed = [&](const std::string& name, std::vector<Json> voices) {
    SoundRecipe r;
    for (auto& v : voices) r.push_back(Sfx::V(std::move(v)));
    out.emplace_back("bed " + name, std::move(r));
  };
  auto bp = [](double f, double q) { return filt("bandpass", f, q); };
  bed("brook", {_v_noise(Json::array({filt("highpass", 2400, 1.0), bp(3600, 1.4)}), 0.045, {{0.004, 0.05}})});
  bed("fountain", {_v_noise(Json::array({bp(2900, 1.1)}), 0.55, {{0.02, 0.45}}), _v_noise(Json::array({bp(700, 0.9)}), 0.18)});
  bed("fire", {_v_noise(Json::array({filt("lowpass", 420, 1.0)}), 0.7, {{0.006, 0.5}}), _v_noise(Json::array({bp(2400, 0.7)}), 0.08)});
  for (auto [layer, f] : {std::pair{"low", filt("lowpass", 260, 0.5)}, {"high", filt("lowpass", 1360, 0.5)}, {"hiss", filt("highpass", 2600, 1.0)}})
    bed(std::string("surf ") + layer, {_v_noise(Json::array({f}), 1.0)});
  bed("lava", {_v_noise(Json::array({filt("lowpass", 170, 1.0)}), 1.6, {}, 0.6), _v_noise(Json::array({bp(3200, 0.8)}), 0.05, {{0.01, 0.06}})});
  auto sine = [](double f, double gain) { return Json{{"t0", 0}, {"t1", DRONE_S}, {"src", "sine"}, {"freq", f}, {"gain", gain}}; };
  bed("drone", {sine(55, 0.6), sine(55.7, 0.5), sine(82.4, 0.25)});
  bed("rain", {_v_noise(Json::array({filt("highpass", 1400, 0.8), filt("lowpass", 7000, 0.7)}), 0.5, {{0.012, 0.25}}),
               _v_noise(Json::array({bp(420, 0.6)}), 0.12, {{0.03, 0.4}})});
  out.emplace_back("bird", _bird());
  out.emplace_back("cricket", _cricket());
  out.emplace_back("bubble", _bubble());
  out.emplace_back("drop", _drop());
  out.emplace_back("pop", _pop());
  out.emplace_back("blorp", _blorp());
  out.emplace_back("howl", _howl());
  for (const char* k : {"true", "desert", "snow", "sea"}) out.emplace_back(std::string("gust:") + k, _gust(k));
  out.emplace_back("gull", _gull());
  out.emplace_back("rumble", _rumble());
  out.emplace_back("frog", _frog());
  out.emplace_back("wail", _wail());
  out.emplace_back("bell", _bell());
  out.emplace_back("whisper", _whisper());
  out.emplace_back("drip", _drip());
  out.emplace_back("thunder", _thunder(0.5));
  out.emplace_back("rustle", _rustle(1));
  out.emplace_back("sand", _sand_step(1));
  out.emplace_back("snow", _snow_step(1));
  out.emplace_back("ice", _ice_step(1));
  out.emplace_back("scuff", _scuff(1));
  out.emplace_back("mud", _mud_step(1));
  return out;
}

// ---- one-shots ----

void Ambience::_shot(const std::string& kind, double volume, const std::function<SoundRecipe()>& make,
                     const std::string& bus, double delay) {
  constexpr std::size_t KEEP = 256;
  // The record of shots stays bounded: at 256 entries the older 128 go. It notes requests,
  // including those that end up silent.
  if (_shots.size() >= KEEP) _shots.erase(_shots.begin(), _shots.begin() + KEEP / 2);
  _shots.push_back(kind + " " + bus);
  auto& cached = _cache[kind];
  const bool pending = _pending[kind];
  // Once the variants are complete, or while another is being rendered, a random cached one plays
  // at once. make() runs only for a new variant, so a cached sound keeps the values it was
  // composed with.
  if (cached.size() >= VARIANTS || (pending && !cached.empty())) {
    _play(cached[engine::default_rng().index(cached.size())], volume, bus, delay);
    return;
  }
  // The very first variant is still being rendered, so there is nothing to play and this shot is
  // dropped.
  if (pending) return;
  // One render per kind at a time. Until VARIANTS exist, each shot that finds none pending renders
  // another and plays it when it arrives.
  _pending[kind] = true;
  SoundRecipe recipe = make();
  auto done = engine::WorkerPool::shared().submit(
      this, [recipe = std::move(recipe)] { return Sfx::to_wav(Sfx::render(recipe), std::nullopt, false); });
  engine::spawn(this, _await_shot(kind, volume, bus, delay, std::move(done)));
}

engine::Task<void> Ambience::_await_shot(std::string kind, double volume, std::string bus, double delay,
                                         engine::Future<std::shared_ptr<engine::PcmStream>> done) {
  std::shared_ptr<engine::PcmStream> stream = co_await done;
  // Cleared before the checks, so that a render without a result does not block the kind for good.
  _pending[kind] = false;
  if (_leaving || !stream) co_return;
  auto& list = _cache[kind];
  if (list.size() < VARIANTS) list.push_back(stream);
  // The delay starts counting here, after the render, so a first shot comes later than a cached
  // one.
  _play(stream, volume, bus, delay);
}

void Ambience::_play(std::shared_ptr<engine::PcmStream> stream, double volume, const std::string& bus, double delay) {
  if (delay > 0 && get_tree()) {
    // The call comes back with delay 0 and looks for a free player only then, so a waiting shot
    // occupies none.
    get_tree()->scheduler().after(this, delay, [this, stream, volume, bus] { _play(stream, volume, bus, 0); });
    return;
  }
  // Takes the first idle player; when all are busy the shot is dropped and nothing is cut off. The
  // bus is set each time because the players are shared by all kinds.
  for (engine::AudioPlayer* p : _shot_players) {
    if (p->playing()) continue;
    p->set_bus(bus);
    p->set_stream(stream);
    // The same doubling as for beds: volume 0.5 is 0 dB and 1 about +6 dB.
    p->set_volume_db(float(level_db(volume * 2)));
    p->play();
    return;
  }
}

SoundRecipe Ambience::_bird() {
  const double G = 0.05 + 0.07 * _rand(), p = (2 * _rand() - 1) * 0.75;
  SoundRecipe r;
  // One note gliding through three pitches. The voice runs 0.02 s past the end of its gain curve
  // so that the fade is not cut, and the attack is held to a quarter of the note so that short
  // ones still have a decay.
  auto note = [&](double t, double f0, double f1, double f2, double d, double peak = 1) {
    r.push_back(Sfx::V({{"t0", t}, {"t1", t + d + 0.02}, {"pan", p},
                        {"freq", Json::array({pt("set", f0, t), pt("exp", f1, t + 0.45 * d), pt("exp", f2, t + d)})},
                        {"gain", g(peak * G, std::min(0.015, d / 4), d, t)}}));
  };
  const double pick = _rand();
  // Half of the songs are two to five quick chirps, three in ten a single trill, and the rest two
  // falling notes.
  if (pick < 0.5) {
    const double f = 2800 + 1600 * _rand();
    double t = 0.02;
    const int n = 2 + _randi(4);
    for (int i = 0; i < n; ++i) {
      note(t, 0.85 * f, 1.3 * f, 0.95 * f, 0.07 + 0.04 * _rand());
      t += 0.1 + 0.06 * _rand();
    }
  } else if (pick < 0.8) {
    const double f = 3600 + 1400 * _rand(), d = 0.3 + 0.35 * _rand();
    // The second "set" point repeats the level to hold it until 0.06 s before the end, where the
    // fade begins.
    r.push_back(Sfx::V({{"t0", 0.02}, {"t1", 0.04 + d}, {"pan", p}, {"freq", f},
                        {"fm", Json::array({24 + 16 * _rand(), 300 + 300 * _rand()})},
                        {"gain", Json::array({pt("set", 0.0001, 0.02), pt("lin", 0.8 * G, 0.05),
                                              pt("set", 0.8 * G, 0.02 + d - 0.06), pt("exp", 0.0001, 0.02 + d)})}}));
  } else {
    const double f = 2400 + 600 * _rand();
    note(0.02, f, 0.92 * f, 0.72 * f, 0.26, 0.9);
    note(0.36, 0.95 * f, 0.86 * f, 0.66 * f, 0.3, 0.8);
  }
  return r;
}

SoundRecipe Ambience::_cricket() {
  const double gl = 0.025 + 0.02 * _rand(), p = (2 * _rand() - 1) * 0.8, f = 4200 + 600 * _rand();
  SoundRecipe r;
  const int n = 3 + _randi(3);
  for (int i = 0; i < n; ++i) {
    // Pulses of 0.06 s every 0.07 s leave a short gap between them.
    const double t = 0.02 + 0.07 * i;
    r.push_back(Sfx::V({{"t0", t}, {"t1", t + 0.06}, {"pan", p}, {"freq", f}, {"gain", g(gl, 0.008, 0.045, t)}}));
  }
  return r;
}

SoundRecipe Ambience::_bubble() {
  // The power pushes the pitches towards the low end: a draw of 0.5 gives about 1245 Hz instead of
  // 1620. The tone then rises, by a factor of at least 1.35.
  const double f = 520 + 2200 * std::pow(_rand(), 1.6), d = 0.018 + 0.05 * _rand();
  const double up = 1.35 + 0.9 * _rand(), peak = 0.05 + 0.1 * _rand();
  return {Sfx::V({{"t0", 0}, {"t1", d + 0.02}, {"freq", Json::array({pt("set", f, 0), pt("exp", f * up, d)})},
                  {"gain", g(peak, 0.004, d)}})};
}

SoundRecipe Ambience::_drop() {
  // Built like _bubble(), but starting higher and with a stronger peak.
  const double f = 1400 + 1800 * _rand(), d = 0.02 + 0.035 * _rand();
  const double up = 1.4 + 0.6 * _rand(), peak = 0.25 + 0.25 * _rand();
  return {Sfx::V({{"t0", 0}, {"t1", d + 0.02}, {"freq", Json::array({pt("set", f, 0), pt("exp", f * up, d)})},
                  {"gain", g(peak, 0.003, d)}})};
}

SoundRecipe Ambience::_pop() {
  // A noise burst of 8 to 28 ms through a narrow band; the 2 ms attack makes it a crack.
  const double d = 0.008 + 0.02 * _rand();
  const double f = 1500 + 3500 * _rand(), peak = 0.6 + 1.2 * _rand();
  return {Sfx::V(nz(0, d + 0.02, Json::array({filt("bandpass", f, 2)}), g(peak, 0.002, d)))};
}

SoundRecipe Ambience::_blorp() {
  const double f = 70 + 90 * _rand(), d = 0.12 + 0.12 * _rand();
  // A tone sinks from 1.6 f to f, and a noise burst sets in before it ends. With d = 0.2 the burst
  // starts at 0.16 s and has faded by 0.32 s.
  return {Sfx::V({{"t0", 0}, {"t1", d + 0.02}, {"freq", Json::array({pt("set", 1.6 * f, 0), pt("exp", f, d)})},
                  {"gain", g(0.9, 0.02, d)}}),
          Sfx::V(nz(0.8 * d, 0.2 * d + 0.2, Json::array({filt("bandpass", 1800, 1)}),
                    Json::array({pt("set", 0.0001, 0.8 * d), pt("lin", 0.25, 0.8 * d + 0.01), pt("exp", 0.0001, d + 0.12)})))};
}

SoundRecipe Ambience::_howl() {
  const double G = 0.035 + 0.03 * _rand(), p = (2 * _rand() - 1) * 0.8;
  const int voices = _rand() < 0.4 ? 2 : 1;
  SoundRecipe r;
  for (int v = 0; v < voices; ++v) {
    // In four of ten calls a second voice answers 0.6 to 1.4 s later, its pitch range shifted up
    // by 60 Hz. The repeated "set" points hold pitch and gain in the middle, so the fall starts
    // late.
    const double t = 0.05 + v * (0.6 + 0.8 * _rand());
    const double f = 380 + 120 * _rand() + 60 * v, d = 2.2 + 1.4 * _rand();
    r.push_back(Sfx::V({{"t0", t}, {"t1", t + d + 0.05}, {"src", "triangle"}, {"pan", p},
                        {"fm", Json::array({5 + 2 * _rand(), 6})},
                        {"filters", Json::array({filt("lowpass", 1400, 1)})},
                        {"freq", Json::array({pt("set", 0.7 * f, t), pt("exp", 1.45 * f, t + 0.3 * d),
                                              pt("set", 1.45 * f, t + 0.65 * d), pt("exp", 0.8 * f, t + d)})},
                        {"gain", Json::array({pt("set", 0.0001, t), pt("lin", G, t + 0.25 * d), pt("set", G, t + 0.7 * d),
                                              pt("exp", 0.0001, t + d)})}}));
  }
  return r;
}

SoundRecipe Ambience::_gust(const std::string& kind) {
  const bool dry = kind == "desert" || kind == "ash", snowy = kind == "snow" || kind == "howl";
  const double up = 1.8 + 1.6 * _rand(), down = 2.5 + 2.5 * _rand();
  const double P = (dry || snowy || kind == "sea" ? 0.22 : 0.16) + 0.1 * _rand();
  const double from = _rand() < 0.5 ? -0.7 : 0.7;
  // The gust crosses from one side to the other over its whole length. Its voices share this pan
  // and the gain curve, so they are heard as one movement.
  const Json pan = Json::array({pt("set", from, 0), pt("lin", -from, up + down)});
  const Json gain = Json::array({pt("set", 0.0001, 0), pt("exp", P, up), pt("exp", 0.0001, up + down)});
  const double len = up + down + 0.1;
  auto voice = [&](Json filters, Json gn) {
    return Sfx::V({{"t0", 0}, {"t1", len}, {"src", "noise"}, {"filters", std::move(filters)}, {"gain", std::move(gn)}, {"pan", pan}});
  };
  SoundRecipe r;
  r.push_back(voice(Json::array({filt("bandpass", Json::array({pt("set", 260 + 120 * _rand(), 0), pt("lin", 520 + 260 * _rand(), up),
                                                              pt("lin", 300, up + down)}), 0.7),
                                 filt("lowpass", 1400, 1)}),
                    gain));
  // Dry kinds add a faint high hiss in step with the gust.
  if (dry) r.push_back(voice(Json::array({filt("highpass", 3500, 1)}), scaled(gain, 0.22)));
  if (snowy) {
    const double f0 = kind == "howl" ? 260 + 120 * _rand() : 600 + 300 * _rand();
    // A very narrow band turns noise into a whistle that climbs and sinks with the gust. So narrow
    // a band lets little through, hence the gain above 1.
    r.push_back(voice(Json::array({filt("bandpass", Json::array({pt("set", f0, 0), pt("lin", f0 * (1.6 + 0.5 * _rand()), up),
                                                                pt("lin", 0.9 * f0, up + down)}), 14)}),
                      scaled(gain, 1.6)));
    r.push_back(voice(Json::array({filt("highpass", 5000, 1)}), scaled(gain, 0.12)));
  }
  return r;
}

SoundRecipe Ambience::_gull() {
  const double G = 0.04 + 0.05 * _rand(), p = (2 * _rand() - 1) * 0.8, f = 1500 + 500 * _rand();
  const int n = 1 + _randi(3);
  SoundRecipe r;
  for (int i = 0; i < n; ++i) {
    // The spacing is drawn per cry and multiplied by its number, so the rhythm is uneven.
    const double t = 0.03 + i * (0.32 + 0.12 * _rand()), d = 0.22 + 0.1 * _rand();
    r.push_back(Sfx::V({{"t0", t}, {"t1", t + d + 0.02}, {"src", "sawtooth"}, {"pan", p},
                        {"filters", Json::array({filt("bandpass", 2200, 2.5)})},
                        {"freq", Json::array({pt("set", 1.1 * f, t), pt("lin", 1.25 * f, t + 0.2 * d), pt("exp", 0.62 * f, t + d)})},
                        {"gain", g(G, 0.02, d, t)}}));
  }
  return r;
}

SoundRecipe Ambience::_rumble() {
  // Swells for 1.5 to 2.5 s and dies away over 3 to 5 s; only what lies below about 90 Hz comes
  // through.
  const double up = 1.5 + _rand(), down = 3 + 2 * _rand();
  return {Sfx::V({{"t0", 0}, {"t1", up + down + 0.1}, {"src", "noise"}, {"rate", 0.5}, {"pan", (2 * _rand() - 1) * 0.3},
                  {"filters", Json::array({filt("lowpass", 90, 1)})},
                  {"gain", Json::array({pt("set", 0.0001, 0), pt("exp", 0.7, up), pt("exp", 0.0001, up + down)})}})};
}

SoundRecipe Ambience::_frog() {
  const double p = (2 * _rand() - 1) * 0.85, f = 150 + 160 * _rand();
  const int n = 2 + _randi(2);
  SoundRecipe r;
  for (int i = 0; i < n; ++i) {
    // The croaks after the first start 12 percent higher, and all of them sink to the same pitch.
    const double t = 0.02 + 0.09 * i, f0 = i == 0 ? f : 1.12 * f;
    r.push_back(Sfx::V({{"t0", t}, {"t1", t + 0.08}, {"src", "square"}, {"pan", p},
                        {"filters", Json::array({filt("bandpass", 3 * f, 3)})},
                        {"freq", Json::array({pt("set", f0, t), pt("exp", 0.85 * f, t + 0.06)})},
                        {"gain", g(0.05, 0.008, 0.07, t)}}));
  }
  return r;
}

SoundRecipe Ambience::_wail() {
  const double G = 0.03 + 0.02 * _rand(), p = (2 * _rand() - 1) * 0.9, d = 3.5 + 2 * _rand();
  SoundRecipe r;
  // Two voices share volume, pan and length, but each draws its own pitch between 260 and 340, so
  // they rub against each other while rising by 30 percent and sinking to 75.
  for (double factor : {1.0, 1.007}) {
    const double f = 260 + 80 * _rand();
    r.push_back(Sfx::V({{"t0", 0.05}, {"t1", 0.1 + d}, {"pan", p}, {"fm", Json::array({4 + 2 * _rand(), 9})},
                        {"freq", Json::array({pt("set", f * factor, 0.05), pt("lin", 1.3 * f * factor, 0.05 + 0.4 * d),
                                              pt("lin", 0.75 * f * factor, 0.05 + d)})},
                        {"gain", Json::array({pt("set", 0.0001, 0.05), pt("lin", 0.8 * G, 0.05 + 0.35 * d), pt("exp", 0.0001, 0.05 + d)})}}));
  }
  return r;
}

SoundRecipe Ambience::_bell() {
  const double p = (2 * _rand() - 1) * 0.4;
  const int strokes = 1 + _randi(3);
  // Each row holds a frequency ratio, a level and a decay in seconds: 2.76 gives a partial at
  // about 298 Hz that fades in 4 s.
  const double partials[4][3] = {{1, 1, 6}, {2.76, 0.5, 4}, {5.4, 0.25, 2.5}, {0.5, 0.4, 7}};
  SoundRecipe r;
  for (int s = 0; s < strokes; ++s) {
    // Strokes come 3.2 s apart, so the long partials still ring under the next stroke.
    const double t = 0.05 + 3.2 * s;
    for (const auto& pr : partials)
      r.push_back(Sfx::V({{"t0", t}, {"t1", t + pr[2] + 0.05}, {"pan", p}, {"freq", 108 * pr[0]},
                          {"filters", Json::array({filt("lowpass", 1200, 1)})}, {"gain", g(pr[1] * 0.05, 0.01, pr[2], t)}}));
  }
  return r;
}

SoundRecipe Ambience::_whisper() {
  const double G = 0.05 + 0.04 * _rand(), p = (2 * _rand() - 1) * 0.95;
  const int n = 3 + _randi(5);
  double t = 0.05;
  SoundRecipe r;
  for (int i = 0; i < n; ++i) {
    const double d = 0.08 + 0.18 * _rand();
    r.push_back(Sfx::V(nz(t, d + 0.02,
                          Json::array({filt("bandpass", Json::array({pt("set", 1400 + 1600 * _rand(), t), pt("lin", 1200 + 2200 * _rand(), t + d)}), 4)}),
                          g(G, 0.3 * d, d, t), p)));
    // The start moves past the whole syllable plus at least 0.03 s, so the voices, which run 0.02
    // s over, do not overlap.
    t += d + 0.03 + 0.12 * _rand();
  }
  return r;
}

SoundRecipe Ambience::_drip() {
  // The tone rises to 2.1 times its pitch within 0.05 s, which makes the short plink.
  const double G = 0.05 + 0.05 * _rand(), f = 900 + 1100 * _rand();
  return {Sfx::V({{"t0", 0.02}, {"t1", 0.1}, {"pan", (2 * _rand() - 1) * 0.9}, {"echo", Json::array({0.13 + 0.1 * _rand(), 0.35})},
                  {"freq", Json::array({pt("set", f, 0.02), pt("exp", 2.1 * f, 0.07)})}, {"gain", g(G, 0.003, 0.06, 0.02)}})};
}

SoundRecipe Ambience::_thunder(double far) {
  // Distance makes thunder longer, softer, duller and slower to rise. At 0 it lasts 1.6 to 2.4 s
  // with peak 0.9 and a filter starting at 420; at 0.5 it lasts 2.7 to 3.5 s with peak 0.65 and
  // 295. The second voice is the crack, which weakens faster: its peak drops from 0.315 to about
  // 0.11.
  const double d = 1.6 + 2.2 * far + 0.8 * _rand(), P = 0.9 - 0.5 * far;
  return {Sfx::V({{"t0", 0}, {"t1", d + 0.2}, {"src", "noise"},
                  {"gain", Json::array({pt("set", 0.0001, 0), pt("exp", P, 0.05 + 0.3 * far), pt("exp", 0.0001, d)})},
                  {"filters", Json::array({filt("lowpass", Json::array({pt("set", 420 - 250 * far, 0), pt("lin", 90, d)}), 0.8)})}}),
          Sfx::V({{"t0", 0}, {"t1", 0.6}, {"src", "noise"},
                  {"gain", Json::array({pt("set", 0.0001, 0), pt("exp", 0.35 * P * (1 - far), 0.02), pt("exp", 0.0001, 0.5)})},
                  {"filters", Json::array({filt("bandpass", 1800, 0.9)})}})};
}

namespace {
// Maps a draw from 0 to 1 onto a pan from -0.1 to 0.1, so steps stay close to the middle.
double step_pan(double r) { return (r - 0.5) * 0.2; }
}  // namespace

SoundRecipe Ambience::_rustle(double k) {
  const double P = 0.22 * k * (0.8 + 0.4 * _rand());
  const double bpf = 2600 + 2400 * _rand();
  return {Sfx::V(nz(0, 0.22, Json::array({filt("highpass", 900, 1), filt("bandpass", bpf, 0.6)}),
                    Json::array({pt("set", 0.0001, 0), pt("lin", P, 0.02), pt("exp", 0.35 * P, 0.07), pt("lin", 0.6 * P, 0.09),
                                 pt("exp", 0.0001, 0.21)}),
                    step_pan(_rand())))};
}

SoundRecipe Ambience::_sand_step(double k) {
  SoundRecipe r;
  // Each row holds start, band centre and peak; the second, higher and softer grain follows 0.05 s
  // after the first.
  const double voices[2][3] = {{0, 650 + 250 * _rand(), 0.1}, {0.05, 1100 + 300 * _rand(), 0.05}};
  for (const auto& v : voices)
    r.push_back(Sfx::V(nz(v[0], 0.22, Json::array({filt("bandpass", v[1], 0.7), filt("lowpass", 1600, 1)}),
                          g(v[2] * k * (0.85 + 0.3 * _rand()), 0.035, 0.17, v[0]), step_pan(_rand()))));
  return r;
}

SoundRecipe Ambience::_snow_step(double k) {
  SoundRecipe r;
  // Rows as in _sand_step(), with three grains that rise in pitch and fade in strength, for a
  // crunch spread over the step.
  const double voices[3][3] = {{0, 480 + 180 * _rand(), 0.12}, {0.035, 820 + 250 * _rand(), 0.08}, {0.07, 1250 + 250 * _rand(), 0.035}};
  for (const auto& v : voices)
    r.push_back(Sfx::V(nz(v[0], 0.2, Json::array({filt("bandpass", v[1], 1.1), filt("lowpass", 1800, 1)}),
                          g(v[2] * k * (0.85 + 0.3 * _rand()), 0.03, 0.13, v[0]), step_pan(_rand()))));
  return r;
}

SoundRecipe Ambience::_ice_step(double k) {
  // A single quiet tick: its peak is 0.045 before scaling, against 0.16 for _scuff().
  const double f = 1500 + 300 * _rand();
  return {Sfx::V(nz(0, 0.09, Json::array({filt("bandpass", f, 1.4), filt("lowpass", 2400, 1)}),
                    g(0.045 * k * (0.85 + 0.3 * _rand()), 0.008, 0.07), step_pan(_rand())))};
}

SoundRecipe Ambience::_scuff(double k) {
  const double f = 900 + 500 * _rand();
  return {Sfx::V(nz(0, 0.12, Json::array({filt("lowpass", f, 1)}), g(0.16 * k * (0.8 + 0.4 * _rand()), 0.012, 0.11),
                    step_pan(_rand())))};
}

SoundRecipe Ambience::_mud_step(double k) {
  // The filter slides from f down to 220 within 0.12 s, and its strong resonance makes that slide
  // heard as a squelch.
  const double f = 700 + 200 * _rand();
  return {Sfx::V(nz(0, 0.18, Json::array({filt("lowpass", Json::array({pt("set", f, 0), pt("exp", 220, 0.12)}), 6)}),
                    g(0.2 * k * (0.8 + 0.4 * _rand()), 0.02, 0.16), step_pan(_rand())))};
}

}  // namespace nadrel
