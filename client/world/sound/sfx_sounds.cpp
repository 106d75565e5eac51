// The effect player: `play` and the recipes of the named game sounds.
#include "client/settings.h"
#include "client/ui/style.h"
#include "client/world/sound/sfx.h"
#include "client/world/world_screen.h"
#include "engine/audio/audio_player.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Json;

namespace {

// Draws from the engine's shared generator. Recipes call it while `play` builds them, so a drawn
// number is frozen into that one cached variant and is not drawn again when the variant is
// replayed.
double rnd() { return engine::default_rng().randf(); }

// Reads a loose flag: a missing field, null, false, 0 and "" count as off. Any list or object
// counts as on, even an empty one, and so does the string "0".
bool truthy(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get<std::string>().empty();
  return true;
}

// The result points into `o`, so it may be used only while `o` lives and is unchanged. It is null
// when `o` is not an object or lacks the key.
const Json* field(const Json& o, const char* k) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

// A plain substring search with no word boundaries: "staff" is found in "oakstaff" too.
bool has_word(const std::string& s, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return s.find(w) != std::string::npos; });
}

}  // namespace

// The keys are the `kind` strings given to `play`, not the method names. "teleport", "gather" and
// "lvl" have no entry and so get 40.
int Sfx::gap_ms(const std::string& kind) {
  static const std::map<std::string, int, std::less<>> GAP = {
      {"swing", 45}, {"impact", 35}, {"cast", 60},   {"hurt", 90},   {"heal", 120},
      {"death", 60}, {"boom", 150},  {"door", 600},  {"zap", 140},   {"coins", 250},
      {"pickup", 250}, {"heartbeat", 300}, {"champ", 400}, {"ui", 40}, {"quest", 300}};
  auto it = GAP.find(kind);
  return it == GAP.end() ? 40 : it->second;
}

// Step 0 and no pan make different keys: "heal|0" and "heal|-" hold separate variants, because one
// is rendered with a pan value and the other without.
std::string Sfx::cache_key(const std::string& key, std::optional<int> pan_step) {
  return key + "|" + (pan_step ? std::to_string(*pan_step) : std::string("-"));
}

// An offset of 130 gives 0.26, which is 1.3 steps and rounds to 1. An offset of 30 gives 0.06,
// past the dead zone but only 0.3 of a step, so the result is step 0 rather than none. From 400
// outward the step stays at 4. Few steps keep the cache small, since each one is rendered
// separately.
std::optional<int> Sfx::pan_step(double dx) {
  if (!std::isfinite(dx)) return std::nullopt;
  const double p = std::clamp(dx / 500.0, -0.8, 0.8);
  if (std::abs(p) <= 0.02) return std::nullopt;
  return int(std::round(p / PAN_STEP));  // half away from zero
}

namespace {
// The effect player that entered the tree last, held weakly so it never dangles.
engine::Weak<Sfx>& live() {
  static engine::Weak<Sfx> w;
  return w;
}
}  // namespace

Sfx* Sfx::inst() { return live().get(); }

Sfx::Sfx() : engine::Node("Sfx") {}

Sfx::~Sfx() = default;

// May run again after the node has left the tree: the players are made only once, as children, and
// `_leaving` is cleared so that finished renders may sound again.
void Sfx::_enter_tree() {
  live() = engine::Weak<Sfx>(this);
  _leaving = false;
  if (_players.empty()) {
    for (int i = 0; i < PLAYERS; ++i) _players.push_back(make_child<engine::AudioPlayer>("SfxPlayer"));
  }
  // Looks the player up at each click instead of capturing `this`, so the hook holds no pointer
  // that could outlive the node.
  Style::set_click_sound([] {
    if (Sfx* s = Sfx::inst()) s->ui_click();
  });
}

void Sfx::_exit_tree() {
  // Renders still out read only what they were given; wait for them, and play nothing they bring.
  _leaving = true;
  engine::WorkerPool::shared().wait_for(this);
  // Only the current holder clears the slot and the click hook. If another Sfx entered before this
  // one left, both already belong to it and must stay.
  if (live().get() == this) {
    live() = engine::Weak<Sfx>();
    Style::set_click_sound(nullptr);
  }
}

// Tree time in ms, or 0 outside a tree. `play` compares these values with the ones in `_last`, so
// both must come from this clock.
double Sfx::_now_ms() const {
  const engine::SceneTree* t = get_tree();
  return t ? t->time_s() * 1000.0 : 0.0;
}

