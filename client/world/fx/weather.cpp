/*
 * Simulates the weather of one map frame by frame and feeds the results to shaders, particle lists
 * and the ambience. `setup` records the map's traits and builds the layers; `step` then advances
 * the clocks, works out wind, gust and the covered box, and runs rain, layers, clouds, leaves and
 * wisps in that order, because the later ones read what the earlier ones wrote. Interiors and dark
 * maps leave `step` early, after the shared globals are set. Rain level, gust and flash are pure
 * functions of time, while particles and thunder draw on a generator seeded per node, so they
 * differ between clients.
 */
#include "client/world/fx/weather.h"

#include "client/world/fx/sway.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "client/world/sound/ambience.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/platform/json.h"
#include "engine/render/camera_2d.h"
#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

// Defined in weather_layers.cpp and not declared in weather.h, so both signatures have to change
// together.
void weather_clouds_window(engine::CanvasItem* clouds, engine::Vec2 offset, engine::Vec2 map_size);

namespace {

constexpr double PI = std::numbers::pi;

// Floor, not truncation, keeps the result in 0..1 left of the map origin too: -0.25 gives 0.75.
double frac(double v) { return v - std::floor(v); }

engine::Color rgb(uint32_t v) { return engine::Color::from_rgba8((v >> 16) & 255, (v >> 8) & 255, v & 255); }

}  // namespace

// A kind with a row here gets an overlay and no rain. Blight reuses the ash overlay with its own
// colours; fog leaves the colours empty because its overlay takes just the density.
const std::map<std::string, AtmosRow, std::less<>> Weather::ATMOS = {
    {"ash",
     {"ash", engine::Color(0.55f, 0.53f, 0.52f), engine::Color(1.0f, 0.58f, 0.18f), engine::Color(0.62f, 0.3f, 0.18f),
      0.06f, 0.0f}},
    {"blight",
     {"ash", engine::Color(0.52f, 0.5f, 0.56f), engine::Color(0.78f, 0.45f, 1.0f), engine::Color(0.32f, 0.24f, 0.4f),
      0.07f, 0.0f}},
    {"fog", {"fog", {}, {}, {}, 0.0f, 0.32f}},
};

const std::array<uint32_t, 7> Weather::LEAF_TINTS = {0x6e9a3a, 0x8fb54a, 0x5a7a2a, 0xc9a24a,
                                                     0xa8743a, 0xf2b6c8, 0xe89ab2};

Weather::Weather() : engine::CanvasItem("Weather") { rng.randomize(); }

Weather::~Weather() = default;

// Hashes the index of the 1500 s cycle to h, so the same second gives the same level everywhere. A
// shower falls when h is at most 0.45 and fills the end of its cycle. With h = 0.225 it lasts 150
// + 0.5 * 270 = 285 s and starts at second 1215; at second 1221 the fade-in stands at 6 / 12 =
// 0.5.
double Weather::rain_at(double s) {
  if (!std::isfinite(s)) return 0.0;
  const double cycle = std::floor(s / RAIN_CYCLE_S);
  // `fmod` keeps the sign of the sine, so `fabs` is needed to bring the hash into 0..1.
  const double h = std::fabs(std::fmod(std::sin(cycle * 127.1 + 311.7) * 43758.5453, 1.0));
  if (h > RAIN_CHANCE) return 0.0;
  const double dur = 150.0 + (h / RAIN_CHANCE) * (RAIN_MAX_S - 150.0);
  const double u = s - cycle * RAIN_CYCLE_S;
  const double start = RAIN_CYCLE_S - dur;
  if (u < start) return 0.0;
  const double k = std::clamp(std::min((u - start) / RAIN_FADE_S, (RAIN_CYCLE_S - u) / RAIN_FADE_S), 0.0, 1.0);
  // Fixed for the whole cycle, from 0.55 up to 1. A shower at 0.6 or less cannot by itself lift
  // `rain` over the thunder threshold.
  const double heavy = 0.55 + 0.45 * std::fmod(std::fabs(std::sin(cycle * 17.3 + 1.1) * 7919.0), 1.0);
  return k * heavy;
}

// The sixth power narrows the sine to short crests: halfway up, 0.5 becomes about 0.016. Two whole
// waves fit into p = 0..1, so the wrap of p shows no seam. `w_gust` in the shaders repeats this
// formula and WIND_WAVE, and has to stay equal to it.
double Weather::gust(double p, double t) { return std::pow(0.5 + 0.5 * std::sin(4.0 * PI * p - 0.8 * t), 6.0); }

