#pragma once
// QuantityDialog: the one "how many?" dialog of the item windows (depositing or taking part of a
// stack, buying, selling). An optional item name over a number box from 1 to the maximum, with
// optional "−" and "+" steppers around it, a button that sets the maximum (its label, and whether
// it stands beside the box, under it or in the foot, are the caller's), an optional "Max N" line,
// an optional total line that follows the number (a price, what is left), and Cancel and the
// accepting button (named by the caller). Accepting hands over the number, clamped into 1..max;
// nothing is handed over for a maximum below 1. The caller may refuse a number on accepting (the
// dialog then stays open and says why).
//
// Lifetime: a GameWindow on UI's stack; with an owner it closes when the owner closes, and its
// answer is dropped once the owner is gone. Main thread only.
#include "client/ui/game_window.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class NumberBox;
class Label;
}  // namespace engine

namespace nadrel {

enum class MaxPlace { beside, below, foot };

struct QuantityOptions {
  std::string title = "QUANTITY";
  std::int64_t start = 1;
  std::int64_t max = 1;
  std::string max_label = "Max";
  MaxPlace max_place = MaxPlace::beside;
  // The line under the box for a number; none when empty.
  std::function<std::string(std::int64_t)> total;
  std::optional<engine::Color> total_color;
  // Shown over the box (size 15, bright) when not empty.
  std::string item_name;
  std::string ok_label = "OK";
  // "−" and "+" buttons around the box.
  bool steppers = false;
  // The line "Max " + the maximum under the box.
  bool max_line = false;
  std::string cancel_label = "Cancel";
  float width = 0;  // 0: the dialog's own width
  // Asked on accepting: a text refuses the number, shows on the total line and keeps the dialog
  // open for another choice.
  std::function<std::string(std::int64_t)> refuse;
};

class QuantityDialog : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 380.0f;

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
  engine::Button* minus_button = nullptr;
  engine::Button* plus_button = nullptr;
  engine::Button* ok_button = nullptr;

 private:
  void _show_total();
  QuantityOptions _opt;
  std::function<void(std::int64_t)> _on_ok;
  engine::Weak<engine::Node> _owner;
  bool _had_owner = false;
};

}  // namespace nadrel