// At 256 entries the oldest 128 go in one move, so most calls only append. After that the list
// swings between 129 and 256 entries.
void Sfx::_note(std::string what) {
  constexpr std::size_t KEEP = 256;
  if (_played.size() >= KEEP) _played.erase(_played.begin(), _played.begin() + KEEP / 2);
  _played.push_back(std::move(what));
}

// Trimmed in the same way as `_note`. One request can leave two entries, as when "cached <key>" is
// followed by "busy".
void Sfx::_decide(std::string what) {
  constexpr std::size_t KEEP = 256;
  if (_decisions.size() >= KEEP) _decisions.erase(_decisions.begin(), _decisions.begin() + KEEP / 2);
  _decisions.push_back(std::move(what));
}

std::size_t Sfx::variants(const std::string& key) const {
  auto it = _cache.find(key);
  return it == _cache.end() ? 0 : it->second.size();
}

// The tests run in a fixed order: mute, distance, gap, then cache. A request dropped as muted or
// far returns before `_last` is written, so a distant sound does not hold back a near one of the
// same kind. Once past the gap test a request uses up the gap, even if it ends up silent because a
// render is pending or no player is free.
void Sfx::play(const std::string& kind, const std::string& key, double vol, std::optional<engine::Vec2> at,
               const std::function<SoundRecipe()>& make) {
  Settings* settings = Settings::inst();
  // Without a Settings instance the master volume is 0, so everything is dropped as muted.
  const double master = settings && !settings->get_bool("mute_all") ? settings->volume("sfx") : 0.0;
  if (master <= 0) {
    _decide("drop muted");
    return;
  }
  double dist = 1.0;
  std::optional<int> pan;
  std::optional<engine::Vec2> hero;
  // A set `listener` wins even when it returns nothing. With no hero known, or no `at`, the sound
  // plays at full level, unpanned and with the normal gap.
  if (listener) {
    hero = listener();
  } else if (auto* world = dynamic_cast<WorldScreen*>(get_parent()); world && world->me) {
    hero = engine::Vec2{float(world->me->x), float(world->me->y)};
  }
  if (at && hero) {
    const double dx = double(at->x) - hero->x, dy = double(at->y) - hero->y;
    const double d = std::hypot(dx, dy);
    // Written as a negated test so that a distance that is not a number is dropped too; `d >
    // SFX_FAR` would let it through.
    if (!(d <= SFX_FAR)) {
      _decide("drop far");
      return;
    }
    // Falls in a straight line from 1 at 220 to 0 at 900. At 560 it is 1 - 340 / 680 = 0.5, and as
    // the gain uses its square, the sound plays at a quarter.
    dist = d <= SFX_NEAR ? 1.0 : 1.0 - (d - SFX_NEAR) / (SFX_FAR - SFX_NEAR);
    pan = pan_step(dx);
  }
  const double now = _now_ms();
  auto last = _last.find(kind);
  // A kind not yet played counts as played at time 0, so its first play must also wait until the
  // clock has reached its gap.
  const double since = now - (last == _last.end() ? 0.0 : last->second);
  // Beyond SFX_NEAR the gap doubles, so distant fights take up fewer players: a swing needs 45 ms
  // near the hero and 90 ms farther off.
  if (since < gap_ms(kind) * (dist < 1.0 ? 2.0 : 1.0)) {
    _decide("drop gap");
    return;
  }
  _last[kind] = now;
  const double gain = vol * dist * dist * master;
  const std::string ck = cache_key(key, pan);
  // The reference stays good while other keys are added, since a std::map does not move its
  // entries.
  auto& cached = _cache[ck];
  // Only a full set is replayed at random. Until then a request renders a further variant, unless
  // one is already on its way, and sounds when that comes back, even if older variants are at
  // hand.
  if (cached.size() >= VARIANTS) {
    _decide("cached " + ck);
    _start(cached[engine::default_rng().index(cached.size())], gain);
    return;
  }
  // One render at a time per cache key. Meanwhile a request makes do with a finished variant, or
  // stays silent if there is none yet.
  if (_pending[ck]) {
    _decide("pending " + ck);
    if (!cached.empty()) _start(cached[engine::default_rng().index(cached.size())], gain);
    return;
  }
  _pending[ck] = true;
  _decide("render " + ck);
  // The recipe is built here, before the job is handed over, so `rnd` and `on_recipe` are not
  // called on a worker. `on_recipe` must come before the recipe is moved into the job.
  SoundRecipe recipe = make();
  if (on_recipe) on_recipe(ck, recipe);
  std::optional<double> pan_value;
  if (pan) pan_value = *pan * PAN_STEP;
  // The job owns its recipe and pan value and touches no member of the node. Passing `this` ties
  // the job to the node, which is what `_exit_tree` waits on.
  auto done = engine::WorkerPool::shared().submit(this, [recipe = std::move(recipe), pan_value] {
    return Sfx::to_wav(Sfx::render(recipe), pan_value, false);
  });
  // The gain is fixed at the time of the request, so a late render sounds at the level the hero's
  // place gave then.
  engine::spawn(this, _await_render(ck, std::move(done), gain));
}

