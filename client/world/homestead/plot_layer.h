#pragma once
// PlotLayer shows a player's homestead and carries everything done there. The server owns the
// homestead: every change arrives as a whole state message, which the layer applies by rebuilding
// what it shows (the fenced plot, tilled soil, crops, trees, placed furniture and the house, drawn
// by its HouseView), and every action is a request whose answer is the next message; between
// messages only the growth countdowns move. On every apply the layer also rewrites the world's
// collision grid and blocking rectangles and the world data's door list (wells and crafting
// stations), which the world screen's prompts and the minimap read. It says what the interact key
// will do on the faced tile (`action_text`), marks that tile, ripe and thirsty crops, and keeps
// the homestead bar on the HUD: seeds, the watering can, digging, raking and build mode.
//
// Rights fail closed: until a message names `perm` the player counts as a visitor.
//
// Lifetime: one per homestead map, on the map's ground layer, freed with the map. The marks
// drawing (on the map) and the bar (on the HUD) live outside it and go when it leaves the tree,
// as does its pixel-snapping hook. Main thread only.
#include "client/world/homestead/house_view.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/map/map_view.h"
#include "client/world/world_collision.h"

#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/platform/input_event.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/material.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class BoxContainer;
class Control;
class Label;
class PanelContainer;
class Sprite;
}  // namespace engine

namespace nadrel {

class HotSlot;
class WorldScreen;

class PlotLayer : public engine::CanvasItem {
 public:
  using Tile = std::pair<int, int>;
  static constexpr int T = 32;
  static constexpr double REACH = 22.0;
  static constexpr Tile NO_TILE{-999, -999};
  static constexpr int MARKS_Z = 200;
  static constexpr float BAR_BOTTOM_PX = 34.0f;
  static constexpr int CAN_MAX_DEFAULT = 10;

  static const std::array<const char*, 4> STAGE_NAME;
  static const std::array<float, 4> STAGE_SCALE;
  static const std::array<float, 4> TREE_SCALE;
  static const std::vector<std::pair<std::string, std::string>> HERB_SPRITE;
  static const std::vector<std::pair<std::string, std::string>> STATION_OF;
  static const std::vector<std::pair<std::string, std::string>> SAPLING_LOG;
  struct Light {
    float x, y;
    uint32_t rgb;
  };
  static const std::vector<std::pair<std::string, Light>> LIGHTS;
  static const std::set<std::string> DECO;
  static const engine::Color SOIL, SOIL_WET, FURROW, FENCE, FENCE_DARK;

  PlotLayer();
  ~PlotLayer() override;

  // --- what the world screen uses ---
  void setup(WorldScreen* world, MapView* map, const engine::Json& msg);
  // One state message ("plot_state", the entry's `plot`, a refused placement's answer).
  void apply(const engine::Json& msg);
  // The hint for the faced tile, "" when there is none.
  std::string action_text() const;
  // --- build mode ---
  // While on, the mouse edits the plot: pieces come out of the store or are picked up, a ghost
  // shows where the held one would stand, and every change is one request the server decides.
  // One request at a time: `_busy` swallows clicks until its answer, a lost connection, or
  // BUSY_LIMIT_S without an answer.
  static constexpr int GHOST_Z = 150;
  static constexpr double BUSY_LIMIT_S = 5.0;
  static constexpr std::size_t MAX_BOX_TILES = 400;
  static constexpr const char* NO_ANSWER_TEXT = "The server didn't answer — try again.";
  bool building = false;
  void toggle_build();
  void toggle_build(bool on);
  bool build_click(const engine::InputEvent& e);
  void flip_carry();
  void discard_hovered();
  void _render_build();
  // {k, f[, oid]} of the held piece; empty when nothing is held.
  engine::Json carry = engine::Json::object();
  std::string tab = "furniture";
  bool _busy = false;
  bool folded = false;
  // The mouse in map pixels (tests may set it instead of moving the pointer).
  std::optional<engine::Vec2> mouse_at;
  engine::Vec2 _mouse() const;
  static Tile _mouse_tile(engine::Vec2 p);
  bool _fits(const std::string& k, int tx, int ty, bool mirrored, long long ignore) const;
  long long _obj_at(engine::Vec2 p) const;
  void _drop_carry();
  std::string _holding_name() const;
  // The answer to the pending request never came: build mode is usable again.
  void _lost_answer(bool tell);
  // The ghost of the held piece, with whether it fits where it stands.
  engine::Weak<engine::Sprite> _ghost;
  std::string _ghost_k;
  bool _ghost_f = false;
  bool _ghost_fits = false;
  engine::PanelContainer* panel = nullptr;
  engine::Control* _fold_btn = nullptr;
  engine::Label* _holding = nullptr;
  engine::Label* _help = nullptr;
  engine::Control* _fur_list = nullptr;
  engine::BoxContainer* _house_box = nullptr;
  std::vector<engine::Control*> _tab_btns;

