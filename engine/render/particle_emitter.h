#pragma once
// A small particle system run on the processor: particles are born at random points of a
// rectangle at a steady rate (amount per lifetime), fly off in a direction spread by an angle at
// a random speed, fall with a gravity, spin, shrink or grow linearly over their life and take
// their colour from a ramp of four stops. They live in the emitter's own coordinates, so they
// move with it. Drawn as textured quads (a soft dot unless another texture is given), in one
// draw list with the emitter's material (additive by default).
//
// Lifetime: a node like any canvas item. step() advances it; with auto-processing on (the
// default) the node's own _process calls it with the tree's random source. Main thread only.
#include "engine/core/rng.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/texture.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct ParticleParams {
  int amount = 8;          // particles alive at once when emitting steadily
  double lifetime_s = 1.0;
  Vec2 box_center;         // the rectangle particles are born in
  Vec2 box_half;
  Vec2 direction{0, -1};   // of the initial velocity; spread around it by up to spread_deg
  float spread_deg = 0.0f;
  Vec2 gravity;            // pixels per second squared
  float speed_min = 0.0f, speed_max = 0.0f;  // pixels per second
  float spin_min = 0.0f, spin_max = 0.0f;    // degrees per second
  float scale_min = 1.0f, scale_max = 1.0f;  // side of the drawn quad in pixels
  float scale_end = 1.0f;  // the fraction of the start scale reached at the end of life
  // (position 0 to 1 of the life, colour), in rising positions.
  std::array<std::pair<float, Color>, 4> ramp{{{0.0f, Color::white()},
                                               {0.33f, Color::white()},
                                               {0.66f, Color::white()},
                                               {1.0f, Color::white()}}};
};

struct Particle {
  Vec2 pos;
  Vec2 vel;
  float angle_deg = 0.0f;
  float spin_deg = 0.0f;
  float scale = 1.0f;
  double age_s = 0.0;
};

class ParticleEmitter : public CanvasItem {
 public:
  explicit ParticleEmitter(ParticleParams params, std::shared_ptr<Texture> texture = nullptr,
                           std::string name = "Particles");

  // New particles are born only while emitting; the living ones finish their life either way.
  void set_emitting(bool on) { _emitting = on; }
  bool emitting() const { return _emitting; }
  // Whether the node's own frame step advances it (on by default).
  void set_auto_process(bool on) { set_process(on); }

  void step(double dt, Rng& rng);
  const std::vector<Particle>& particles() const { return _particles; }
  const ParticleParams& params() const { return _params; }

  // The ramp's colour at a fraction of the life, linear between stops.
  static Color ramp_at(const std::array<std::pair<float, Color>, 4>& ramp, float k);
  // A soft white dot, shared.
  static const std::shared_ptr<Texture>& dot_texture();

 protected:
  void _process(double delta_s) override;
  void _draw(DrawList& list) override;

 private:
  void emit_one(Rng& rng);

  ParticleParams _params;
  std::shared_ptr<Texture> _texture;
  std::vector<Particle> _particles;
  double _carry = 0.0;
  bool _emitting = true;
};

}  // namespace engine
