#pragma once
// QuantityDialog: the one "how many?" dialog of the item windows (depositing or taking part of a
// stack, buying, selling). A number box from 1 to the maximum, a button that sets the maximum
// (its label and whether it stands beside the box or under it are the caller's), an optional
// total line that follows the number (a price, what is left), and Cancel / OK. OK hands over the
// number, clamped into 1..max; nothing is handed over for a maximum below 1.
//
// Lifetime: a GameWindow on UI's stack; with an owner it closes when the owner closes, and its
// answer is dropped once the owner is gone. Main thread only.
#include "client/ui/game_window.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class NumberBox;
class Label;
}  // namespace engine

namespace nadrel {

enum class MaxPlace { beside, below };

struct QuantityOptions {
  std::string title = "QUANTITY";
  std::int64_t start = 1;
  std::int64_t max = 1;
  std::string max_label = "Max";
  MaxPlace max_place = MaxPlace::beside;
  // The line under the box for a number; none when empty.
  std::function<std::string(std::int64_t)> total;
};

class QuantityDialog : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 360.0f;

  // Opens the dialog; null when there is no UI or the maximum is below 1.
  static QuantityDialog* open(QuantityOptions options, std::function<void(std::int64_t)> on_ok,
                              const engine::Node* owner = nullptr);

  explicit QuantityDialog(QuantityOptions options);
  std::int64_t value() const;
  void set_value(std::int64_t v);
  void accept();

  engine::NumberBox* number = nullptr;
  engine::Button* max_button = nullptr;
  engine::Label* total_line = nullptr;

 private:
  void _show_total();
  QuantityOptions _opt;
  std::function<void(std::int64_t)> _on_ok;
  engine::Weak<engine::Node> _owner;
  bool _had_owner = false;
};

}  // namespace nadrel