  // --- house tools ---
  engine::Json tool = {{"op", "floor"}, {"style", "planks"}};
  Tile _drag_from = NO_TILE;
  bool _house_click(const engine::InputEvent& e, engine::Vec2 p);
  void _pick_tool(const engine::Json& t);
  void _send_house(const engine::Json& data);
  std::string _house_help() const;
  void _house_tools(engine::BoxContainer* box);
  // The side of its tile nearest to a point: "n", "s", "w" or "e" (ties in that order).
  static std::pair<Tile, std::string> _edge_pick(engine::Vec2 p);
  // The tiles of the box spanned by a and b, rows from the top, or nothing over `limit` tiles.
  static std::optional<std::vector<Tile>> _box_tiles(Tile a, Tile b, std::size_t limit);
  // Style key and display name in the server's order (a name that is no text shows the key).
  static std::vector<std::pair<std::string, std::string>> _style_entries(const engine::Json& styles, const char* kind);
  static std::string _box_label(long long tiles, long long price);
  long long _cost(const std::string& what, long long def) const;
  void _tick_drag();
  void _draw_drag(engine::DrawList& list);
  void _draw_edge_hint(engine::DrawList& list);
  // The homestead on the minimap: `to_minimap` maps map pixels onto the canvas.
  void draw_minimap(engine::DrawList& list, const std::function<engine::Vec2(engine::Vec2)>& to_minimap, float scale) const;
  // Whether the left mouse button is down (tests may set it).
  std::function<bool()> left_held;

  // --- rights ---
  // The rights a perm value gives; anything but the four known values farms and cannot build.
  static bool can_farm_of(const std::string& perm);
  static bool can_build_of(const std::string& perm);
  bool can_farm() const { return can_farm_of(perm); }
  bool can_build() const { return can_build_of(perm); }

  // --- the state ---
  WorldScreen* world = nullptr;
  MapView* map = nullptr;
  engine::Json st = engine::Json::object();
  std::int64_t gold = 0;
  std::string perm = "visitor";
  std::string owner_name;
  bool has_state = false;
  Tile target = NO_TILE;
  HouseView* house = nullptr;
  double _t = 0.0;
  double _got_at = 0.0;
  // The plot as [x, y, w, h] in tiles; short or odd lists give zeros.
  std::array<int, 4> rect() const;
  static std::array<int, 4> rect_of(const engine::Json& st);
  bool in_land(Tile t) const;
  // Keyed by "x,y".
  static std::string key(Tile t);
  std::set<std::string> soil;
  std::map<std::string, engine::Json> crop_at, tree_at;
  // A whole number of a value, or the default (fractions, text and the rest).
  static long long whole(const engine::Json& v, long long def);
  // A tile from a list of two whole numbers, or nothing.
  static std::optional<Tile> tile_of(const engine::Json& v);

  // --- placement ---
  struct Placement {
    float left = 0, ground = 0;
    std::optional<WorldCollision::Rect> foot;
  };
  static Placement _place_rect(const PropMeta& m, int tx, int ty, bool mirrored);
  static std::vector<Tile> _obj_tiles(const PropMeta& m, int tx, int ty, bool mirrored);
  std::string _fur_name(const std::string& k) const;
  std::string _fur_prop(const std::string& k) const;
  engine::Sprite* _make_sprite(const std::string& prop, const PropMeta& m, int tx, int ty, bool mirrored);

  // One placed piece.
  struct Piece {
    engine::Weak<engine::Sprite> spr;
    engine::Json obj;
    PropMeta meta;
    std::vector<engine::AtlasRegion> frames;
    double fps = 6.0;
    double phase = 0.0;
    std::shared_ptr<PropAnim> anim;
    bool glows = false;
    engine::Weak<engine::CanvasItem> flame;
    std::shared_ptr<engine::Material> flame_mat;
  };
  std::map<long long, Piece> pieces;

