#pragma once
// A HUD rectangle painted wholly by its material's shader (the loading cover's iris, the dungeon
// card's tunnel and rune ring, the story scene's murk): one quad of a small white texture over the
// control's rectangle, with the control's size given to the shader under `size_param` before each
// drawing when that names one. Main thread only; owned like any control.
#include "engine/ui/control.h"

#include <memory>
#include <string>

namespace engine {
class Texture;
}

namespace nadrel {

// The 4 x 4 white texture such rectangles show (made once).
const std::shared_ptr<engine::Texture>& white_px();

class ShaderRect : public engine::Control {
 public:
  explicit ShaderRect(std::string name, std::string size_param = {});
  // The shader parameter that receives the control's size; empty: none.
  std::string size_param;

 protected:
  void _draw(engine::DrawList& list) override;
};

}  // namespace nadrel
