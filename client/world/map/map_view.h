#pragma once
// MapView is the drawn map of the map the player is in. It fetches the assets named in the
// "world_enter" payload (map document, prop index, prop atlas, tile sheet, normal maps,
// backdrop, decals), draws the terrain tile layers, places props, signs and decals, keeps the
// map's light list, and answers questions about the terrain (a terrain kind per tile, per-kind
// masks). Every other per-map layer is built into this view, its `ground` layer (z -10, drawn in
// order of z then addition) or its `actors` layer (z 0, drawn in ascending y, ties in order of
// addition, the later in front), after `build` has finished.
//
// Lifetime: one per map, made empty by the world screen at the back of its world root and freed
// with everything under it at the next teardown. `build` runs once, inside a task owned by this
// view: freeing the view ends the build, which then never touches shared state (the global prop
// normal map in particular), and its Future fails with engine::BrokenPromise. Main thread only.
#include "engine/core/future.h"
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/render/tile_map_layer.h"
#include "engine/ui/control.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
class Image;
}  // namespace engine

namespace nadrel {

// One object of an object group (a prop or a sign), or of the payload's `extras.props`.
struct MapObject {
  std::string name;
  float x = 0, y = 0;                 // the top-left of the prop's picture, map pixels
  std::optional<float> width;         // absent when the document has none
  std::optional<float> height;
  engine::Json properties = engine::Json::array();  // [{name, value}, ...]

  // The value of the named property, or null.
  const engine::Json& property(std::string_view name) const;
  // The property "deco" is truthy.
  bool deco() const;
  static MapObject from_json(const engine::Json& j);
};

struct MapLayer {
  std::string name;
  std::string type;                  // "tilelayer" or "objectgroup"
  std::vector<uint32_t> data;        // tile layers: the stored cell values, flip bits included
  bool visible = true;
  std::vector<MapObject> objects;    // object groups
};

// The map document: a tile map in the editor's JSON format, orthogonal, 32-pixel tiles.
struct MapDocument {
  static constexpr int MAX_SIDE_TILES = 4096;

  int width = 0, height = 0;         // tiles
  engine::Json properties = engine::Json::array();  // [{name, value}]; "collision" for the grid
  int firstgid = 1;                  // of the first tileset
  int columns = 32;
  std::vector<MapLayer> layers;

  // The document from its JSON, or nothing when it is not an object or a side lies outside
  // 1..MAX_SIDE_TILES. Tile data is bounded by the map's cell count.
  static std::optional<MapDocument> parse(const engine::Json& j);
  const engine::Json& property(std::string_view name) const;
  std::size_t cells() const { return std::size_t(width) * std::size_t(height); }
};

// One entry of the prop index, keyed by prop name.
struct PropMeta {
  float x = 0, y = 0, w = 0, h = 0;          // the picture's rectangle in the prop atlas
  bool flat = false;
  std::optional<std::array<float, 4>> foot;  // fx, fy, fw, fh relative to the picture's top-left
  std::optional<std::array<float, 4>> door;  // dx, dy, dw, dh likewise
  std::vector<std::string> anim;             // frame prop names
  double fps = 6.0;
  struct Glow {
    float gx = 0, gy = 0;
    uint32_t rgb = 0;  // 0xRRGGBB
  };
  std::optional<Glow> glow;
  std::optional<float> cast;  // shadow silhouette height, pixels
  engine::Json json;          // the entry as the index gives it

  // The ground line: h, or min(h, fy + fh) with a foot box.
  float ground_line() const;
  static PropMeta from_json(const engine::Json& j);
};

// The meta record of "world_enter".
struct MapMeta {
  engine::Json id;  // the map's id as sent
  bool dark = false;
  bool interior = false;
  bool plot = false;
  bool instance = false;
  std::optional<uint32_t> grade;  // 0xRRGGBB
  engine::Json weather;
  engine::Json lights = engine::Json::array();
  engine::Json json = engine::Json::object();  // the whole record

