#pragma once
// FeedbackWindow lets a player report a bug or propose a feature, and lists the reports already
// filed: known bugs with their status and severity, and feature requests with up-votes that each
// account gives or takes back (the server toggles the vote).
//
// One report at a time: "Submit" is disabled from sending to the answer, so a double press files
// no duplicate. Report titles come from other players and enter rich text escaped; the rest is in
// plain labels. A list that fails to load says so, apart from an empty list.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "feedback". Switching
// tabs rebuilds the body; replies for a tab no longer shown, or after the window closed, are
// dropped. Main thread only.
#include "client/net/api.h"
#include "client/ui/game_window.h"
#include "client/ui/windows/letter_records.h"

#include "engine/core/task.h"
#include "engine/render/color.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class BoxContainer;
class Button;
class DropDown;
class Label;
class TextBox;
class TextField;
}  // namespace engine

namespace nadrel {

class FeedbackWindow : public GameWindow {
 public:
  static constexpr float WIDTH_PX = 640.0f;
  static constexpr float HEIGHT_PX = 640.0f;
  static constexpr std::size_t TITLE_MAX = 200;
  static constexpr std::size_t DESCRIPTION_MAX = 2000;
  static constexpr const char* EMPTY_TITLE_TEXT = "Please enter a title.";
  static constexpr const char* SEND_FAILED_TEXT = "Couldn't send it.";
  static constexpr const char* LIST_FAILED_TEXT = "Couldn't load the list — close the window and try again.";

  struct Look {
    std::string_view key;
    std::string_view label;
    std::string_view hex;
  };
  static constexpr std::array<Look, 4> STATUS{{{"open", "Open", "#446655"},
                                               {"in_progress", "In Progress", "#ccaa33"},
                                               {"resolved", "✓ Done", "#44cc77"},
                                               {"wont_fix", "Won't Fix", "#cc4444"}}};
  static constexpr std::array<Look, 4> SEV{{{"low", "🟢 Low", "#44cc77"},
                                            {"medium", "🟡 Medium", "#ccaa33"},
                                            {"high", "🟠 High", "#ff8844"},
                                            {"critical", "🔴 Critical", "#ff4444"}}};

  FeedbackWindow();
  ~FeedbackWindow() override;

  FeedbackWindow* setup();

  // ---- rules ----
  // The first `n` characters of the text without surrounding blanks.
  static std::string cut(const std::string& text, std::size_t n);
  // The body of a report.
  static engine::Json report_body(const std::string& kind, const std::string& title, const std::string& description,
                                  const std::string& severity);
  // The status's look ("Open" for one it does not know); the severity's, or none.
  static const Look& status_look(std::string_view key);
  static const Look* sev_look(std::string_view key);
  // A row's heading in rich text: the escaped title, the status and, on bugs, the severity.
  static std::string heading_markup(const BugReport& r, bool bug_tab);
  static std::string vote_text(std::int64_t upvotes) { return "👍 " + std::to_string(upvotes); }
  static engine::Color vote_color(bool voted);

  void submit();
  void _show(int index);

  std::string kind = "bug";
  bool sending = false;
  engine::Label* message() const { return _message; }
  engine::Button* submit_button() const { return _submit; }
  engine::TextField* title_field() const { return _title; }
  engine::TextBox* description_field() const { return _description; }
  engine::BoxContainer* list() const { return _list; }

 private:
  engine::Task<void> _send(std::uint64_t form, engine::Json body);
  engine::Task<void> _load(std::uint64_t form);
  engine::Task<void> _upvote(std::uint64_t form, std::int64_t id, engine::Button* button);
  void _say(const std::string& text, engine::Color color);

  std::uint64_t _form = 0;  // bumped with each tab shown
  engine::TextField* _title = nullptr;
  engine::TextBox* _description = nullptr;
  engine::DropDown* _severity = nullptr;
  engine::Label* _message = nullptr;
  engine::Button* _submit = nullptr;
  engine::BoxContainer* _list = nullptr;
};

}  // namespace nadrel
