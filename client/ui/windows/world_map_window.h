#pragma once
// WorldMapWindow shows the seven regions of the world as pins on the painted world picture, joined
// by roads in journey order: each pin shows its region's state (here, cleared, open, locked) and
// the world boss's portrait where the boss is out. Under the picture a row counts the restored
// shards; a side column describes the selected region and lists the journey. Opened at a waystone
// it also travels: a double click on an open region's pin, or the card's travel button, sends one
// warp request at a time and closes the window when the server agrees.
//
// Lifetime: a window on UI's stack under the key "map", made by the windows host's maker with the
// travel flag. Its data loads once per opening; every wait (the data, the picture, the portraits,
// a warp) checks the window still stands before going on, so a late reply is dropped. Main thread.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Texture;
class TextureRect;
}  // namespace engine

namespace nadrel {

class WorldMapWindow : public GameWindow {
 public:
  static constexpr std::array<std::string_view, 7> ROMAN{"I", "II", "III", "IV", "V", "VI", "VII"};
  static constexpr std::array<engine::Vec2, 7> PIN_POS{{{52, 28}, {42, 82}, {27, 35}, {24, 68}, {78, 40}, {75, 78}, {53, 52}}};
  static const std::array<std::string_view, 7> LORE;
  static constexpr const char* PICTURE_PATH = "/images/worldmap.png";
  static constexpr const char* NO_SERVER_TEXT = "Couldn't reach the server.";
  static constexpr float MEDAL_PX = 34.0f;
  static constexpr int ROAD_POINTS = 25;

  enum class State { current, cleared, open, locked };

  // --- the rules, as plain functions ---
  static State state_of(const engine::Json& region);
  static std::string_view state_label(State s);
  static engine::Color state_colour(State s);
  // The region number of the world boss, or -1.
  static int boss_region(const engine::Json& data);
  // The monster picture id of a world boss's name, or "".
  static std::string_view boss_sprite(std::string_view name);
  // The numeral of region i: its roman numeral, past the table its number.
  static std::string numeral(int i);
  // The drawn picture inside `area` for a picture of `pic` pixels (the whole area without one).
  static engine::Rect2 img_rect(engine::Rect2 area, engine::Vec2 pic);
  // Region i's pin point in a drawn picture rectangle.
  static engine::Vec2 pin_xy(engine::Rect2 picture, int i);
  // The road into region i (i >= 1) from a to b: 25 points of its curve.
  static std::vector<engine::Vec2> road(engine::Vec2 a, engine::Vec2 b, int i, float picture_w);
  // "☠ Name — World boss · 3 min left".
  static std::string boss_line(const engine::Json& boss);
  // The card's last line for a region that is not current (travel offer aside): the fountain
  // hint for an open region, the road's condition for a locked one.
  static std::string road_line(const engine::Json& regions, int i);
  // A journey button's text.
  static std::string journey_text(const engine::Json& region, int i, bool boss);
  // The map request's path for a session id (encoded, so no id changes the query).
  static std::string map_path(std::string_view session_id);

  WorldMapWindow();
  ~WorldMapWindow() override;

  WorldMapWindow* setup(bool can_travel);

  // A left press on region i's pin (double: the second press of a double click).
  void pin_pressed(int i, bool double_click);
  void _select(int i);
  void _warp(int i);

  bool travel = false;
  engine::Json data = engine::Json::object();
  int selected = -1;
  bool warping = false;

  engine::Control* area = nullptr;      // the picture's place
  engine::TextureRect* picture = nullptr;
  engine::Control* overlay = nullptr;   // roads and clouds, under the pins
  engine::Control* pins = nullptr;      // one pin per region, in region order
  engine::Control* progress = nullptr;
  engine::Control* side = nullptr;
  engine::Label* message = nullptr;     // a load that failed says why here

 protected:
  void _process(double delta_s) override;

 private:
  friend class WorldMapOverlay;
  engine::Task<void> _load();
  engine::Task<void> _boss_tex(engine::Weak<engine::Control> portrait, std::string url);
  engine::Task<void> _run_warp(int i);
  void _render();
  void _render_pins();
  void _render_progress();
  void _render_side();
  void _layout_pins();
  engine::Rect2 _picture_rect() const;
  const engine::Json& _regions() const;

  engine::Vec2 _pic_size;
  std::vector<std::unique_ptr<engine::Node>> _retired;
};

}  // namespace nadrel