  std::string id_text() const;  // the id as text ("" when absent)
  static MapMeta from_json(const engine::Json& j);
};

// The terrain of one tile: "edge" is a tile of a terrain layer that is not its solid fill, "none"
// a tile that no terrain layer covers.
enum class TerrainKind : uint8_t { none, grass, dirt, rock, sand, snow, ice, mud, water, edge };
std::string_view terrain_name(TerrainKind kind);
// The kind of a name; nothing for a name that is no kind.
std::optional<TerrainKind> terrain_kind(std::string_view name);

struct MapLight {
  float x = 0, y = 0, r = 0;
  engine::Color col = engine::Color::from_rgba8(0xff, 0xa8, 0x50);
  std::string kind = "fire";
  double seed = 0;  // [0, 100), for flicker
};

struct PropEntry {
  engine::Weak<engine::Sprite> spr;
  std::string name;
  float x = 0, y = 0;  // the picture's top-left
};

struct DoorProp {
  engine::Weak<engine::Sprite> spr;
  std::string name;
  float x = 0, y = 0;
  PropMeta m;
  float ground = 0;  // the ground line, pixels below the picture's top
};

struct PropAnim {
  engine::Weak<engine::Sprite> sprite;
  std::vector<engine::AtlasRegion> frames;
  double fps = 6.0;
  double phase = 0.0;  // frames
  bool frozen = false;
  int shown = -1;  // the frame on the sprite, -1 before the first step
};

struct GlowProp {
  engine::Weak<engine::Sprite> spr;
  std::shared_ptr<PropAnim> rec;
  engine::Vec2 pos;  // the light point, map pixels
  engine::Color col;
  double seed = 0;   // [0, 1000)
  bool torch = false;
  bool off = false;
  engine::Weak<engine::Sprite> halo;
  engine::AtlasRegion lit;                             // the prop's own picture
  std::shared_ptr<engine::Material> lit_material;      // its material while an unlit torch shows
};

struct Decal {
  engine::Weak<engine::Sprite> spr;
  std::string kind = "ice";
};

// The node in `actors` that holds a sign's board; it sorts at `ground`.
class SignNode : public engine::CanvasItem {
 public:
  SignNode();
  float x = 0;       // the object's x
  float ground = 0;  // the object's y + 100
  engine::Weak<engine::Control> board;
};

class MapView : public engine::CanvasItem {
 public:
  static constexpr int T = 32;  // tile size, map pixels
  static constexpr int GROUND_Z = -10;
  static constexpr int Z_TILES = 0, Z_RELIEF = 1, Z_DECALS = 4, Z_FLAT = 5;
  static constexpr const char* DEFAULT_TILES_IMG = "/static/world/tiles/terrain-v7-extruded.png";
  static constexpr float HALO_RADIUS = 48.0f;
  static constexpr int HALO_TEX_PX = 96;

  // Terrain layer name to kind, and to the stored value of its solid fill tile.
  static const std::map<std::string, TerrainKind, std::less<>> KIND;
  static const std::map<std::string, uint32_t, std::less<>> FILL;

  MapView();
  ~MapView() override;

  // Builds the view from the WorldEnterData; true when the map was built, false when the map
  // document or the prop index did not arrive as a JSON object (or the map's size is out of
  // bounds). Awaited once by the world screen, before any other layer is built.
  engine::Future<bool> build(engine::Json d);
  // Set once the build has finished, whatever it gave.
  bool built() const { return _built; }

  // The terrain kind per tile, row by row; computed on the first call and kept.
  const std::vector<TerrainKind>& terrain_grid();
  // width x height, 255 where the grid holds `kind`, 0 elsewhere; null when no tile holds it.
  // A new texture on every call (grey, opaque: every channel carries the value).
  std::shared_ptr<engine::Texture> kind_mask(std::string_view kind);
  // The same bytes, empty when no tile holds the kind.
  std::vector<uint8_t> kind_mask_bytes(std::string_view kind);
  // The lights of a `lights` list: x, y and radius from the first three numbers (an entry with
  // fewer is skipped), the colour from a fourth (else #ffa850), the kind from a fifth (else
  // "fire"), and a fresh flicker seed.
  static std::vector<MapLight> parse_lights(const engine::Json& lights);
  std::vector<MapLight> bonfires() const;
  std::vector<MapLight> beacons() const;
  std::optional<engine::Vec2> fountain_center() const { return _fountain_center; }

