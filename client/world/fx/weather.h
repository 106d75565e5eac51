#pragma once
// Weather is the per-map node that keeps the wind, the rain and the thunder, and draws what they
// look like: wind streaks on grass, glint on snow, snowfall, ash or fog over the view, rain, the wet
// ground with its splashes, drips from the eaves, drifting clouds, ice shimmer on ice decals, and
// the leaves and wind wisps that blow across the view.
//
// Every client computes the same rain from the server clock plus the map's time offset
// (`rain_at`), so everyone on a map sees one shower at one moment; `force_rain` overrides it on this
// client. Each frame the node also drives the shared shader globals of prop sway and relief.
//
// Lifetime: one per map, a child of the map view, freed with it (a pending lightning flash goes
// with it). Main thread only.
#include "engine/core/rng.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Material;
class Shader;
class Texture;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

// The overlay settings of a weather kind; colours as 0..1 channels.
struct AtmosRow {
  std::string overlay;  // "ash" or "fog"
  engine::Color flake, mote, haze;
  float haze_a = 0.0f;
  float density = 0.0f;
};

class Weather : public engine::CanvasItem {
 public:
  static constexpr double WIND_WAVE = 1400.0;
  static constexpr int Z_ATMOS = 3500;
  static constexpr int Z_CLOUDS = 3501;
  static constexpr double WET_DRY_S = 100.0;
  static constexpr double RAIN_CYCLE_S = 1500.0;
  static constexpr double RAIN_MAX_S = 420.0;
  static constexpr double RAIN_CHANCE = 0.45;
  static constexpr double RAIN_FADE_S = 12.0;
  static constexpr double CLOCK_WRAP_S = 3600.0;
  static constexpr double FRAME_CAP_S = 0.1;
  static constexpr std::size_t MAX_LEAVES = 120;
  static constexpr std::size_t MAX_DRIPS = 160;
  static constexpr double SPLASH_S = 0.45;
  static constexpr const char* CLOUDS_FILE = "art/clouds.png";

  static const std::map<std::string, AtmosRow, std::less<>> ATMOS;
  static const std::array<uint32_t, 7> LEAF_TINTS;

  Weather();
  ~Weather() override;

  // Reads the map's meta and builds the layers its kind asks for. Called once, right after the
  // node joins the map. Either argument may be null (the node then only keeps its defaults).
  void setup(WorldScreen* world, MapView* map);

  // The scheduled rain level 0..1 at a map time in seconds. Pure.
  static double rain_at(double s);
  // The gust wave at phase P (0..1 along the map) and effect clock t: 0..1.
  static double gust(double p, double t);
  // The lightning flash's alpha `since` seconds after a strike of peak alpha `peak`.
  static double flash_alpha(double peak, double since);
  // A shader compiled once per run under its name; later calls return the same one.
  static std::shared_ptr<engine::Shader> shader(const std::string& name, const char* code);
  // Every shader the weather draws with, by name (for tests that compile them all).
  static std::vector<std::pair<std::string, std::shared_ptr<engine::Shader>>> all_shaders();

  // One frame of the work with the frame time (also run by _process).
  void step(double delta_s);

  // --- state read by others ---
  bool dark = false;
  bool interior = false;
  bool snowy = false;
  bool no_leaves = false;
  std::string kind;                  // the map's weather kind, "" for plain weather
  const AtmosRow* atmos = nullptr;   // the kind's overlay settings, null when none
  double strength = 0.6;             // wind strength
  double gust_here = 0.0;            // the gust wave at the view's centre
  bool can_rain = false;
  double rain = 0.0;                 // smoothed rain level
  double force_rain = -1.0;          // -1: follow the schedule; 0..1: the wanted level here
  double wet = 0.0;                  // ground wetness
  double clock() const { return _t; }
  // The view rectangle the view-sized layers cover this frame (whole pixels, 4 px margin).
  engine::Rect2 view_box() const { return _box; }

  // --- thunder ---
  // Running-clock time of the next strike, 0 when none is scheduled.
  double next_thunder = 0.0;
  double running_clock() const { return _run_t; }
  int strikes = 0;
  double last_far = 0.0;
  // Peak alpha and start of the current flash (start < 0: none).
  double flash_peak = 0.0;
  double flash_start = -1.0;

  // Where map time comes from; empty: the world's server clock plus the map's time offset.
  std::function<double()> map_time;
  engine::Rng rng;

  // --- processor particles ---
  struct Drip {
    engine::Vec2 p, v;
    float foot = 0;
    float splash = -1;  // seconds since landing, -1 while falling
  };
  struct Leaf {
    engine::Vec2 p, v;
    float rot = 0, life = 0, age = 0;
    engine::Color col;
  };
  struct Wisp {
    float x = 0, y = 0, len = 0, t = 0, dur = 0;
    float curl = 1, ph = 0;
  };
  const std::vector<Drip>& drips() const { return _drips; }
  const std::vector<Leaf>& leaves() const { return _leaves; }
  const std::vector<Wisp>& wisps() const { return _wisps; }
  double leaf_acc() const { return _leaf_acc; }
  double drip_acc() const { return _drip_acc; }
  double fall_clock() const { return _fall; }
  double drift_clock() const { return _drift; }

  // The layers this map has (null where it has none), for tests and the frame.
  struct Layers {
    engine::CanvasItem* glint = nullptr;
    engine::CanvasItem* grass = nullptr;
    engine::CanvasItem* overlay = nullptr;  // snowfall, ash or fog
    engine::CanvasItem* particles = nullptr;
    engine::CanvasItem* clouds = nullptr;
    engine::CanvasItem* rain = nullptr;
    engine::CanvasItem* wet_mul = nullptr;
    engine::CanvasItem* wet_splash = nullptr;
    engine::CanvasItem* flash = nullptr;
  };
  const Layers& layers() const { return _layers; }
  // The materials of the ice decals, in decal order.
  const std::vector<std::shared_ptr<engine::Material>>& ice_materials() const { return _ice; }
  // The cloud window's origin in texture pixels.
  engine::Vec2 cloud_offset() const { return _cloud_off; }

  // Processor-side particle steps, exposed so tests can drive them with a fixed view.
  void _leaves_step(double dt, engine::Rect2 view);
  void _wisps_step(double dt, engine::Rect2 view);
  void _drips_step(double dt, engine::Rect2 view);

 protected:
  void _process(double delta_s) override;

 private:
  void _build_layers();
  void _rain_step(double dt);
  void _place(engine::CanvasItem* layer, engine::Rect2 box);
  void _set(engine::CanvasItem* layer, const std::string& name, float v);
  engine::Rect2 _view_rect() const;

  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  double _t = 0.0;
  double _run_t = 0.0;
  double _fall = 0.0, _drift = 0.0;
  double _leaf_acc = 0.0, _drip_acc = 0.0, _wisp_acc = 0.0;
  engine::Rect2 _box;
  engine::Vec2 _cloud_off;
  Layers _layers;
  std::vector<std::shared_ptr<engine::Material>> _ice;
  std::vector<Drip> _drips;
  std::vector<Leaf> _leaves;
  std::vector<Wisp> _wisps;
};

}  // namespace nadrel
