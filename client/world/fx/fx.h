#pragma once
// Fx holds the world's text helpers: the outlined labels that float over characters and
// monsters, their placement above a node, and the short floating texts of gains and hits.
//
// Lifetime: static only. A floating text is a child of the parent it is given and frees itself
// when its fade ends (or with its parent). Main thread only.
#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <memory>
#include <string>

namespace engine {
class CanvasItem;
class Font;
class Label;
class Node;
}  // namespace engine

namespace nadrel {

class Fx {
 public:
  static constexpr float LABEL_WEIGHT = 600.0f;
  static constexpr const char* OUTLINE_HEX = "#05070c";
  static constexpr int FLOAT_Z = 4090;
  static constexpr float FLOAT_JITTER_PX = 8.0f;
  static constexpr float FLOAT_CLIMB_PX = 20.0f;
  static constexpr double FLOAT_S = 0.9;
  static constexpr float POP_SCALE = 1.45f;
  static constexpr float POP_FROM = 14.0f;
  static constexpr double POP_S = 0.14;

  // The interface font at weight 600.
  static const engine::Font& label_font();
  // A label for the world: label font in the size, dark outline of 3 px up to size 9 and 4 px
  // above, centred text, transparent to the mouse.
  static std::unique_ptr<engine::Label> world_label(float size = 8);
  // Lays the label out at its own size and places it so that its middle is at (0, y) of its
  // parent, allowing for its scale.
  static void center_label(engine::Label* label, float y);
  // A label on the parent at the position plus (a random shift within ±8 px, rise) that climbs
  // 20 px and fades out over 0.9 s, then frees itself. Size 0 means 13 when big, else 10; from
  // a given size of 14 it pops in from 1.45 times its size
  // and fades late (quadratic ease-in); smaller ones fade with a cubic ease-out. Returns the label (owned by the parent).
  static engine::Label* float_text(engine::Node* parent, engine::Vec2 pos, const std::string& text,
                                   engine::Color col, bool big = false, float rise = -54.0f,
                                   float size = 0.0f);
};

}  // namespace nadrel
