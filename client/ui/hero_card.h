#pragma once
// HeroCard is one save slot of the hero-selection screen: a framed card with the hero's portrait,
// name, level, class, region and gold and the "Play" and "Delete" buttons, or "Empty slot" with
// "New hero". The card does not talk to the server: its buttons report a verb ("play", "new" or
// "del") to the callback its owner gave, which asks for confirmation and answers.
//
// Lifetime: owned by the hero-selection overlay and freed with it. The portrait is filled later
// and only while the card still exists (the request holds a weak handle to it).
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"
#include "engine/render/texture.h"
#include "engine/ui/panel_container.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Label;
class TextureRect;
}  // namespace engine

namespace nadrel {

class HeroCard : public engine::PanelContainer {
 public:
  static constexpr float WIDTH_PX = 260.0f;
  static constexpr float HEIGHT_PX = 330.0f;
  static constexpr float PORTRAIT_MIN_H_PX = 150.0f;
  // Sheet cells are this many pixels square; the portrait is cut from the south standing cell.
  static constexpr float SHEET_CELL_PX = 96.0f;

  using Choice = std::function<void(const std::string& verb)>;

  // `slot` is one entry of the title list; missing or mistyped keys take their defaults.
  HeroCard(const engine::Json& slot, Choice on_choice);

  int slot() const { return _slot; }
  bool filled() const { return _filled; }
  bool active() const { return _active; }
  // The hero's name as shown ("Hero" when the save has none); "" for an empty slot.
  const std::string& hero_name() const { return _name; }
  // The portrait frame (null on an empty slot) and the picture in it.
  engine::TextureRect* portrait() const { return _portrait; }
  void set_portrait(std::shared_ptr<engine::Texture> picture);
  // The part of a character sheet the portrait shows.
  static engine::Rect2 portrait_region();

  // "1,234,567"; negative numbers keep their sign.
  static std::string group_thousands(std::int64_t n);

 private:
  void _build_filled(const engine::Json& save);
  void _build_empty();
  void _request_portrait(const engine::Json& look);
  engine::Task<void> _fill_portrait(engine::Json look);

  Choice _on_choice;
  int _slot = 0;
  bool _filled = false;
  bool _active = false;
  std::string _name;
  engine::TextureRect* _portrait = nullptr;
};

}  // namespace nadrel
