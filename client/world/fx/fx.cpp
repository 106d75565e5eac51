/*
 * Makes the outlined labels of the world and animates the short texts that rise and fade.
 * float_text builds its label through world_label, hands it to the parent and keeps only a raw
 * pointer, then drives it with one tween bound to the label. The text has to be set before the
 * size is measured, because that size decides both the pivot and the starting place.
 */
#include "client/world/fx/fx.h"

#include "client/ui/style.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/text/font.h"
#include "engine/ui/label.h"

namespace nadrel {

const engine::Font& Fx::label_font() {
  static const engine::Font font = Style::ui_font().with_weight(LABEL_WEIGHT);
  return font;
}

std::unique_ptr<engine::Label> Fx::world_label(float size) {
  auto label = std::make_unique<engine::Label>("", "WorldLabel");
  label->set_font(label_font());
  label->set_font_size(size);
  label->set_outline(size <= 9.0f ? 3.0f : 4.0f, engine::Color::hex(OUTLINE_HEX));
  label->set_align(engine::TextAlign::center);
  label->set_mouse_filter(engine::MouseFilter::ignore);
  return label;
}

void Fx::center_label(engine::Label* label, float y) {
  if (!label) return;
  engine::Vec2 size = label->get_minimum_size();
  label->set_size(size);
  // The offsets are multiplied by the scale, which fits a label that scales from its top left
  // corner. A 40 px wide label at scale 0.5 gets x = -10.
  engine::Vec2 k = label->scale();
  label->set_position({-size.x * 0.5f * k.x, y - size.y * 0.5f * k.y});
}

engine::Label* Fx::float_text(engine::Node* parent, engine::Vec2 pos, const std::string& text,
                              engine::Color col, bool big, float rise, float size) {
  if (!parent) return nullptr;
  float px = size > 0.0f ? size : (big ? 13.0f : 10.0f);
  auto owned = world_label(px);
  engine::Label* label = owned.get();
  label->set_text(text);
  label->set_color(col);
  label->set_z_index(FLOAT_Z);
  label->set_z_mode(engine::ZMode::absolute);
  parent->add_child(std::move(owned));
  // Without a running scene tree there is no random source, and the text starts exactly at pos.x.
  double jitter = 0.0;
  if (auto* tree = engine::SceneTree::current())
    jitter = tree->rng().range(-double(FLOAT_JITTER_PX), double(FLOAT_JITTER_PX));
  engine::Vec2 lsize = label->get_minimum_size();
  label->set_size(lsize);
  label->set_pivot_offset(lsize * 0.5f);
  engine::Vec2 start{pos.x + float(jitter) - lsize.x * 0.5f, pos.y + rise - lsize.y * 0.5f};
  // The pop test reads the size argument, not px, so a big text with size 0 is drawn at 13 and
  // does not pop.
  label->set_position(start);
  // A text of size 14 or more pops in and holds its colour longer; smaller ones just drift away.
  const bool pops = size >= POP_FROM;
  auto tw = engine::create_tween(label);
  tw->tween_method<float>(
      [label, start](float dy) {
        label->set_position({start.x, start.y - dy});
      },
      0.0f, FLOAT_CLIMB_PX, FLOAT_S, engine::Ease::CUBIC_OUT);
  tw->parallel().tween_method<float>(
      [label](float a) {
        label->set_modulate(engine::Color{1, 1, 1, a});
      },
      1.0f, 0.0f, FLOAT_S, pops ? engine::Ease::QUAD_IN : engine::Ease::CUBIC_OUT);
  if (pops) {
    label->set_scale({POP_SCALE, POP_SCALE});
    tw->parallel().tween_method<float>(
        [label](float s) {
          label->set_scale({s, s});
        },
        POP_SCALE, 1.0f, POP_S, engine::Ease::BACK_OUT);
  }
  // The closing callback runs after the parallel steps and holds the label weakly, as the parent
  // may have freed it by then.
  engine::Weak<engine::Node> weak(label);
  tw->tween_callback([weak] {
    if (auto* n = weak.get()) n->queue_free();
  });
  return label;
}

}  // namespace nadrel