  // The prop's picture: a region of the shared prop atlas, cut once per name; invalid when the
  // index has no such prop, the atlas did not load or the box lies outside the atlas.
  engine::AtlasRegion frame(std::string_view name);
  // A standing prop picture in `actors` centred on x with its bottom at foot_y + dy, sorting at
  // foot_y, drawn with the relief sprite material; null when `frame` gives nothing.
  engine::Sprite* add_sprite(std::string_view name, float x, float foot_y, float dy = 0);
  // A new halo sprite of the shared halo texture, tinted col at 0.55, reaching `radius` pixels,
  // drawn additively. The caller positions and adds it.
  static std::unique_ptr<engine::Sprite> _glow(engine::Color col, float radius = HALO_RADIUS);
  // Switches and animates the glow props; called every frame by the lighting layer.
  void set_torches(bool lit, float night);
  // The unlit torch picture, made once per view (null when the map has no torch picture).
  std::shared_ptr<engine::Texture> torch_off_texture();
  // The same edit on any picture (exposed for tests).
  static engine::Image make_torch_off(const engine::Image& lit);
  // The shared halo texture.
  static std::shared_ptr<engine::Texture> halo_texture();

  // The centre x of the first rigid prop, in placement order, whose x range holds x and whose
  // bottom edge lies less than 60 pixels from `ground`; x itself when there is none. Signs hang there.
  float wall_anchor(float x, float ground) const;

  // The prop atlas's pixels, kept beside its texture for the layers that read them (the unlit
  // torch, coverage masks of tall props); null when the atlas did not load.
  const std::shared_ptr<engine::Image>& props_image() const { return _props_img; }
  // Nodes other layers hang on a prop's sprite that fade with it when it occludes the hero,
  // keyed by the sprite (an entry whose sprite is gone is never read).
  std::map<const engine::Node*, std::vector<engine::Weak<engine::CanvasItem>>> occ_extra;

  // Advances the prop animation by dt seconds (also run by _process each frame).
  void animate(double dt);
  double anim_clock() const { return _t; }

  // State read by the other layers after a successful build.
  MapDocument doc;
  std::map<std::string, PropMeta, std::less<>> props_meta;
  std::shared_ptr<engine::Texture> props_tex;
  MapMeta meta;
  engine::Vec2 size_px;
  engine::CanvasItem* ground = nullptr;
  engine::CanvasItem* actors = nullptr;
  std::vector<MapLight> light_list;
  std::vector<Decal> decals;
  std::vector<std::pair<MapObject, engine::Weak<engine::Sprite>>> prop_sprites;
  std::vector<PropEntry> all_props;
  std::vector<DoorProp> door_props;
  std::vector<GlowProp> glow_props;
  std::vector<engine::Weak<SignNode>> sign_nodes;
  std::vector<engine::Rect2> rigid_rects;
  std::optional<MapObject> fountain_obj;
  // The drawn tile layers, in document order.
  std::vector<engine::Weak<engine::TileMapLayer>> tile_layers;
  // The relief terrain quad, when the map has one.
  engine::Weak<engine::CanvasItem> relief_quad;

 protected:
  void _process(double delta_s) override;

 private:
  engine::Task<void> _run_build(engine::Promise<bool> promise, engine::Json d);
  engine::Task<void> _draw_tile_layers(engine::Json d);
  void _add_prop(const MapObject& o);
  void _add_sign(const MapObject& o);
  engine::Task<void> _finish_sign(engine::Weak<SignNode> node, engine::Weak<engine::Control> board);

  bool _built = false;
  bool _build_started = false;
  std::optional<std::vector<TerrainKind>> _grid;
  std::unordered_map<std::string, engine::AtlasRegion> _frames;
  std::vector<std::shared_ptr<PropAnim>> _anims;
  double _t = 0.0;
  std::optional<engine::Vec2> _fountain_center;
  std::shared_ptr<engine::Texture> _torch_off;
  std::shared_ptr<engine::Image> _props_img;  // the atlas's pixels
  bool _torch_off_made = false;
  uint64_t _text_generation = 0;  // of the glyph atlas the sign text was recorded against
};

}  // namespace nadrel
