#pragma once
// Ambience plays the soundscape of a map from its profile (the world tables' "AMBIENCE" row for
// the map's area): looping beds of brooks, a fountain, fires, surf, lava and a drone, mixed by
// the hero's distance to their sources (five scans a second, smoothed every frame); one-shots on
// their own random schedules (birds and crickets, bubbles, drops, pops, blorps, gulls, frogs,
// rumbles, wails, a bell, whispers, drips, howls, wind gusts); footsteps that follow the terrain
// under the hero; a rain bed that follows the weather; and thunder on request. Everything is
// synthesised: beds render once per map into seamless loops, one-shots keep up to VARIANTS
// rendered variants per kind. Rendering runs on the worker pool; all state is the main thread's.
//
// Buses: "Ambient" (to the master) carries the ambient volume; on desktop every bed has its own
// "Amb_<bed>" bus with a panner carrying its distance level and side. Lite mode (phones and
// NADREL_MOBILE) uses no bed buses and no panning, and restarts its bed players as they finish.
//
// The weather layer hands its state over with set_rain every frame and asks for thunder after a
// lightning strike; without a weather layer there is no rain.
//
// Lifetime: one for the world screen's life, its direct child; start builds a map's beds, stop
// frees them. Main thread only.
#include "client/world/sound/sfx.h"
#include "engine/core/future.h"
#include "engine/core/node.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioPlayer;
class PcmStream;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;
enum class TerrainKind : uint8_t;

class Ambience : public engine::Node {
 public:
  static constexpr double BROOK_NEAR = 70, BROOK_FAR = 520;
  static constexpr double FOUNTAIN_NEAR = 60, FOUNTAIN_FAR = 330, FOUNTAIN_VOL = 0.13;
  static constexpr double FIRE_NEAR = 70, FIRE_FAR = 420, FIRE_VOL = 0.3;
  static constexpr double SURF_NEAR = 90, SURF_FAR = 900, SURF_VOL = 0.5;
  static constexpr double LAVA_NEAR = 60, LAVA_FAR = 480, LAVA_VOL = 0.4;
  static constexpr int T = 32;
  static constexpr double LOOP_S = 8.0;
  static constexpr double BED_S = 8.5;
  static constexpr double DRONE_S = 10.0;
  static constexpr int FADE_SAMPLES = 11025;
  static constexpr double SCAN_S = 0.2;
  static constexpr std::size_t VARIANTS = 6;
  static constexpr int SHOT_PLAYERS = 20;

  // Lite mode, fixed for the run (tests may set it before making the node).
  static bool lite();
  static void set_lite(std::optional<bool> lite);

  Ambience();

  void start(WorldScreen* world, const std::string& map_id, MapView* map);
  void stop();
  // dt is the frame time (the world passes at most 0.05 s); paused: the world is paused or a
  // HUD element blocks it; night 0..1.
  void tick(double dt, bool paused, double night);
  // Thunder `delay` seconds after its stream is ready; `far` 0..1.
  void thunder(double delay, double far);
  // The weather's rain for this frame: whether it can rain on the map, and how hard (0..1).
  void set_rain(bool can_rain, double rain);

  // The profile of an area id (cut before its first "#", then before its first "~"); null when
  // the tables have none.
  static engine::Json profile_for(const std::string& area);
  // Cells of the tile layers of that name (tile centres); every second column and row when asked.
  static std::vector<engine::Vec2> _pts(const MapView& map, const std::string& layer, bool every_second);
  // The nearest source's closeness (1 within near, 0 beyond far) and side (-limit .. limit).
  static std::pair<double, double> _closeness(const std::vector<engine::Vec2>& sources, engine::Vec2 at, double near,
                                              double far, double pan_div = 320, double pan_limit = 0.7);
  // Cuts both buffers to `length` seconds, cross-fading the first half second from what followed.
  static void _seamless(SampleBuffers& buffers, double length);
  // A noise voice of a bed: BED_S long, through the filters, at the gain, with an optional flicker.
  static engine::Json _v_noise(const engine::Json& filters, double gain, std::optional<std::pair<double, double>> flick = {},
                               std::optional<double> rate = {});

