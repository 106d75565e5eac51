#pragma once
// HouseView draws the house a player built on their homestead from the server's house record:
// the floors on the map's ground layer, and every wall edge and roof row as its own node on the
// map's y-sorted actors layer, so that characters and furniture pass in front of and behind them.
// The roof of the room the local player stands in fades out and its front walls drop to stubs,
// so the player can be seen inside. The painters and style tables are static: the house tools'
// swatches and the minimap paint with them too, on any `PaintCanvas`.
//
// Lifetime: one per homestead map, made by the homestead layer on the map's ground layer and
// freed with the map. The wall and roof nodes belong to the actors layer; the view frees them
// itself when it leaves the tree. Main thread only.
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Image;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

// Somewhere the house painters can fill axis-aligned rectangles.
class PaintCanvas {
 public:
  virtual ~PaintCanvas() = default;
  virtual void fill_rect(engine::Rect2 r, engine::Color c) = 0;
};

// Paints into a node's draw list.
class DrawListCanvas : public PaintCanvas {
 public:
  explicit DrawListCanvas(engine::DrawList& list) : _list(list) {}
  void fill_rect(engine::Rect2 r, engine::Color c) override;

 private:
  engine::DrawList& _list;
};

// Paints into a picture in memory, blending each pixel whose centre the rectangle covers.
class ImageCanvas : public PaintCanvas {
 public:
  explicit ImageCanvas(engine::Image& img) : _img(img) {}
  void fill_rect(engine::Rect2 r, engine::Color c) override;

 private:
  engine::Image& _img;
};

// A wall face, a side strip or a roof row of the house, placed on the actors layer.
class HouseNode : public engine::CanvasItem {
 public:
  enum class Kind { face, side, roof };
  HouseNode(Kind kind, std::string name);
  Kind kind;
  // Where the node stands before pixel snapping moves it.
  engine::Vec2 base;
  int region = -1;
  // Faces and strips: "wall", "door" or "window"; the wall style; a face on the south side.
  std::string edge = "wall";
  std::string style;
  bool front = false;
  // A front face of the room the player stands in, lowered to a stub.
  bool stub = false;
  // Roof rows: the row, and each tile's column with its open sides (top, bottom, left, right).
  int row = 0;
  std::vector<std::pair<int, std::array<bool, 4>>> tiles;

 protected:
  void _draw(engine::DrawList& list) override;
};

class HouseView : public engine::CanvasItem {
 public:
  using Tile = std::pair<int, int>;
  struct FloorColors {
    engine::Color c0, c1, c2;
  };
  struct WallColors {
    engine::Color w0, w1, w2, w3;
  };
  struct RoofColors {
    engine::Color r0, r1, r2;
  };

  static constexpr int T = 32;
  static constexpr float WALL_H = 56.0f;
  static constexpr float STUB_H = 10.0f;
  static constexpr float BACK_SORT = 4.0f;
  static constexpr double FADE_PER_S = 3.5;

  // Style key to colours, in the order the tools list them.
  static const std::vector<std::pair<std::string, FloorColors>> FLOOR;
  static const std::vector<std::pair<std::string, WallColors>> WALL;
  static const std::vector<std::pair<std::string, RoofColors>> ROOF;
  // The colours of a style; planks, timber and red for a key the table lacks.
  static const FloorColors& floor_colors(const std::string& style);
  static const WallColors& wall_colors(const std::string& style);
  static const RoofColors& roof_colors(const std::string& style);

  HouseView();
  ~HouseView() override;

  void setup(WorldScreen* world, MapView* map);
  // Takes a house record; nothing happens when it draws the same house as the last one.
  void apply(const engine::Json& house);
  bool on_floor(Tile t) const { return floor.count(t) > 0; }
  // The canonical key of one edge of a tile: "x,y,n" or "x,y,w"; "s" and "e" name the
  // neighbour's "n" and "w" edges.
  static std::string _edge_key(Tile t, const std::string& side);

  // One floor tile with its top-left at o. `style_at` answers the floor style of any tile
  // ("" for none).
  static void paint_floor(PaintCanvas& c, engine::Vec2 o, const std::string& style, Tile tile,
                          const std::function<std::string(Tile)>& style_at);
  // One wall face hh tall with its bottom-left corner at o; kind "wall", "door" or "window".
  static void paint_face(PaintCanvas& c, engine::Vec2 o, float hh, const std::string& style,
                         const std::string& kind);
  // One roof tile with its top-left at o; edges are top, bottom, left, right.
  static void paint_roof(PaintCanvas& c, engine::Vec2 o, const RoofColors& colors, int row,
                         std::array<bool, 4> edges);

  WorldScreen* world = nullptr;
  MapView* map = nullptr;
  engine::Json h = engine::Json::object();
  std::map<Tile, std::string> floor;
  std::set<std::string> doors, windows;
  std::map<Tile, int> region_of;
  std::vector<engine::Weak<HouseNode>> _nodes;
  std::map<int, std::vector<engine::Weak<HouseNode>>> _roofs;
  std::map<int, std::vector<engine::Weak<HouseNode>>> _fronts;
  std::map<int, double> _alpha;
  int inside = -1;
  std::string signature;

  // The floor tiles of a record in its order, each with its style: entries of fewer than two
  // values are skipped, coordinates that are no whole numbers read 0, a missing style "".
  static std::vector<std::pair<Tile, std::string>> floor_list(const engine::Json& house);
  // The signature of a record: the JSON text of [floor, doors, windows, walls, roof].
  static std::string signature_of(const engine::Json& house);
  // The region a tile of the local player falls in, -1 off the floor.
  int region_at(engine::Vec2 feet) const;
  // One step of occupancy and roof fade (run every frame).
  void step(double dt);
  // The wall style of the house ("timber" when the record has none).
  std::string wall_style() const;
  std::string roof_style() const;

 protected:
  void _draw(engine::DrawList& list) override;
  void _process(double delta_s) override;
  void _exit_tree() override;

 private:
  void _regions();
  void _rebuild();
  void _free_nodes();
  // The floor tiles in record order, each once (the last style wins).
  std::vector<Tile> _order;
};

}  // namespace nadrel