double Weather::flash_alpha(double peak, double since) {
  // A double flicker: the peak, down to a quarter in 0.07 s, up to 0.8 in 0.05 s, out in 0.22 s.
  if (since < 0.0) return 0.0;
  // Each stage takes its own length off `since` before the next. For peak 0.4 at 0.095 s, 0.025 s
  // of the second stage have passed, so the alpha is 0.1 + 0.22 * 0.5 = 0.21.
  if (since < 0.07) return peak + (0.25 * peak - peak) * (since / 0.07);
  since -= 0.07;
  if (since < 0.05) return 0.25 * peak + (0.8 * peak - 0.25 * peak) * (since / 0.05);
  since -= 0.05;
  if (since < 0.22) return 0.8 * peak * (1.0 - since / 0.22);
  return 0.0;
}

void Weather::setup(WorldScreen* world, MapView* map) {
  _world = world;
  _map = map;
  StandInLog::record("Weather.setup");  // the build-order check reads it
  Sway::ensure_globals();
  Relief::ensure_globals();
  set_process(true);
  // Whatever the last map left, no rain runs down the props until this one says so.
  engine::ShaderGlobals::instance().set("g_rain", 0.0f);
  if (!map) return;
  dark = map->meta.dark;
  interior = map->meta.interior;
  kind = map->meta.weather.is_string() ? map->meta.weather.get<std::string>() : std::string();
  snowy = kind == "snow";
  if (auto it = ATMOS.find(kind); it != ATMOS.end()) atmos = &it->second;
  no_leaves = kind == "ash" || kind == "blight";
  // Comes last because it reads `dark`, `interior`, `kind`, `snowy` and `atmos`.
  _build_layers();
}

// The visible part of the map in map units: a 1280 x 720 viewport at zoom 2 covers 640 x 360
// around the view centre. A zoom of zero or less counts as 1, and without a camera the rectangle
// is empty.
engine::Rect2 Weather::_view_rect() const {
  if (!_world || !_world->cam) return {};
  const engine::Camera2D* cam = _world->cam;
  const float z = cam->zoom().x > 0 ? cam->zoom().x : 1.0f;
  const engine::Vec2 vp = _world->viewport_size();
  const engine::Vec2 size{vp.x / z, vp.y / z};
  return engine::Rect2(cam->view_center() - size * 0.5f, size);
}

void Weather::step(double delta_s) {
  if (!_world || !_map || !_world->cam) return;
  // A long hitch counts as 0.1 s, and a negative or non-finite time as 0, so particles do not
  // leap.
  const double dt = std::clamp(std::isfinite(delta_s) ? delta_s : 0.0, 0.0, FRAME_CAP_S);
  // `_t` wraps to stay precise as a shader float. `_run_t` does not, because thunder and flash
  // compare absolute times on it.
  _t = std::fmod(_t + dt, CLOCK_WRAP_S);
  _run_t += dt;
  // Ahead of the early returns, since ice decals shimmer indoors and on dark maps too.
  for (const auto& m : _ice) m->set_param("uT", float(_t));

  const engine::Vec2 centre = _world->cam->view_center();
  Sway::tick(float(_t), float(dark ? 0.12 : strength), centre, !interior);
  const double night = _world->lighting ? _world->lighting->night : 0.0;
  Relief::tick(float(_world->world_hour()), float(night), dark, interior);

  auto& globals = engine::ShaderGlobals::instance();
  if (!can_rain) globals.set("g_rain", 0.0f);
  if (_world->ambience) _world->ambience->set_rain(can_rain, can_rain ? rain : 0.0);
  if (interior) return;

  // Two slow sines of unrelated periods keep the wind between 0.15 and 0.95.
  strength = dark ? 0.12 : 0.55 + 0.25 * std::sin(0.13 * _t) + 0.15 * std::sin(0.37 * _t + 1.3);
  if (dark) return;

  const engine::Rect2 view = _view_rect();
  const engine::Vec2 vc = view.position + view.size * 0.5f;
  gust_here = gust(frac((double(vc.x) + 0.35 * double(vc.y)) / WIND_WAVE), _t);
  // A view starting at 100.6 and 640 wide gives a box from 96 to 744, so rounding can leave
  // slightly under 4 px on the far side.
  _box = engine::Rect2(std::floor(view.position.x) - 4.0f, std::floor(view.position.y) - 4.0f,
                       std::ceil(view.size.x) + 8.0f, std::ceil(view.size.y) + 8.0f);

  // The ground layers and the clocks of the falling fields.
  const float px = float(std::max(1.0 / std::max(_world->zoom, 1e-3),
                                  1.0 / std::max(_world->zoom * _world->_k, 1e-3)));
  for (engine::CanvasItem* l : {_layers.grass, _layers.glint}) {
    if (!l) continue;
    _set(l, "uT", float(_t));
    _set(l, "uWind", float(strength));
  }
  if (_layers.glint) {
    if (auto* m = _layers.glint->material().get()) m->set_param("uView", vc);
  }
  if (_layers.overlay || _layers.rain) {
    _fall = std::fmod(_fall + dt, 7200.0);
    // Adds up speed times `dt` rather than multiplying a clock by the speed; otherwise a change of
    // wind would make the whole field jump.
    _drift = std::fmod(_drift + dt * (snowy ? 14.0 + 46.0 * strength : 10.0 + 30.0 * strength), 100000.0);
  }

  // Must run before the rain layer's uniforms below, because it shows or hides that layer.
  if (can_rain) _rain_step(dt);

  if (_layers.overlay) {
    _place(_layers.overlay, _box);
    auto* m = _layers.overlay->material().get();
    if (m) {
      m->set_param("uT", float(_t));
      m->set_param("uWind", float(strength));
      m->set_param("uFall", float(_fall));
      m->set_param("uDrift", float(_drift));
      m->set_param("uPx", px);
      m->set_param("uCentre", vc);
      m->set_param("uNight", float(night));
    }
  }
  if (_layers.rain && _layers.rain->visible()) {
    if (auto* m = _layers.rain->material().get()) {
      m->set_param("uFall", float(_fall));
      m->set_param("uDrift", float(_drift));
      m->set_param("uPx", px);
      m->set_param("uCentre", vc);
    }
  }
  if (_layers.clouds) {
    _cloud_off += engine::Vec2{float(-6.0 * dt), float(-2.5 * dt)};
    // Keep the window's origin small; the picture repeats, so a whole turn looks the same.
    _cloud_off.x = float(std::fmod(double(_cloud_off.x), 4096.0));
    _cloud_off.y = float(std::fmod(double(_cloud_off.y), 4096.0));
    // Clouds fade from alpha 0.2 by day to 0.05 at full night.
    _layers.clouds->set_self_modulate(engine::Color(1, 1, 1, float(0.2 * (1.0 - 0.75 * night))));
    weather_clouds_window(_layers.clouds, _cloud_off, _map->size_px);
  }
  _leaves_step(dt, _box);
  _wisps_step(dt, _box);
  if (_layers.particles) _layers.particles->queue_redraw();
}

