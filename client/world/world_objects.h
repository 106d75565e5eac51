#pragma once
// WorldObjects shows the map's gathering nodes (ore, trees, herbs) and loot chests and answers
// which one the player stands at. It keeps each node's regrowth on the client clock (a gathered
// node comes back by itself when its time is up), fades nodes out and in (a felled tree leaves a
// stump), draws a pulsing outline glow round ready ore and herb nodes near the view and lets
// golden motes rise from ready trees.
//
// Outline glows are made once per prop picture from the CPU copy of the prop atlas and shared by
// every map for the run.
//
// Lifetime: one per map, a child of the map view, freed with it; its sprites live on the map's
// actors layer and go with the map. Main thread only.
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/render/image.h"
#include "engine/render/sprite.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nadrel {

class MapView;

// What `nearest` found: nothing, an unopened chest, or a ready node with its distance.
struct ObjectHit {
  enum class Kind { none, chest, node };
  Kind kind = Kind::none;
  engine::Json n;  // the node's record
  double d = 0;
};

// One tree's rising motes, drawn on the map's actors layer so that they sort with the actors.
class MoteLayer : public engine::CanvasItem {
 public:
  struct Mote {
    engine::Vec2 pos, vel;
    double life = 1.6;
  };
  MoteLayer();
  std::vector<Mote> motes;

 protected:
  void _draw(engine::DrawList& list) override;
};

class WorldObjects : public engine::CanvasItem {
 public:
  static constexpr const char* NODE_GLOW = "#ffbe2e";
  static constexpr const char* MOTE_RIM = "#7a4a00";
  static constexpr int GLOW_PAD = 10;
  static constexpr std::size_t MOTE_MAX = 80;
  static constexpr double REACH = 58.0;
  static constexpr double FADE_IN_S = 0.9;
  static constexpr double FADE_OUT_S = 0.5;
  static constexpr double MOTE_LIFE_S = 1.6;

  WorldObjects();
  ~WorldObjects() override;

  // Whether a chest record's `open` says opened: true, a number other than 0 (the server and this
  // layer write 1 and 0) or a text other than "" and "0".
  static bool opened(const engine::Json& rec);
  // The prompt verb of a node kind.
  static std::string verb(const std::string& kind);

  // Fills the layer from the map entry's `nodes` and `chests`; called once, right after the layer
  // joins the map view.
  void build(MapView* map, const engine::Json& entry);
  // "world_node": ready again in r seconds (r above 0 fades the node out, 0 fades it in).
  void set_node(const std::string& id, double r);
  // "world_chest": open or closed.
  void set_chest(const std::string& name, bool open);
  // The unopened chest within reach, else the nearest ready node within reach.
  ObjectHit nearest(engine::Vec2 point, double reach = REACH) const;
  // Node id to its record (with the client's `ready_at`), for the world screen and the minimap.
  engine::Json nodes = engine::Json::object();

  // The frame step; _process runs it.
  void step(double dt);

  // The client clock in seconds and a uniform source in [0, 1); both default to the tree's.
  std::function<double()> clock;
  std::function<double()> random;

  // --- pieces, for tests and tools ---
  struct NodeState {
    engine::Weak<engine::Sprite> own, tree, stump;
    bool stump_tried = false;
    bool up = true;
    engine::Weak<engine::Sprite> glow;
    bool glow_tried = false;
    bool lit = false;
    double phase = 0;
    double next_mote = 0;
    engine::Weak<MoteLayer> motes;
  };
  struct ChestState {
    engine::Json rec;
    engine::Weak<engine::Sprite> spr;
  };
  const std::map<std::string, NodeState>& node_states() const { return _nodes; }
  const std::map<std::string, ChestState>& chests() const { return _chests; }
  bool ready(const std::string& id) const;
  std::size_t mote_count() const { return _mote_count; }
  // The outline glow of a picture: the region of `src` grown by GLOW_PAD on every side, NODE_GLOW
  // with the alpha of a one-pixel rim and a soft halo.
  static engine::Image glow_image(const engine::Image& src, engine::Rect2i region);

 protected:
  void _process(double delta_s) override;

 private:
  struct Fade {
    engine::Weak<engine::Sprite> spr;
    double from = 0, to = 1, t = 0, dur = 1;
  };
  double _now() const;
  double _rand(double lo, double hi);
  void _show(const std::string& id, bool up, bool at_once);
  void _fade(engine::Sprite* s, bool in, bool at_once);
  void _make_glow(NodeState& st, engine::Sprite* own);
  void _mote(const std::string& id, NodeState& st);

  MapView* _map = nullptr;
  std::map<std::string, NodeState> _nodes;
  std::map<std::string, ChestState> _chests;
  std::vector<Fade> _fades;
  std::size_t _mote_count = 0;
};

}  // namespace nadrel
