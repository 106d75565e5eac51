#pragma once
// LoginRewardWindow pays the reward of the day in a seven-day streak of logins: a row of day
// circles (the days claimed in this streak ticked, today's in gold), today's reward, and "CLAIM",
// which asks POST "/api/login-reward/claim" once and shows what was paid. A failed claim just
// offers the button again.
//
// Lifetime: a window on UI's stack under the key "login-reward", opened by the windows host's
// daily sequence with the reply of GET "/api/login-reward"; a reply that arrives after closing is
// dropped. Main thread only.
#include "client/ui/game_window.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <string>

namespace engine {
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class LoginRewardWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 480.0f;
  static constexpr int DAYS = 7;
  static constexpr float CIRCLE_PX = 40.0f;

  enum class DayLook { claimed, today, later };
  struct Day {
    DayLook look = DayLook::later;
    std::string mark;  // "✓", "★" or the day number
  };
  // How day `i` (1 to 7) shows for a streak and the day on offer now.
  static Day day(int i, std::int64_t streak, std::int64_t next_day);
  // The toast of a claim: "✦ Day d reward: +g g[ + item]!".
  static std::string claimed_toast(const engine::Json& claim);

  LoginRewardWindow();
  ~LoginRewardWindow() override;

  LoginRewardWindow* setup(const engine::Json& status);
  void _claim_pressed();

  engine::Label* symbol = nullptr;
  engine::Label* day_line = nullptr;
  engine::Button* claim_button = nullptr;
  engine::Button* later_button = nullptr;
  engine::Control* circles = nullptr;

 private:
  engine::Task<void> _claim();
  void _reward_lines(const engine::Json& reward);
  engine::Control* _lines = nullptr;
};

}  // namespace nadrel