engine::Task<void> Sfx::_await_render(std::string key, engine::Future<std::shared_ptr<engine::PcmStream>> done,
                                      double gain) {
  std::shared_ptr<engine::PcmStream> stream = co_await done;
  // Cleared before the early return, so a render that brought nothing, or came back while leaving,
  // does not block its key for good.
  _pending[key] = false;
  if (_leaving || !stream) co_return;
  auto& list = _cache[key];
  if (list.size() < VARIANTS) list.push_back(stream);
  _start(stream, gain);
}

// Takes the first idle player. With all 16 playing the new sound is dropped and none of the
// running ones is cut off.
void Sfx::_start(const std::shared_ptr<engine::PcmStream>& stream, double gain) {
  for (engine::AudioPlayer* p : _players) {
    if (p->playing()) continue;
    p->set_stream(stream);
    // The factor 2 makes up for the halving in `to_wav`: a gain of 0.5 gives 0 dB. The floor of
    // 0.0001 stops at -80 dB, as the logarithm of 0 is not finite.
    p->set_volume_db(float(20.0 * std::log10(std::max(0.0001, gain * 2.0))));
    p->play();
    return;
  }
  _decide("busy");
}

// ---- the named sounds ----

void Sfx::swing(const std::string& kind, const std::string& weapon, std::optional<engine::Vec2> pos) {
  // The weapon is tested for "bow" first, so a bow stays a bow when `kind` is "ranged"; any other
  // ranged swing sounds as magic. The key holds the class and not the weapon, so all blades share
  // their variants.
  std::string cls = "blade";
  if (weapon.find("bow") != std::string::npos)
    cls = "bow";
  else if (has_word(weapon, {"staff", "wand", "scepter"}) || kind == "ranged")
    cls = "magic";
  _note("swing " + kind + (weapon.empty() ? "" : " " + weapon));
  play("swing", "swing:" + cls, 0.5, pos, [cls] {
    if (cls == "bow")
      return SoundRecipe{T(0, "triangle", 220, 140, 0.18, 0.5), T(0, "sine", 440, 300, 0.1, 0.2),
                         N(0.02, "bandpass", 4200, 2600, 1.2, 0.16, 0.18)};
    if (cls == "magic")
      return SoundRecipe{T(0, "sawtooth", 300, 1200, 0.12, 0.18), T(0, "sine", 900, 1800, 0.14, 0.25),
                         N(0, "highpass", 3000, 3000, 0.7, 0.1, 0.12)};
    return SoundRecipe{N(0, "bandpass", 3600, 650, 0.9, 0.17, 0.55, 0.03),
                       N(0.02, "bandpass", 1800, 400, 1.2, 0.13, 0.25, 0.02)};
  });
}

// A critical hit has its own key because its recipe differs: a higher thump and two extra short
// layers. Both share the gap of "impact", so one can hold back the other.
void Sfx::impact(bool crit, std::optional<engine::Vec2> pos) {
  _note(crit ? "impact crit" : "impact");
  play("impact", crit ? "impact:1" : "impact:0", crit ? 0.6 : 0.45, pos, [crit] {
    SoundRecipe r{T(0, "sine", crit ? 170 : 140, 55, 0.14, 0.9), N(0, "lowpass", 1800, 600, 0.8, 0.07, 0.5, 0.002)};
    if (crit) {
      r.push_back(N(0, "highpass", 4000, 4000, 0.7, 0.05, 0.35, 0.002));
      r.push_back(T(0, "square", 1200, 900, 0.06, 0.08));
    }
    return r;
  });
}

