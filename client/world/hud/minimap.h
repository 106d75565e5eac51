#pragma once
// Minimap is the corner map of the HUD: a panel docked top-right with the area's title, a clock of
// the time of day, a channel button and a clipped view of the map, small (the player's
// surroundings, six zoom steps) or large (the whole map and three closer steps that pan by
// dragging). The picture under the markers is the packaged picture of the map ("data/minimap",
// made by the build from the development server's maps) or one painted from the tile layers; on
// instances a fog covers it and lifts around the player. The view draws doors, nodes, characters,
// monsters, quest places and the player's arrow over it (minimap_view.cpp).
//
// The zoom steps live in "settings.cfg" under "mm_zi" and "mm_bz", written straight into the file.
//
// Lifetime: the HUD's child for the whole run; `world` is set before it joins the tree. Main
// thread only.
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/panel_container.h"

#include <functional>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Button;
class DrawList;
class Label;
}  // namespace engine

namespace nadrel {

class MapView;
class MinimapView;
class WorldCollision;
class WorldScreen;
struct MapDocument;

class Minimap : public engine::PanelContainer {
 public:
  static constexpr int PX = 3;
  static constexpr int FOG_REVEAL = 7;
  static constexpr std::array<int, 6> MM_TILES = {96, 66, 44, 30, 20, 14};
  static constexpr std::array<double, 4> MM_BIG = {1.0, 1.6, 2.5, 4.0};
  static constexpr float VIEW_PX = 196.0f;
  static constexpr const char* FOG_COLOR = "#05060a";
  static constexpr const char* INDEX_FILE = "data/minimap/index.json";
  static constexpr const char* DATA_DIR = "data/minimap/";
  struct KindColor {
    const char* kind;
    engine::Color color;
  };
  static const std::array<KindColor, 14> COLORS;

  Minimap();
  ~Minimap() override;

  WorldScreen* world = nullptr;
  bool big = false;

  void build(MapView* map, const std::string& title, const engine::Json& d);
  void zoom(int dir);
  void reset_zoom();
  void toggle();
  void set_channel(const engine::Json& c);
  // The shown texture (the fog picture on fog maps); null before the first build.
  std::shared_ptr<engine::Texture> base_texture() const { return _shown; }
  std::pair<int, int> map_tiles() const { return {_mw, _mh}; }

  // --- pure pieces ---
  // The area id cut before its first "#", then before its first "~".
  static std::string base_id(std::string_view area);
  // The index of the terrain kind a layer name holds (COLORS order), nothing for none.
  static std::optional<std::size_t> _kind(std::string_view layer_name);
  // The painted picture: PX × PX pixels a tile; walls (of `col`, when given) darkened by 55 %.
  static engine::Image _fallback(const MapDocument& doc, const WorldCollision* col, bool dark);
  // The view window: view pixels per map pixel and the map point at the view's top-left corner.
  struct Window {
    double k = 1;
    engine::Vec2 o;
  };
  // `pan` is read on the large map and pulled back inside the map at steps above 0.
  static Window view_window(engine::Vec2 view, engine::Vec2 map_px, engine::Vec2 player, bool big, int bz, int zi,
                            engine::Vec2& pan);
  // "h:mm AM" of the 5-minute step `m` (minutes since midnight).
  static std::string clock_text(int m);
  // The 5-minute step of an hour of day.
  static int clock_step(double hour);
  // The marker pictures' rounding.
  static double round_to(double v, double step);