  // --- collision and zones (static parts for tests) ---
  static std::vector<WorldCollision::Rect> _wall_rects(const engine::Json& house);
  // The walkability grid over the base: "1" outside the plot or where the base is a wall.
  static std::string _fence_grid(const std::string& base, int w, int h, std::array<int, 4> rect);
  // Whether a decoration prop at (x, y) of that size gives way to the soil or the house floor.
  static bool _deco_hidden(float x, float y, float w, float h, const std::set<std::string>& soil,
                           const std::function<bool(Tile)>& on_floor);
  std::string _base_grid;
  std::map<WorldCollision::Cell, std::vector<WorldCollision::Rect>> _base_buckets;
  engine::Json _base_doors = engine::Json::array();

  // --- farming ---
  Tile tile_ahead() const;
  static Tile tile_ahead_of(double x, double y, const std::string& facing);
  // Seconds to a crop's (or tree's) next stage, -1 while a crop waits for water.
  double _left(const engine::Json& crop) const;
  static std::string _dur(double seconds);
  void _toggle_seed_pick();
  void _build_bar();
  void _render_bar();
  void _render_seed_pick();
  HotSlot* _slot(const std::string& tip, std::shared_ptr<engine::Texture> icon, std::function<void()> press,
                 const std::string& key_text = "", float size = 52.0f);
  void _slot_icon(HotSlot* slot, const std::string& seed);
  // The item whose picture stands for a seed or sapling.
  static std::string _icon_item(const std::string& seed);
  void _splash(engine::Vec2 at);
  void _notice(const engine::Json& msg);
  void _dig();
  void _snap_all();
  // Places the node at base, then moves it so that its origin lands on a whole pixel of the screen
  // `view` draws to.
  static void _snap(engine::CanvasItem* node, engine::Vec2 base, const engine::Transform2D& view);
  bool _talking() const;
  bool picking = false;
  engine::PanelContainer* bar = nullptr;
  engine::BoxContainer* _pick_row = nullptr;
  engine::Label* _bar_msg = nullptr;
  engine::BoxContainer* _slot_row = nullptr;
  engine::CanvasItem* marks = nullptr;
  // The bar's slots and the picker's, as last filled.
  std::vector<engine::Weak<HotSlot>> _bar_slots;
  // Sends a socket event (tests may catch them); `send_ack` also gets the answer callback.
  std::function<void(const std::string&, const engine::Json&)> send;
  using Answer = std::function<void(const engine::Json&)>;
  std::function<void(const std::string&, const engine::Json&, Answer)> send_ack;

  // One frame (also run by _process).
  void step(double dt);

 protected:
  void _draw(engine::DrawList& list) override;
  void _process(double delta_s) override;
  void _exit_tree() override;

 private:
  friend class PlotMarks;
  void _apply(const engine::Json& msg);
  void _emit(const std::string& name, const engine::Json& data);
  // Sends a request that holds build mode busy until `done` runs with its answer (only the
  // answer to the latest request, and only while still waiting for it).
  void _request(const std::string& name, const engine::Json& data, std::function<void(PlotLayer&, const engine::Json&)> done);
  void _tick_ghost();
  void _show_unheld();
  void _build_panel();
  void _keep_panel_above_bar();
  engine::Control* _tile(const std::string& label, std::function<void(engine::DrawList&, engine::Rect2)> painter, bool selected,
                         std::function<void()> on_press, const std::string& tip, const std::string& badge);
  static void _draw_fit(engine::DrawList& list, engine::Rect2 area, const engine::AtlasRegion& pic);
  int _busy_seq = 0;
  double _busy_at = 0.0;
  int _applies = 0;
  engine::Connection _net_hook;
  engine::Weak<engine::Control> _panel_w;
  void _sync_crops();
  void _sync_trees();
  void _hide_deco();
  void _sync_objects();
  void _add_object(long long id, const engine::Json& obj);
  void _drop_piece(Piece& p);
  void _collision();
  void _zones();
  void _fence_collision();
  void _draw_marks(engine::DrawList& list);
  void _fence(engine::DrawList& list);
  void _free_outside();

  std::map<std::string, engine::Weak<engine::Sprite>> _crop_spr;
  std::map<std::string, std::pair<engine::Weak<engine::Sprite>, int>> _tree_spr;
  engine::Connection _snap_hook;
  engine::Weak<engine::CanvasItem> _marks_w;
  engine::Weak<engine::Control> _bar_w;
  bool _based = false;
};

}  // namespace nadrel
