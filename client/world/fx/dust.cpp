#include "client/world/fx/dust.h"

#include <algorithm>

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
  (void)at, (void)col, (void)radius, (void)opacity;
}

void Dust::shake_cam(double seconds, double amplitude) {
  shake = std::max(shake, seconds);
  shake_k = amplitude;
}

}  // namespace nadrel
