#pragma once
// DailyChestWindow offers the day's treasure chest after a game starts: "OPEN CHEST" shakes the
// chest, then claims it with one request (POST "/api/daily-chest/open"); the reward the server
// picked, gold or an item, is shown in place of the chest. A failure names the server's error and
// lets the player try again.
//
// Lifetime: a window on UI's stack under the key "daily-chest", opened by the windows host's daily
// sequence (which waits for it to close before the login reward). Closing during the shake sends
// nothing; a reply that arrives after closing is dropped. Main thread only.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace engine {
class Button;
class CanvasItem;
class Label;
}  // namespace engine

namespace nadrel {

class DailyChestWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 440.0f;
  static constexpr int SWINGS = 6;
  static constexpr double SWING_S = 0.08;
  static constexpr double SETTLE_S = 0.05;
  static constexpr float TILT_RAD = 0.12f;
  static constexpr const char* GOLD_HEX = "#f0c46a";
  static constexpr const char* FAILED_TEXT = "Could not open chest.";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> TIER_LABEL{
      {{"common", "Common"}, {"uncommon", "Uncommon"}, {"legendary", "Legendary"}, {"epic", "Epic"}}};

  DailyChestWindow();
  ~DailyChestWindow() override;

  DailyChestWindow* setup();
  void _open();

  static std::string tier_label(std::string_view tier);

  engine::Label* chest = nullptr;
  engine::Label* line = nullptr;
  engine::Label* reward = nullptr;
  engine::Label* reward_sub = nullptr;
  engine::Button* open_button = nullptr;
  engine::Button* later_button = nullptr;
  // The chest's tilt now, in radians.
  float tilt() const;

 private:
  engine::Task<void> _claim();
  void _show(const engine::Json& reward);
  engine::CanvasItem* _pivot = nullptr;
};

}  // namespace nadrel