void Sfx::hurt(std::optional<engine::Vec2> pos) {
  _note("hurt");
  play("hurt", "hurt", 0.55, pos, [] {
    return SoundRecipe{T(0, "sine", 110, 50, 0.2, 0.9), N(0, "lowpass", 700, 250, 0.7, 0.12, 0.5, 0.003)};
  });
}

void Sfx::death(std::optional<engine::Vec2> pos) {
  _note("death");
  play("death", "death", 0.4, pos, [] {
    return SoundRecipe{N(0, "lowpass", 1400, 200, 0.6, 0.45, 0.5, 0.02), T(0, "sine", 160, 60, 0.35, 0.4)};
  });
}

void Sfx::heal(std::optional<engine::Vec2> pos) {
  _note("heal");
  play("heal", "heal", 0.35, pos, [] {
    return SoundRecipe{T(0, "sine", 784, 784, 0.4, 0.35, 0.01), T(0.07, "sine", 988, 988, 0.4, 0.35, 0.01),
                       T(0.14, "sine", 1175, 1175, 0.4, 0.35, 0.01)};
  });
}

void Sfx::boom(std::optional<engine::Vec2> pos, bool big) {
  _note(big ? "boom big" : "boom");
  play("boom", big ? "boom:1" : "boom:0", big ? 0.9 : 0.6, pos, [big] {
    return SoundRecipe{T(0, "sine", 90, 30, big ? 0.9 : 0.55, 1),
                       N(0, "lowpass", 900, 120, 0.6, big ? 0.8 : 0.5, 0.8, 0.005)};
  });
}

void Sfx::door(const std::string& kind) {
  _note("door " + kind);
  // Any word other than "open" sounds as a closing door, though it is cached under its own key.
  const bool open = kind == "open";
  play("door", "door:" + kind, 0.55, std::nullopt, [open] {
    // Drawn once, because the creak's length also places the thud: with d = 0.45 it falls at 0.36
    // s for an opening door and at about 0.43 s for a closing one.
    const double d = 0.38 + rnd() * 0.15;
    const double carrier = 55 + rnd() * 25, wobble = 22 + rnd() * 14;
    SoundRecipe r{Json::array({"door", 0, carrier, wobble, open ? 900 : 1500, open ? 1500 : 950, d})};
    const double t = d * (open ? 0.8 : 0.95);
    r.push_back(T(t, "sine", open ? 110 : 130, 55, open ? 0.16 : 0.22, open ? 0.5 : 0.9, 0.004));
    r.push_back(N(t, "lowpass", 1600, 400, 0.7, 0.08, open ? 0.25 : 0.45, 0.002));
    return r;
  });
}

void Sfx::zap(std::optional<engine::Vec2> pos) {
  _note("zap");
  play("zap", "zap", 0.22, pos, [] {
    SoundRecipe r{N(0, "highpass", 3500, 2200, 0.8, 0.09, 0.5, 0.001),
                  T(0, "square", 900 + rnd() * 500, 160, 0.07, 0.12, 0.001)};
    // The chance is taken when a variant is built, so a cached variant either has the crackle at
    // each replay or never has it.
    if (rnd() < 0.4) r.push_back(N(0.05, "bandpass", 2600, 1200, 1.5, 0.12, 0.3, 0.001));
    return r;
  });
}

void Sfx::teleport(const std::string& kind) {
  _note("teleport " + kind);
  const bool out = kind == "out";
  play("teleport", out ? "teleport:out" : "teleport:in", 0.55, std::nullopt, [out] {
    if (out)
      return SoundRecipe{T(0, "sine", 220, 1400, 0.55, 0.32, 0.03), T(0.05, "triangle", 330, 2100, 0.5, 0.12, 0.03),
                         N(0.1, "bandpass", 600, 5200, 1.2, 0.6, 0.35, 0.2)};
    return SoundRecipe{N(0, "bandpass", 5200, 900, 1.4, 0.32, 0.3, 0.02), T(0, "sine", 1800, 600, 0.3, 0.12, 0.01),
                       T(0.15, "sine", 120, 50, 0.4, 0.45, 0.004), T(0.17, "sine", 1318, 1318, 1.1, 0.12, 0.004),
                       T(0.17, "sine", 1976, 1976, 0.9, 0.06, 0.004)};
  });
}

