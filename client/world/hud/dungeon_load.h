#pragma once
// DungeonLoad is the full-screen card the teleport cover shows while a dungeon (or the next floor
// of a delve) is built: a brick tunnel rushing towards a far light in the region's colours, a
// fiery ring round the boss's silhouette, the dungeon's name, sub-title and a line of facts, a
// "DESCENDING" line with running dots and one random tip. It only counts its 3 s minimum
// (`hold_left`); the cover decides when to hide it.
//
// Lifetime: made once by the HUD as the cover's first child; kept for the run. Main thread only.
#include "engine/platform/json.h"
#include "engine/core/rng.h"
#include "engine/core/task.h"
#include "engine/core/tween.h"
#include "engine/ui/control.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace engine {
class Label;
class Material;
class Texture;
class TextureRect;
}  // namespace engine

namespace nadrel {

class DungeonLoad : public engine::Control {
 public:
  static constexpr double MIN_S = 3.0;
  struct Palette {
    engine::Vec3 stone, glow, rune;
  };
  static const std::array<Palette, 7> PALETTES;
  static const std::array<const char*, 10> TIPS;

  // The card's words for one DungeonCard.
  struct Texts {
    int palette = 0;
    std::string kicker, name, sub, meta;
  };
  static Texts texts(const engine::Json& d);
  // The server path of a boss picture; empty for an id that is not one plain path segment.
  static std::string boss_path(const std::string& sprite);

  DungeonLoad();

  void show_card(const engine::Json& d);
  double hold_left() const;
  void hide_card(double dur = 0.35);

  bool active = false;
  double shown_at = 0;
  engine::Color glow{1.0f, 0.6f, 0.25f, 1.0f};

  // What the card shows now (for tests).
  const Texts& shown() const { return _texts; }
  const std::string& tip() const { return _tip; }
  std::string dots_text() const;
  bool has_boss_picture() const;
  // The boss picture the card shows now, or null.
  std::shared_ptr<engine::Texture> boss_picture() const;
  // Seeds the tip choice.
  engine::Rng rng;

 protected:
  void _process(double delta_s) override;

 private:
  double _now() const;
  void _layout();
  engine::Task<void> _load_boss(std::string id);

  Texts _texts;
  std::string _tip;
  std::string _sprite;
  std::map<std::string, std::shared_ptr<engine::Texture>> _tex_cache;

  engine::Control* _tunnel = nullptr;
  engine::Control* _stage = nullptr;
  engine::Control* _ring = nullptr;
  engine::TextureRect* _rim = nullptr;
  engine::TextureRect* _sil = nullptr;
  engine::Label* _kicker = nullptr;
  engine::Label* _name = nullptr;
  engine::Label* _sub = nullptr;
  engine::Label* _meta = nullptr;
  engine::Label* _dots = nullptr;
  engine::Label* _tip_label = nullptr;
  std::array<engine::Control*, 2> _rules{};
  engine::Control* _column = nullptr;
  engine::Control* _bottom = nullptr;
  std::shared_ptr<engine::Material> _tunnel_mat, _ring_mat, _rim_mat, _sil_mat;
  std::shared_ptr<engine::Tween> _in_tw, _out_tw, _boss_tw;
};

}  // namespace nadrel
