#pragma once
// InnWindow is the face of the server's rest menu at an innkeeper: the greeting, the party with
// hit and mana points, the result of the last choice, the rests on offer with their prices, and
// the player's gold. It decides nothing itself: a rest answers the server's current prompt with
// the option's id, and the server answers with a new payload (`fill`) or closes the window
// (`server_closed`). The player leaving answers "3".
//
// After a rest is picked the options stay disabled until the server's next payload, its closing,
// or AckedRequest::TIMEOUT_S without either, so a double click answers one prompt, not two.
//
// Lifetime: a window on UI's stack under the key "inn", opened by the windows host on "open_inn"
// and refilled by later ones; freed on closing. Main thread only.
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class InnWindow : public GameWindow, public PayloadWindow, public RefillWindow {
 public:
  static constexpr float WIDTH_PX = 640.0f;
  static constexpr const char* LEAVE_CHOICE = "3";
  static constexpr const char* RESTED_TEXT = "Everyone is already well rested.";
  static constexpr const char* HP_HEX = "#c0392b";
  static constexpr const char* MP_HEX = "#3a7bd5";

  InnWindow();
  ~InnWindow() override;

  InnWindow* setup(const engine::Json& payload);
  void fill(const engine::Json& payload) override;
  void server_closed() override;
  // Answers the prompt with an option's id; nothing while an answer waits.
  void choose(const std::string& id);

  // The line of an option's button: icon, name, cost, then the description.
  static std::string option_text(const engine::Json& option);
  // The member's line: name, level and class, "✝" for the fallen.
  static std::string member_line(const engine::Json& member);

  // Answers the server's prompt (Game::send_choice unless tests set another).
  std::function<void(const std::string&)> answer;
  bool waiting() const { return _wait_left_s > 0; }
  bool left_by_server() const { return _left; }

  const std::vector<engine::Button*>& option_buttons() const { return _options; }
  engine::Label* gold_label() const { return _gold; }

 protected:
  void _process(double delta_s) override;

 private:
  void _send(const std::string& choice);
  void _enable_options();

  bool _left = false;
  double _wait_left_s = 0;
  std::vector<engine::Button*> _options;
  engine::Label* _gold = nullptr;
};

}  // namespace nadrel