  // Where the hero is and how he moves; empty: the world screen's hero state.
  struct Hero {
    engine::Vec2 at;
    bool moving = false;
    bool sprinting = false;
  };
  std::function<std::optional<Hero>()> hero_source;

  // One recipe of every bed layer, one-shot and footstep (for the benchmark), by name.
  std::vector<std::pair<std::string, SoundRecipe>> recipe_table();

  // --- what tests and the frame read ---
  const engine::Json& profile() const { return _profile; }
  bool running() const { return !_profile.is_null(); }
  struct Bed {
    int bus = -1;
    std::vector<std::pair<std::string, engine::AudioPlayer*>> players;
    double near = 0, target_pan = 0, gain = 0, pan = 0;
  };
  const std::map<std::string, Bed>& beds() const { return _beds; }
  const std::vector<engine::Vec2>& sources(const std::string& kind) const;
  // Every one-shot asked for, "<kind> <bus>" (the newest 256), and the due time of a family (ms).
  const std::vector<std::string>& shots() const { return _shots; }
  double due(const std::string& family) const;
  std::size_t variants(const std::string& kind) const;
  double walked() const { return _walked; }
  double surf_period() const { return _surf_period; }

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  using Layers = std::vector<std::pair<std::string, std::vector<engine::Json>>>;
  void _start_loop(const std::string& name, const Layers& layers, double loop_s = LOOP_S);
  void _set_loop(const std::string& name, double target_gain, double target_pan, double rate = 0.25);
  int _bus(const std::string& name, const std::string& send);
  engine::Task<void> _await_bed(engine::Weak<engine::AudioPlayer> player, std::string bed,
                                engine::Future<std::shared_ptr<engine::PcmStream>> done);
  engine::Task<void> _await_shot(std::string kind, double volume, std::string bus, double delay,
                                 engine::Future<std::shared_ptr<engine::PcmStream>> done);
  void _shot(const std::string& kind, double volume, const std::function<SoundRecipe()>& make,
             const std::string& bus = "Ambient", double delay = 0);
  void _play(std::shared_ptr<engine::PcmStream> stream, double volume, const std::string& bus, double delay);
  void _tick_rain();
  void _stop_beds();
  void _steps(engine::Vec2 hero, bool moving, bool sprinting);
  void _birds(double night);
  void _surf(bool scan, engine::Vec2 hero);
  void _families(double night, engine::Vec2 hero);
  double _now_ms() const;
  std::optional<Hero> _hero() const;
  double _rand();
  int _randi(int mod);
  std::string _bed_bus(const std::string& bed) const;
  void _log(const std::string& text);

  // One-shot makers.
  SoundRecipe _bird();
  SoundRecipe _cricket();
  SoundRecipe _bubble();
  SoundRecipe _drop();
  SoundRecipe _pop();
  SoundRecipe _blorp();
  SoundRecipe _howl();
  SoundRecipe _gust(const std::string& kind);
  SoundRecipe _gull();
  SoundRecipe _rumble();
  SoundRecipe _frog();
  SoundRecipe _wail();
  SoundRecipe _bell();
  SoundRecipe _whisper();
  SoundRecipe _drip();
  SoundRecipe _thunder(double far);
  SoundRecipe _rustle(double k);
  SoundRecipe _sand_step(double k);
  SoundRecipe _snow_step(double k);
  SoundRecipe _ice_step(double k);
  SoundRecipe _scuff(double k);
  SoundRecipe _mud_step(double k);

  WorldScreen* _world = nullptr;
  engine::Json _profile;
  int _width = 0;
  std::vector<TerrainKind> _grid;
  std::map<std::string, std::vector<engine::Vec2>> _src;
  std::map<std::string, Bed> _beds;
  double _scan = 0;
  double _surf_period = 7.0, _surf_seed = 0, _surf_prev = -1;
  std::map<std::string, double> _near;  // closeness per source at the last scan
  std::map<std::string, double> _due;
  std::map<std::string, std::vector<std::shared_ptr<engine::PcmStream>>> _cache;
  std::map<std::string, bool> _pending;
  std::vector<engine::AudioPlayer*> _shot_players;
  std::vector<std::string> _shots;
  std::optional<engine::Vec2> _last_pos;
  double _walked = 0;
  bool _can_rain = false;
  double _rain = 0;
  bool _leaving = false;
};

}  // namespace nadrel
