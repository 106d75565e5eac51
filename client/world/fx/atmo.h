#pragma once
// Atmo is the screen atmosphere: one full-screen rectangle over the world picture and under the
// HUD that lays four soft layers on the view, a dark vignette, a dark band along the bottom, a pale
// haze along the top and a sun glow by the top edge that crosses the screen with the hour and turns
// golden at dawn and dusk. The full variant also softens the top and bottom edges with a slight
// blur, reading the picture beneath; the light variant (phones, or NADREL_MOBILE) reads nothing and
// draws one translucent overlay that composes the same four layers.
//
// Caves and interiors have fixed, darker settings. The settings follow the current map and hour at
// most 0.4 s late; before the first map the defaults stand, and between maps the last ones.
//
// Lifetime: one for the world screen's life, above its view; lets every input through. Main
// thread only.
#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <memory>
#include <optional>

namespace engine {
class Material;
class Shader;
}  // namespace engine

namespace nadrel {

class WorldScreen;

class Atmo : public engine::Control {
 public:
  static constexpr double UPDATE_S = 0.4;

  // The overlay's six parameters; the defaults stand until the first update.
  struct Params {
    double sun_a = 0.16;
    double sun_x = 0.12;
    engine::Vec3 sun_col{1.0f, 0.82f, 0.55f};
    double haze_a = 0.13;
    double vig_a = 0.5;
    double low_a = 0.22;
    bool operator==(const Params&) const = default;
  };

  Atmo();
  ~Atmo() override;

  // The settings of an hour on a map: a cave (dark) wins over an interior.
  static Params settings(double hour, bool dark, bool interior);
  static const std::shared_ptr<engine::Shader>& full_shader();
  static const std::shared_ptr<engine::Shader>& light_shader();

  // Set by the world screen before the overlay joins the tree.
  WorldScreen* world = nullptr;
  // Tests may choose the variant before the overlay joins the tree; unset: MobRig's light mode.
  std::optional<bool> lite;

  const Params& params() const { return _params; }
  bool is_lite() const { return _lite; }
  const std::shared_ptr<engine::Material>& overlay_material() const { return _mat; }
  // Runs the countdown by dt and updates when it is due (also run by _process).
  void step(double dt);
  // Writes a set of parameters into the material.
  void apply(const Params& p);

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;
  void _draw(engine::DrawList& list) override;

 private:
  Params _params;
  std::shared_ptr<engine::Material> _mat;
  bool _lite = false;
  double _countdown = 0.0;
  bool _first = true;
};

}  // namespace nadrel
