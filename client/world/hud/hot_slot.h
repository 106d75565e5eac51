#pragma once
// HotSlot is the square action slot of the action bar and the homestead bar: an icon with a key
// badge, a small count or cost, a greyed and a highlighted state, a cool-down shade that sweeps
// away clockwise with the seconds left written over it, a short flash when a longer cool-down
// ends, an accent rim on hover and a rich-text tooltip. It knows nothing of skills or items: its
// owner sets the fields, asks for a redraw and listens to `pressed`.
//
// Lifetime: a control owned by its parent. Main thread only. Times are the tree's monotonic clock
// in seconds (`now_source` replaces it in tests).
#include "engine/core/signal.h"
#include "engine/render/texture.h"
#include "engine/ui/control.h"

#include <functional>
#include <memory>
#include <string>

namespace nadrel {

class HotSlot : public engine::Control {
 public:
  static constexpr float SIDE_PX = 52.0f;
  static constexpr double MIN_REMAINING_S = 0.05;
  static constexpr double FLASH_FROM_S = 1.5;
  static constexpr double FLASH_FADE_PER_S = 2.5;
  static constexpr int PIE_SEGMENTS = 32;

  HotSlot();

  std::shared_ptr<engine::Texture> icon;
  std::string key_text;
  std::string sub_text;
  bool disabled = false;
  bool on = false;
  std::string tip;
  double cd_total = 0;
  double cd_until = 0;
  double _shine = 0;
  bool _hover = false;

  // Left press on the slot (also while disabled).
  engine::Signal<> pressed;

  // Extends the running cool-down to end `remaining` seconds from now; never shortens it.
  void set_cooldown(double remaining, double total);
  // The text written over a running cool-down for the seconds left.
  static std::string cooldown_text(double left_s);
  // The seconds left of the cool-down, 0 when none runs.
  double remaining() const;
  bool cooling() const { return cd_until > 0; }

  std::function<double()> now_source;
  // One frame: ends a cool-down that ran out (starting the flash) and fades the flash.
  void frame_step();

  std::unique_ptr<engine::Control> make_tooltip(engine::Vec2 local) const override;
  std::string tooltip_text_at(engine::Vec2 local) const override;

 protected:
  void _draw(engine::DrawList& list) override;
  void _gui_input(const engine::InputEvent& event) override;
  void _ui_event(engine::UiEvent what) override;
  void _process(double delta_s) override;
  void _enter_tree() override;

 private:
  double _now() const;
  double _last_frame = -1;
};

}  // namespace nadrel