  // --- state, for the view's drawing, tests and the automation driver ---
  int zi() const { return _zi; }
  int bz() const { return _bz; }
  engine::Vec2 pan() const { return _pan; }
  void set_pan(engine::Vec2 p) { _pan = p; }
  double base_scale() const { return _base_scale; }
  const std::vector<engine::Vec2>& torches() const { return _torches; }
  bool fog() const { return _fog.has_value(); }
  const engine::Image& base_picture() const { return _base; }
  const std::optional<engine::Image>& fog_picture() const { return _fog; }
  // Lifts the fog round a map point; true when a tile was uncovered.
  bool _reveal(engine::Vec2 p);
  // The point is not hidden by the fog.
  bool _seen(engine::Vec2 p) const;
  double view_scale() const { return _view_scale; }
  void set_view_scale(double k) { _view_scale = k; }
  MinimapView* view() const { return _view; }
  engine::Label* title_label() const { return _title; }
  engine::Label* clock_label() const { return _clock_time; }
  engine::Label* phase_label() const { return _clock_phase; }
  engine::Label* clock_icon() const { return _clock_icon; }
  engine::Button* channel_button() const { return _channel; }
  engine::Button* zoom_in_button() const { return _zoom_in; }
  engine::Button* zoom_out_button() const { return _zoom_out; }
  // The map opacity of the view.
  float view_opacity() const;
  void _tick_clock();
  void _layout();
  // Forgets the shared index (tests point the packaged folder elsewhere).
  static void _forget_index();

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  friend class MinimapView;
  static const engine::Json* _index();
  void _save_zoom();
  void _update_zoom_buttons();
  void _fade_view();

  engine::Label* _title = nullptr;
  engine::Label* _clock_icon = nullptr;
  engine::Label* _clock_time = nullptr;
  engine::Label* _clock_phase = nullptr;
  engine::Button* _channel = nullptr;
  MinimapView* _view = nullptr;
  engine::Button* _zoom_in = nullptr;
  engine::Button* _zoom_out = nullptr;
  int _zi = 2;
  int _bz = 0;
  engine::Vec2 _pan;
  engine::Image _base;
  std::shared_ptr<engine::Texture> _shown;
  double _base_scale = 1;
  std::vector<engine::Vec2> _torches;
  std::optional<engine::Image> _fog;
  std::vector<std::uint8_t> _seen_tiles;
  long long _last_fog = -1;
  int _mw = 0, _mh = 0;
  double _view_scale = 1;
  int _clock_shown = -1;
  std::uint64_t _frames = 0;
  bool _built_ui = false;
};

// The clipped map drawing inside the minimap; it turns pointer input into zoom, pan and toggle.
class MinimapView : public engine::Control {
 public:
  explicit MinimapView(Minimap* owner);

  // One (texture, rectangle) waiting to be drawn.
  struct Stamp {
    std::shared_ptr<engine::Texture> tex;
    engine::Rect2 rect;
  };
  // A marker picture of the shared cache: "disc", "diamond" or "glow".
  static std::shared_ptr<engine::Texture> _marker_tex(std::string_view kind, double r, double w, engine::Color fill,
                                                      engine::Color line);
  // The pixels of a marker picture (what _marker_tex uploads).
  static engine::Image _marker_image(std::string_view kind, double r, double w, engine::Color fill,
                                     engine::Color line);
  static std::string _marker_key(std::string_view kind, double r, double w, engine::Color fill, engine::Color line);
  static std::size_t _marker_cache_size();
  void _mark(engine::Vec2 p, double r, engine::Color fill, engine::Color line, double w);
  void _diamond(engine::Vec2 p, double s, engine::Color fill, engine::Color line, double w);
  void _glow(engine::Vec2 p, double r, engine::Color c);
  void _stamp(const std::shared_ptr<engine::Texture>& tex, engine::Vec2 p);
  // Draws the queue grouped by texture (first queued first) and empties it.
  void _flush_stamps(engine::DrawList& list);
  const std::vector<Stamp>& queue() const { return _queue; }
  // The dashes of a rectangle's outline, as (from, to) segments, top, right, bottom, left.
  static std::vector<std::pair<engine::Vec2, engine::Vec2>> _dashes(engine::Rect2 r, double on, double off);
  // The player's arrow: four corners for a facing and the size a.
  static std::array<engine::Vec2, 4> arrow(const std::string& facing, double a, engine::Vec2 at);

  // Draw-time test hooks: the monotonic milliseconds of the pulses.
  std::function<double()> clock_ms;

 protected:
  void _draw(engine::DrawList& list) override;
  void _gui_input(const engine::InputEvent& event) override;

 private:
  void _draw_view(engine::DrawList& list);
  Minimap* _mm;
  std::vector<Stamp> _queue;
  bool _pressed = false;
  bool _dragged = false;
  engine::Vec2 _press;
};

}  // namespace nadrel
