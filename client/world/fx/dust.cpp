#include "client/world/fx/dust.h"

#include "client/world/stand_in_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

Dust::Dust() : engine::CanvasItem("Dust") {}

Dust::~Dust() {
  if (_inst == this) _inst = nullptr;
}

void Dust::_enter_tree() { _inst = this; }

void Dust::_exit_tree() {
  if (_inst == this) _inst = nullptr;
}

void Dust::puff(engine::Vec2 at, float radius) { (void)at, (void)radius; }

void Dust::ring(engine::Vec2 at, engine::Color col, float radius, float opacity) {
  if (!_inst) return;
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  char b[160];
  std::snprintf(b, sizeof b, "Dust.ring %g,%g #%02x%02x%02x %g %g", std::round(at.x), std::round(at.y), byte(col.r),
                byte(col.g), byte(col.b), double(radius), double(opacity));
  StandInLog::record(b);
}

void Dust::shake_cam(double seconds, double amplitude) {
  shake = std::max(shake, seconds);
  shake_k = amplitude;
}

}  // namespace nadrel