void Weather::_rain_step(double dt) {
  double want = force_rain >= 0.0 ? std::min(force_rain, 1.0) : -1.0;
  if (want < 0.0) {
    const double s = map_time ? map_time() : _world->server_now() + engine::jnum(_world->data, "time_offset");
    want = rain_at(s);
  }
  // Closes a share of the gap per frame, 8% at 0.1 s; the `min` prevents overshooting.
  rain += (want - rain) * std::min(1.0, 0.8 * dt);
  engine::ShaderGlobals::instance().set("g_rain", float(rain));

  // The ground is at once as wet as the rain is heavy and dries over WET_DRY_S.
  if (rain > 0.0) {
    wet = std::clamp(std::max(rain, wet - dt / WET_DRY_S), 0.0, 1.0);
  } else {
    wet = std::max(0.0, wet - dt / WET_DRY_S);
  }
  const bool wet_shows = wet > 0.01;
  for (engine::CanvasItem* l : {_layers.wet_mul, _layers.wet_splash}) {
    if (!l) continue;
    l->set_visible(wet_shows);
    if (wet_shows) {
      _place(l, _box);
      _set(l, "uWet", float(wet));
      _set(l, "uRain", float(rain));
      _set(l, "uT", float(_t));
    }
  }
  _drips_step(dt, _box);

  if (rain < 0.01) {
    if (_layers.rain) _layers.rain->hide();
    // The easing alone would never quite reach zero. The test on `want` lets a starting shower
    // climb past 0.01 instead of being reset each frame.
    if (want < 0.01) rain = 0.0;
    next_thunder = 0.0;
  } else {
    if (_layers.rain) {
      _layers.rain->show();
      _place(_layers.rain, _box);
      _set(_layers.rain, "uRain", float(rain));
      _set(_layers.rain, "uWind", float(strength));
    }
    if (_layers.flash) _place(_layers.flash, _box);
    if (rain > 0.6) {
      if (next_thunder <= 0.0) {
        next_thunder = _run_t + rng.range(6.0, 20.0);
      } else if (_run_t >= next_thunder) {
        next_thunder = _run_t + rng.range(14.0, 44.0);
        last_far = rng.randf();
        ++strikes;
        // A near strike (0) flashes at 0.52 and a far one (1) at 0.22, while the first thunder
        // argument grows from 0.4 to 3.0.
        flash_peak = 0.22 + 0.3 * (1.0 - last_far);
        flash_start = _run_t;
        if (_world->ambience) _world->ambience->thunder(0.4 + 2.6 * last_far, last_far);
      }
    } else {
      next_thunder = 0.0;
    }
  }
  // Outside the rain branches, so a flash under way fades out even when the rain ends. After 0.34
  // s, the sum of the flicker's stages, it is cleared.
  if (_layers.flash) {
    const double a = flash_start >= 0.0 ? flash_alpha(flash_peak, _run_t - flash_start) : 0.0;
    if (flash_start >= 0.0 && _run_t - flash_start > 0.34) flash_start = -1.0;
    _layers.flash->set_self_modulate(engine::Color(0.92f, 0.95f, 1.0f, float(a)));
  }
}