void Sfx::gather(const std::string& kind, std::optional<engine::Vec2> pos) {
  _note("gather " + kind);
  // Unknown kinds fall back to "herb", for the key as well as the recipe, so they add no cache
  // entries. `_note` still logs the word as given.
  const std::string k = kind == "ore" || kind == "tree" ? kind : "herb";
  play("gather", "gather:" + k, 0.4, pos, [k] {
    if (k == "ore")
      return SoundRecipe{T(0, "square", 1900 + rnd() * 400, 1300, 0.07, 0.35, 0.001),
                         T(0, "triangle", 3100, 2500, 0.12, 0.18, 0.001),
                         N(0, "bandpass", 2500, 1800, 2, 0.08, 0.4, 0.001)};
    if (k == "tree")
      return SoundRecipe{T(0, "sine", 180 + rnd() * 40, 90, 0.12, 0.8, 0.002),
                         N(0, "bandpass", 900, 500, 1.5, 0.1, 0.6, 0.002)};
    return SoundRecipe{N(0, "highpass", 3000, 5000, 0.7, 0.22, 0.35, 0.03)};
  });
}

void Sfx::pickup() {
  _note("pickup");
  play("pickup", "pickup", 0.35, std::nullopt, [] {
    return SoundRecipe{T(0, "triangle", 660, 660, 0.18, 0.3), T(0.06, "triangle", 990, 990, 0.18, 0.3)};
  });
}

// Danger is cut to steps so that at most four keys exist. 0.7 gives floor(2.1) = 2, a volume of
// about 0.52 and g = 0.9; step 3 is reached only at a danger of 1. A value that is not finite
// counts as 0.
void Sfx::heartbeat(double danger) {
  const double dn = std::isfinite(danger) ? std::clamp(danger, 0.0, 1.0) : 0.0;
  const int step = int(std::floor(dn * 3));
  _note("heartbeat " + std::to_string(step));
  play("heartbeat", "heartbeat:" + std::to_string(step), 0.35 + 0.25 * step / 3.0, std::nullopt, [step] {
    const double g = 0.7 + 0.1 * step;
    return SoundRecipe{T(0, "sine", 62, 38, 0.16, g, 0.004), N(0, "lowpass", 260, 90, 0.8, 0.09, 0.35 * g, 0.002),
                       T(0.19, "sine", 56, 34, 0.2, 0.85 * g, 0.004),
                       N(0.19, "lowpass", 220, 80, 0.8, 0.1, 0.3 * g, 0.002)};
  });
}

void Sfx::coins() {
  _note("coins");
  play("coins", "coins", 0.3, std::nullopt, [] {
    return SoundRecipe{T(0, "triangle", 2200, 2000, 0.09, 0.35, 0.001), T(0.05, "triangle", 2700, 2500, 0.11, 0.3, 0.001),
                       T(0.05, "sine", 4400, 4200, 0.08, 0.1, 0.001), N(0, "highpass", 5000, 6000, 0.9, 0.04, 0.2, 0.001)};
  });
}

// The three notes start 0.08 s apart over the thump and outlast it: the thump ends at 0.5 s, the
// last note at 0.94 s.
void Sfx::champion_down(std::optional<engine::Vec2> pos) {
  _note("champion_down");
  play("champ", "champ", 0.75, pos, [] {
    return SoundRecipe{T(0, "sine", 120, 42, 0.5, 1.0, 0.004), N(0, "lowpass", 1200, 150, 0.6, 0.45, 0.6),
                       T(0.08, "triangle", 392, 392, 0.45, 0.22, 0.01), T(0.16, "triangle", 523, 523, 0.5, 0.22, 0.01),
                       T(0.24, "triangle", 784, 784, 0.7, 0.2, 0.01)};
  });
}

void Sfx::quest(const std::string& kind) {
  _note("quest " + kind);
  const bool accept = kind == "accept";
  play("quest", accept ? "quest:accept" : "quest:complete", 0.4, std::nullopt, [accept] {
    const std::vector<double> notes = accept ? std::vector<double>{659, 880} : std::vector<double>{659, 784, 988, 1319};
    SoundRecipe r;
    // Each note starts 0.11 s after the one before and overlaps it, with a quiet sine an octave
    // above. The four notes of a completed quest end at 0.33 + 0.45 = 0.78 s.
    for (std::size_t i = 0; i < notes.size(); ++i) {
      r.push_back(T(double(i) * 0.11, "triangle", notes[i], notes[i], 0.45, 0.32, 0.01));
      r.push_back(T(double(i) * 0.11, "sine", 2 * notes[i], 2 * notes[i], 0.3, 0.08, 0.01));
    }
    return r;
  });
}

