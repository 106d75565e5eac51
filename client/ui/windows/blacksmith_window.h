#pragma once
// BlacksmithWindow raises a piece of gear by one enhancement level for one gem of the fitting tier.
// The left column lists the player's equipment; the right column shows the chosen piece, the gems
// that fit it and a preview of the gain with the chance of success and the downgrade on failure.
// "ENHANCE" sends "enhance_item" {gem_tier, item_index}; the server decides the outcome, and its
// acknowledgement brings the fresh lists and opens the result dialog.
//
// The smith is a server prompt: the player closing the window answers it with the empty choice;
// the windows host clears that answer when the server closes the window, or when a new
// "open_blacksmith" replaces it. An acknowledgement that is lost (the connection dropped, or none
// within AckedRequest::TIMEOUT_S) frees "ENHANCE" again.
//
// Lifetime: a window on UI's stack under the key "blacksmith", freed on closing; later
// acknowledgements are dropped. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/items.h"
#include "client/ui/windows/acked_request.h"

#include "engine/core/signal.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class ItemCell;

class BlacksmithWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 980.0f;
  static constexpr float HEIGHT_PX = 600.0f;
  static constexpr int GRID_COLUMNS = 4;
  static constexpr int GRID_CELL_PX = 72;
  static constexpr int MAX_LEVEL = 10;
  static constexpr const char* PICK_TEXT = "Select an item to enhance";
  static constexpr const char* AT_MAX_TEXT = "Item already at maximum (+10)";

  BlacksmithWindow();
  ~BlacksmithWindow() override;

  BlacksmithWindow* setup(const engine::Json& payload);

  // ---- rules ----
  static int success_rate(std::int64_t level, std::string_view tier);
  static std::string fail_type(std::int64_t level);
  static std::string stat_label(std::string_view item_type);
  static int bonus_power(std::string_view tier);
  static std::int64_t _step(const ItemRecord& it);
  // The gem tier a piece takes: epic for a mythic piece, else its own (common by default).
  static std::string wanted_tier(const ItemRecord& it);
  // The name with " +L" unless the level is 0 or the name already carries it.
  static std::string level_name(const ItemRecord& it);

  void select(int index);
  void choose_gem(const std::string& tier);
  void enhance();
  void _render();

  engine::Json equipment = engine::Json::array();
  engine::Json gems = engine::Json::array();
  int selected = -1;
  std::string gem_tier;
  AckedRequest requests;
  // Answers the server's prompt on closing (Game::send_choice unless tests set another).
  std::function<void(const std::string&)> answer;

  engine::Button* enhance_button() const { return _enhance; }
  engine::Label* status_label() const { return _status; }
  engine::Control* preview() const { return _preview; }
  const std::vector<ItemCell*>& cells() const { return _cells; }
  const std::vector<engine::Button*>& gem_buttons() const { return _gem_buttons; }

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  void _grid();
  void _detail();
  void _show_preview(const ItemRecord& it);
  void _result(const engine::Json& ack, const std::string& name);
  const engine::Json* _chosen() const;

  engine::Control* _grid_box = nullptr;
  engine::Control* _detail_box = nullptr;
  engine::Control* _preview = nullptr;
  engine::Label* _status = nullptr;
  engine::Button* _enhance = nullptr;
  std::vector<ItemCell*> _cells;
  std::vector<engine::Button*> _gem_buttons;
  engine::ScopedConnection _net_conn;
};

}  // namespace nadrel