void Weather::_process(double delta_s) { step(delta_s); }

void Weather::_leaves_step(double dt, engine::Rect2 view) {
  for (auto& l : _leaves) {
    l.age += float(dt);
    l.p += l.v * float(dt);
    l.rot = float(3.0 * PI * std::min(1.0, double(l.age) / std::max(1e-3, double(l.life))));
  }
  std::erase_if(_leaves, [](const Leaf& l) { return l.age >= l.life; });
  if (snowy || no_leaves) return;
  const double area = double(view.size.x) * double(view.size.y);
  // Spawn rate grows with gust, wind and view area: at strength 0.6 over 400000 square units, 0.48
  // leaves a second in a lull and 2.88 on a crest.
  _leaf_acc += dt * (0.8 + 4.0 * gust_here) * strength * (area / 400000.0);
  while (_leaf_acc > 1.0 && _leaves.size() < MAX_LEAVES) {
    _leaf_acc -= 1.0;
    Leaf l;
    const float y = rng.range(view.position.y, view.end().y);
    const float x = rng.randf() < 0.6 ? view.position.x - 10.0f : rng.range(view.position.x, view.end().x);
    l.p = {x, y};
    l.v = {rng.range(45.0f, 95.0f), rng.range(-6.0f, 22.0f)};
    l.life = rng.range(5.0f, 8.5f);
    l.col = rgb(LEAF_TINTS[rng.index(LEAF_TINTS.size())]);
    _leaves.push_back(l);
  }
  // At the cap the backlog is cut to one leaf, so freed places do not fill in a burst.
  _leaf_acc = std::min(_leaf_acc, 1.0);
}

void Weather::_wisps_step(double dt, engine::Rect2 view) {
  for (auto& w : _wisps) w.t += float(dt);
  std::erase_if(_wisps, [](const Wisp& w) { return w.t >= w.dur; });
  _wisp_acc += dt * (0.15 + 1.6 * gust_here) * strength;
  // Has no cap of its own; at most about 1.7 wisps a second living up to 2 s keep the list short.
  while (_wisp_acc >= 1.0) {
    _wisp_acc -= 1.0;
    Wisp w;
    w.x = view.position.x + rng.range(0.0f, 0.8f * view.size.x);
    w.y = rng.range(view.position.y, view.end().y);
    w.len = rng.range(60.0f, 150.0f);
    w.dur = rng.range(1.3f, 2.0f);
    w.curl = rng.randf() < 0.5 ? -1.0f : 1.0f;
    w.ph = rng.range(0.0f, 6.2832f);
    _wisps.push_back(w);
  }
}

void Weather::_drips_step(double dt, engine::Rect2 view) {
  for (auto& d : _drips) {
    if (d.splash >= 0.0f) {
      d.splash += float(dt);
      continue;
    }
    d.v.y += float(420.0 * dt);
    d.p += d.v * float(dt);
    if (d.p.y >= d.foot) {
      d.p.y = d.foot;
      d.splash = 0.0f;
    }
  }
  std::erase_if(_drips, [](const Drip& d) { return d.splash >= float(SPLASH_S); });
  // Placed after the motion above, so drops already falling still land when the rain thins out.
  if (rain <= 0.25 || !_map) return;
  const engine::Rect2 wide(view.position - engine::Vec2{60, 60}, view.size + engine::Vec2{120, 120});
  for (const DoorProp& door : _map->door_props) {
    const float w = door.m.w, h = door.m.h;
    const engine::Vec2 top{door.x + w * 0.5f, door.y};
    if (!wide.has_point(top)) continue;
    // All doors in view share one accumulator, each adding by its width: a 48 wide prop in full
    // rain yields one drop a second.
    _drip_acc += dt * rain * (double(w) / 48.0);
    while (_drip_acc > 1.0 && _drips.size() < MAX_DRIPS) {
      _drip_acc -= 1.0;
      Drip d;
      d.p = {door.x + rng.range(0.0f, w), door.y + h * rng.range(0.38f, 0.5f)};
      d.v = {0.0f, rng.range(40.0f, 70.0f)};
      d.foot = door.y + door.ground + rng.range(-2.0f, 4.0f);
      _drips.push_back(d);
    }
  }
  _drip_acc = std::min(_drip_acc, 1.0);
}

}  // namespace nadrel