void Sfx::ui_click() {
  _note("ui_click");
  play("ui", "ui", 0.22, std::nullopt, [] {
    return SoundRecipe{N(0, "bandpass", 2400, 1400, 1.4, 0.035, 0.5, 0.001), T(0, "sine", 1100, 700, 0.04, 0.2, 0.001)};
  });
}

// Four overlapping notes 0.1 s apart, each doubled an octave higher; the last ends at 0.8 s.
void Sfx::level_up() {
  _note("level_up");
  play("lvl", "lvl", 0.45, std::nullopt, [] {
    const double notes[] = {523, 659, 784, 1047};
    SoundRecipe r;
    for (int i = 0; i < 4; ++i) {
      r.push_back(T(i * 0.1, "triangle", notes[i], notes[i], 0.5, 0.4, 0.01));
      r.push_back(T(i * 0.1, "sine", 2 * notes[i], 2 * notes[i], 0.35, 0.12, 0.01));
    }
    return r;
  });
}

void Sfx::cast(const Json& spec_in, const std::string& effect, std::optional<engine::Vec2> pos) {
  // A copy, so the pointers from `field` stay good for the whole method; anything that is not an
  // object is read as an empty spec.
  const Json spec = spec_in.is_object() ? spec_in : Json::object();
  double size = 1;
  if (const Json* b = field(spec, "big"); b && b->is_number()) size = b->get<double>();
  if (!std::isfinite(size)) size = 1;
  std::string el;
  if (const Json* e = field(spec, "el"); e && e->is_string()) el = e->get<std::string>();
  // With no element named, an effect whose name starts with "heal" sounds as a heal and the rest
  // as arcane.
  if (el.empty()) el = effect.rfind("heal", 0) == 0 ? "heal" : "arcane";
  const bool aoe = truthy(field(spec, "aoe")), melee = truthy(field(spec, "melee")), buff = truthy(field(spec, "buff"));
  _note("cast " + effect);
  char size_text[32];
  std::snprintf(size_text, sizeof size_text, "%g", size);
  // Everything the recipe depends on, apart from its random draws, must be in the key, or casts
  // that differ would share variants. A fire area spell of size 2 gives "cast:fire:2:100". A new
  // input to the recipe needs a place here too.
  const std::string key = "cast:" + el + ":" + size_text + ":" + (aoe ? "1" : "0") + (melee ? "1" : "0") + (buff ? "1" : "0");
  play("cast", key, 0.35 + 0.12 * size, pos, [el, size, aoe, melee, buff] {
    // Stretches durations more gently than the size grows: size 2 gives 1.35, size 3 gives 1.7.
    // Layers without L keep their length at any size.
    const double L = 1 + 0.35 * (size - 1);
    SoundRecipe r;
    if (el == "fire") {
      r.push_back(N(0, "lowpass", 500, 3200, 0.8, 0.4 * L, 0.7, 0.08));
      // Six crackles per unit of size, scattered over the first 0.35 × L seconds: size 1.5 gives
      // 9. The loop ends at 64.
      for (int i = 0; i < int(std::floor(6 * size)) && i < 64; ++i)
        r.push_back(N(rnd() * 0.35 * L, "bandpass", 2500 + rnd() * 2500, 1800, 3, 0.03, 0.4, 0.002));
      if (size >= 2) r.push_back(T(0.15, "sine", 120, 40, 0.5 * L, 0.7));
    } else if (el == "storm") {
      r.push_back(N(0, "highpass", 2500, 2500, 0.7, 0.08, 0.9, 0.002));
      r.push_back(T(0, "sawtooth", 1800, 200, 0.12, 0.2));
      r.push_back(N(0.05, "lowpass", 600, 80, 0.8, 0.9 * L, 0.7, 0.04));
    } else if (el == "ice") {
      for (int i = 0; i < int(std::floor(4 + 2 * size)) && i < 64; ++i) {
        // Kept in a variable because both ends of the tone use it: each chime rises by 2 percent
        // from its own random pitch.
        const double f = 2200 + rnd() * 3200;
        r.push_back(T(i * 0.045, "sine", f, 1.02 * f, 0.35 * L, 0.18, 0.003));
      }
      r.push_back(N(0, "highpass", 5000, 3000, 0.7, 0.4 * L, 0.25, 0.05));
    } else if (el == "shadow" || el == "void") {
      r.push_back(Json::array({"warble", 0, 70, el == "void" ? 140 : 110, 0.6 * L}));
      r.push_back(T(0, "sine", 300, 90, 0.5 * L, 0.3, 0.1));
      r.push_back(N(0, "bandpass", 300, 900, 2, 0.5 * L, 0.25, 0.2));
    } else if (el == "holy") {
      const double f[] = {660, 830, 990, 1320};
      for (int i = 0; i < 4; ++i) r.push_back(T(i * 0.02, "sine", f[i], f[i], 0.9 * L, 0.22));
      r.push_back(N(0, "highpass", 6000, 6000, 0.7, 0.5 * L, 0.12, 0.1));
    } else if (el == "heal") {
      const double f[] = {523, 659, 784, 1047};
      for (int i = 0; i < 4; ++i) r.push_back(T(i * 0.08, "sine", f[i], f[i], 0.5 * L, 0.3, 0.01));
    } else if (el == "poison") {
      r.push_back(N(0, "bandpass", 1400, 900, 1.5, 0.4, 0.4, 0.05));
      for (int i = 0; i < 7; ++i) {
        const double at = rnd() * 0.35, f = 300 + rnd() * 600;
        r.push_back(T(at, "sine", f, 1.8 * f, 0.05, 0.25, 0.003));
      }
    } else if (el == "steel") {
      r.push_back(N(0, "bandpass", 3800, 700, 0.9, 0.18, 0.6, 0.02));
      r.push_back(T(0.06, "sine", 2400 + rnd() * 600, 2350, 0.3, 0.15, 0.002));
    } else if (el == "rage") {
      r.push_back(T(0, "sawtooth", 95, 140, 0.35 * L, 0.3, 0.04));
      r.push_back(N(0, "bandpass", 500, 1600, 1.2, 0.3 * L, 0.5, 0.05));
      if (melee) r.push_back(N(0.08, "bandpass", 3600, 600, 0.9, 0.18, 0.5, 0.02));
    } else if (el == "earth") {
      r.push_back(T(0.05, "sine", 80, 28, 0.7 * L, 1));
      r.push_back(N(0.05, "lowpass", 700, 90, 0.6, 0.6 * L, 0.8, 0.005));
    } else if (el == "wind") {
      r.push_back(N(0, "bandpass", 600, 2400, 1, 0.5 * L, 0.6, 0.12));
      r.push_back(N(0.15, "bandpass", 2400, 600, 1, 0.4 * L, 0.4, 0.05));
    } else if (el == "gold") {
      r.push_back(T(0, "triangle", 220, 140, 0.18, 0.5));
      // An area spell has six chimes whatever its size; otherwise there is one per whole unit, so
      // size 2.7 gives 2 and a size below 1 gives none.
      const int chimes = aoe ? 6 : std::clamp(int(std::floor(size)), 0, 64);
      for (int i = 0; i < chimes; ++i) r.push_back(N(0.03 + i * 0.06, "bandpass", 4500, 2600, 2, 0.18, 0.25));
    } else {
      // Reached by "arcane" and by every element without a branch above; such an element is still
      // cached under its own name.
      r.push_back(T(0, "sine", 600, 1800, 0.25 * L, 0.35));
      r.push_back(T(0, "triangle", 1200, 2600, 0.2 * L, 0.15));
      for (int i = 0; i < 4; ++i) {
        const double f = 2500 + rnd() * 2500;
        r.push_back(T(0.05 + i * 0.04, "sine", f, f, 0.12, 0.12, 0.002));
      }
    }
    // Added on top of whichever element was chosen, with fixed lengths that do not follow the
    // size.
    if (buff) {
      r.push_back(T(0, "sine", 400, 900, 0.5, 0.2, 0.05));
      r.push_back(N(0, "highpass", 3000, 7000, 0.7, 0.5, 0.12, 0.2));
    }
    return r;
  });
}

}  // namespace nadrel
