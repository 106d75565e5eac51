#pragma once
// LeaderboardWindow shows the server's rankings in four tabs: level, gold, play time and duel
// results. The server ranks and cuts the lists; the window fetches them once when it opens and
// draws them in the order received, marking the player's own row.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "leaderboard"; the
// reply is dropped when it arrives after the window closed. Main thread only.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nadrel {

class LeaderboardWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 620.0f;
  static constexpr float HEIGHT_PX = 600.0f;
  static constexpr const char* LOADING_TEXT = "Loading…";
  static constexpr const char* FAILED_TEXT = "Failed to load leaderboard.";
  static constexpr const char* EMPTY_TEXT = "No data yet — go earn your glory!";

  struct Board {
    std::string_view key;
    std::string_view label;
  };
  static constexpr std::array<Board, 4> TABS{{{"level", "Level"}, {"gold", "Gold"}, {"playtime", "Playtime"}, {"pvp", "PvP"}}};

  LeaderboardWindow();
  ~LeaderboardWindow() override;

  LeaderboardWindow* setup();

  // What a row shows as its value on a board; the place mark of the n-th row (from 0).
  static std::string value_text(std::string_view board, const engine::Json& row);
  static std::string place_text(std::size_t n);
  // "67%", or "—" without decided duels; halves round up.
  static std::string pvp_rate(std::int64_t wins, std::int64_t losses);
  // The name a row shows: `char_name`, else `username`.
  static std::string name_of(const engine::Json& row);

  engine::Json data;

  void _show_board(int index);

 private:
  engine::Task<void> _load();
};

}  // namespace nadrel
