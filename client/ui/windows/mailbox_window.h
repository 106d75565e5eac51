#pragma once
// MailboxWindow lists the account's letters on the left and shows the selected one in a reader on
// the right: subject, sender, body, and the gold and items attached with "Take" while they wait.
// "Take all" in the foot takes every waiting attachment. Opening a letter marks it read; every
// unread count the window learns goes to Game::set_mail_unread (the top bar's badge).
//
// The window changes nothing locally but the read mark: each take or delete is a request, and a
// success reloads the list. Loads are tagged, so the latest request wins, not the latest reply;
// a load with `keep_status` keeps the status line (the host's "mail_new", and after a take, whose
// message stays through the reload). The selection stays on the same letter through reloads.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "mail". Replies that
// arrive after it closed are dropped, except that a mark-read reply still updates the unread count.
// Main thread only.
#include "client/net/api.h"
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"
#include "client/ui/windows/letter_records.h"

#include "engine/core/task.h"
#include "engine/render/color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class MailboxWindow : public GameWindow, public MailWindow {
 public:
  static constexpr float WIDTH_PX = 760.0f;
  static constexpr float HEIGHT_PX = 520.0f;
  static constexpr float LIST_MIN_W_PX = 270.0f;
  static constexpr float ROW_MIN_H_PX = 54.0f;
  static constexpr int CELL_PX = 52;

  static constexpr const char* LOADING_TEXT = "Loading…";
  static constexpr const char* EMPTY_LIST_TEXT = "Your mailbox is empty.";
  static constexpr const char* EMPTY_READER_TEXT = "Purchases from the shop and gifts from the team arrive here.";
  static constexpr const char* TAKING_TEXT = "Taking…";
  static constexpr const char* TAKING_ALL_TEXT = "Taking everything…";
  static constexpr const char* TAKE_FAILED_TEXT = "Couldn't take it.";
  static constexpr const char* DELETE_FAILED_TEXT = "Couldn't delete it.";
  static constexpr const char* NOTHING_LEFT_TEXT = "Nothing left to take.";
  static constexpr const char* INTO_BAG_TEXT = "✦ Into your bag: ";
  static constexpr const char* REFUNDED_TEXT = "This purchase was refunded.";
  static constexpr const char* MAX_ROLL_TEXT = "★ Max roll";

  MailboxWindow();
  ~MailboxWindow() override;

  MailboxWindow* setup();
  void _load(bool keep_status = false) override;
  void status(const std::string& text, engine::Color color = Style::ACCENT);

  // ---- rules ----
  // The letter to select after a load: the selected id while the list holds it, else the first
  // letter's id, else -1.
  static std::int64_t selection_after(const std::vector<MailLetter>& mail, std::int64_t selected);
  // "◉ 1,234 gold".
  static std::string gold_text(std::int64_t amount);
  // The row's two lines: subject (with "  ✉" while attachments wait), then sender · date.
  static std::string row_text(const MailLetter& l);
  // The line under the attachments when there is no "Take": refunded, taken by, or "".
  static std::string claim_line(const MailLetter& l);
  // What a take says for its reply, with its colour; `ok` false when the list must not reload.
  struct TakeOutcome {
    std::string text;
    engine::Color color;
    bool ok = false;
  };
  static TakeOutcome take_outcome(const RequestResult& r);

  // The player's doings.
  void select(std::int64_t id);
  void take(std::int64_t id);
  void take_all();
  void remove(std::int64_t id);

  std::vector<MailLetter> mail;
  std::int64_t _sel = -1;
  std::string status_text;
  engine::Color status_color = Style::ACCENT;

  const MailLetter* selected() const;
  engine::BoxContainer* list() const { return _list; }
  engine::BoxContainer* reader() const { return _reader; }
  engine::Label* status_label() const { return _status; }
  const std::vector<engine::Button*>& rows() const { return _rows; }

 private:
  engine::Task<void> _load_task(std::uint64_t token, bool keep_status);
  engine::Task<void> _take_task(std::string path);
  engine::Task<void> _delete_task(std::int64_t id);
  void _mark_read(MailLetter& l);
  void _render();
  void _show_reader(const MailLetter& l);

  std::uint64_t _load_token = 0;
  engine::BoxContainer* _list = nullptr;
  engine::BoxContainer* _reader = nullptr;
  engine::Label* _status = nullptr;
  std::vector<engine::Button*> _rows;
};

}  // namespace nadrel
