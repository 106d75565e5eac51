#include "client/world/fx/vfx.h"

#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include <cmath>
#include <cstdio>

namespace nadrel {

Vfx::Vfx() : engine::CanvasItem("Vfx") {}

Vfx::~Vfx() {
  if (_inst == this) _inst = nullptr;
}

void Vfx::setup(WorldScreen* world, MapView* map) {
  (void)map;
  _inst = this;
  if (world) {
    skill_fx = engine::jobj(world->_tables, "SKILL_FX");
    effect_fallback = engine::jobj(world->_tables, "EFFECT_FALLBACK");
  }
  StandInLog::record("Vfx.setup");
}

namespace {
std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
std::string pt(engine::Vec2 p) { return num(std::round(p.x)) + "," + num(std::round(p.y)); }
}  // namespace

void Vfx::projectiles(const engine::Json& list) {
  StandInLog::record("Vfx.projectiles " + std::to_string(list.is_array() ? list.size() : 0));
}
void Vfx::proj_hit(engine::Vec2 at, double height) { StandInLog::record("Vfx.proj_hit " + pt(at) + " " + num(height)); }
void Vfx::dot(const std::string& kind, engine::Vec2 at) { StandInLog::record("Vfx.dot " + kind + " " + pt(at)); }
void Vfx::heal(const engine::Json& ev, engine::Vec2 at) {
  (void)ev;
  StandInLog::record("Vfx.heal " + pt(at));
}
void Vfx::slash(float x, float y, const std::string& facing, const std::string& col) {
  StandInLog::record("Vfx.slash " + pt({x, y}) + " " + facing + " " + col);
}
bool Vfx::cast(const engine::Json& ev, std::optional<engine::Vec2> at) {
  StandInLog::record("Vfx.cast " + engine::jstr(ev, "e") + (at ? " " + pt(*at) : ""));
  return false;
}
void Vfx::ring(float x, float y, const std::string& col, double radius, double opacity) {
  StandInLog::record("Vfx.ring " + pt({x, y}) + " " + col + " " + num(radius) + " " + num(opacity));
}
bool Vfx::aoe(const engine::Json& ev) {
  StandInLog::record("Vfx.aoe " + engine::jstr(ev, "n"));
  return false;
}
void Vfx::buff(const engine::Json& ev, engine::Vec2 at) {
  StandInLog::record("Vfx.buff " + engine::jstr(ev, "n") + " " + pt(at));
}
void Vfx::level_up(engine::Vec2 at) { StandInLog::record("Vfx.level_up " + pt(at)); }
void Vfx::burst(const std::string& element, const std::string& kind, int count, float x, float y) {
  StandInLog::record("Vfx.burst " + element + " " + kind + " " + std::to_string(count) + " " + pt({x, y}));
}
void Vfx::flash(const std::string& element, float x, float y, double radius, double ms) {
  StandInLog::record("Vfx.flash " + element + " " + pt({x, y}) + " " + num(radius) + " " + num(ms));
}
void Vfx::shock(const std::string& element, float x, float y, double radius, double ms, bool ground) {
  StandInLog::record("Vfx.shock " + element + " " + pt({x, y}) + " " + num(radius) + " " + num(ms) +
                     (ground ? " ground" : ""));
}

}  // namespace nadrel
