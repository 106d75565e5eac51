#pragma once
// AchievementsWindow lists every achievement the server defines, by category, with what the
// account has unlocked and how far it is towards the rest, and lets the player choose which earned
// title the account shows ("Titles"). The server decides what is unlocked; a title not earned is
// offered disabled, and the server refuses it again.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "achievements".
// Replies that arrive after it closed are dropped. Main thread only.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Label;
class ProgressBar;
}  // namespace engine

namespace nadrel {

class AchievementsWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 700.0f;
  static constexpr float HEIGHT_PX = 600.0f;
  static constexpr std::array<std::string_view, 11> CATS{"All",        "Combat",     "Dungeons", "Delves", "World Boss", "Crafting",
                                                         "PVP",        "Collection", "Misc",     "Legacy", "Titles"};
  static constexpr const char* NO_TITLE_TEXT = "(No title)";

  AchievementsWindow();
  ~AchievementsWindow() override;

  AchievementsWindow* setup();

  // ---- rules over the data ----
  // The tabs shown: every category, "Legacy" only when a definition is `legacy`.
  static std::vector<std::string> tabs_for(const engine::Json& data);
  // Whether a definition shows under a tab ("Legacy" also takes `legacy` definitions).
  static bool belongs(const engine::Json& def, std::string_view tab);
  // The unlocked ids that are still defined.
  static std::int64_t unlocked_count(const engine::Json& data);
  // The counter's value capped at the target (at least 1), and the target.
  struct Progress {
    std::int64_t value = 0;
    std::int64_t target = 1;
  };
  static Progress progress(const engine::Json& data, const engine::Json& def);
  // The definition ids in `order`, ascending (ties keep the server's order).
  static std::vector<std::string> sorted_ids(const engine::Json& data);
  // One card of the title picker.
  struct TitleCard {
    std::string title;  // "" for none
    std::string source;
    bool active = false;
    bool locked = false;
    std::string text() const;
  };
  static std::vector<TitleCard> title_cards(const engine::Json& data);

  void _load();
  void _set_title(const std::string& title);
  void _show(int index);

  engine::Json data;
  std::vector<std::string> tabs;
  engine::Label* progress_label() const { return _progress; }

 private:
  engine::Task<void> _load_task();
  engine::Task<void> _title_task(std::string title);
  void _card(const std::string& id, const engine::Json& def);
  void _picker();

  engine::Label* _progress = nullptr;
  engine::ProgressBar* _bar = nullptr;
};

}  // namespace nadrel
