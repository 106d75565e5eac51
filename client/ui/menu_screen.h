#pragma once
// MenuScreen turns the server's text menu into cards and buttons. Before the world the server
// writes terminal output (colour codes, box frames, "[1]" option lines) and then asks a question
// with its list of valid answers; the screen keeps the output in a text buffer and builds a card
// for each question: a caption from the last framed title, the last body lines, and one button per
// answer labelled from the output. It also shows the hero selection, story scrolls, the channel
// picker, hosts the hero creator while it exists, veils itself while the world loads, and shows
// the connection status in its status line. Every answer goes back through Game::send_choice.
//
// The text work (buffer, caption, body, labels, buttons) is in static functions, so it can be
// checked without a screen.
//
// Lifetime: made by the main shell inside the page's frame at every build of the page, freed
// with the page. It listens to Game::inst() while both are in the tree; its waits (the title-list
// retry) belong to it and stop when it leaves. Overlays are its children; the option and free-text
// rows are kept by the screen and only lent to the prompt card. Main thread only.
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/ui/control.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class FlowContainer;
class Label;
class PanelContainer;
class TextField;
class BoxContainer;
}  // namespace engine

namespace nadrel {

// One answer button of a prompt card: what it sends and what it says.
struct MenuOption {
  std::string answer;
  std::string label;
  bool operator==(const MenuOption&) const = default;
};

class MenuScreen : public engine::Control {
 public:
  static constexpr float MARGIN_PX = 28.0f;
  static constexpr float PROMPT_WIDTH_PX = 640.0f;
  static constexpr float HEROES_WIDTH_PX = 900.0f;
  static constexpr float SCROLL_WIDTH_PX = 720.0f;
  static constexpr float CHANNELS_WIDTH_PX = 520.0f;
  static constexpr float SCROLL_MIN_H_PX = 380.0f;
  static constexpr int BODY_LINES = 14;
  static constexpr int LABEL_MAX_CHARS = 60;
  static constexpr int LABEL_CUT_CHARS = 58;
  static constexpr int FREE_TEXT_MAX_CHARS = 20;
  // The buffer keeps at most this much of the newest output (whole lines), far more than the
  // last screen's body lines and option lines need.
  static constexpr std::size_t BUFFER_MAX_BYTES = 64 * 1024;
  // The title-list retry: first ask again after this long, then again, then redraw.
  // Overlays lie over the page and its veil; the creator over any overlay.
  static constexpr int OVERLAY_Z = 10;
  static constexpr int CREATOR_Z = 20;
  static constexpr double TITLE_RETRY_FIRST_S = 2.0;
  static constexpr double TITLE_RETRY_NEXT_S = 3.0;
  static constexpr const char* ENTERING_TEXT = "Entering the world…";
  static constexpr const char* DEFAULT_CAPTION = "NADREL";

  enum class Overlay { none, prompt, heroes, scroll, channels };

  MenuScreen();
  ~MenuScreen() override;

  // Back to a blank menu after a login: no creator, no veil, no text, no overlay.
  void reset();
  int resets() const { return _resets; }

  // Answers the hero-selection question with "play", "new" or "del", ":" and the slot.
  void _send_slot(const std::string& verb, int slot);
  // The hero creator while it exists.
  engine::Weak<engine::Control> _creator;

  // --- what the screen shows, for the shell, the automation driver and tests ---
  Overlay overlay_kind() const { return _overlay_kind; }
  engine::Control* overlay() const { return _overlay.get(); }
  bool veiled() const;
  const std::string& buffer() const { return _buffer; }
  const std::string& status_text() const;
  // The option buttons now on the card (those being removed left out), in order.
  std::vector<engine::Button*> option_buttons() const;
  bool free_text_shown() const;
  engine::TextField* free_text_field() const { return _free_field; }
  // The caption and body of the prompt card now open ("" when none).
  std::string card_caption() const;
  std::string card_body() const;
  // The last creator error passed on (kept until the creator goes).
  const std::string& creator_error() const { return _creator_error; }

  // --- the text menu, without a screen ---
  // The buffer after one "output" chunk: history starts afresh, a clear-screen code drops what
  // came before it, title markers go.
  static std::string apply_output(std::string buffer, std::string_view text, bool is_history);
  // On text with the colour codes stripped:
  static std::string caption_of(std::string_view plain);
  static std::vector<std::string> body_lines_of(std::string_view plain, std::string_view caption);
  // Option key (lower case) -> label; the last "[key]" line wins.
  static std::map<std::string, std::string> option_labels(std::string_view plain);
  // The buttons for a list of valid answers.
  static std::vector<MenuOption> options_for(const engine::Json& valid, std::string_view plain);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _build();
  void _on_event(const std::string& name, const engine::Json& data);
  void _on_output(const engine::Json& data);
  void _on_prompt(const engine::Json& data);
  void _on_title_menu(const engine::Json& data);
  void _on_scroll(const engine::Json& data);
  void _on_channels(const engine::Json& data);
  void _on_create(const engine::Json& data);
  void _on_create_done();

  // Opens a fresh overlay (closing the open one) and returns the column to fill.
  engine::BoxContainer* _open_overlay(Overlay kind, float min_width);
  void _close_overlay();
  void _lend_rows(engine::BoxContainer* card);
  void _take_rows_back();
  void _clear_options();
  void _hide_free_text();
  void _build_card(const engine::Json& request);
  void _show_heroes();
  void _confirm_delete(int slot, const std::string& name);
  void _answer(const std::string& value);
  void _submit_free_text();
  void _set_veil(bool shown);
  void _set_chat_visible(bool shown);
  void _start_voice(const std::string& line, const std::string& speaker);
  void _stop_voice();
  engine::Task<void> _retry_title(int seq);
  bool _retry_still_needed(int seq) const;
  void _ask_again();

  int _resets = 0;
  std::string _buffer;
  std::string _creator_error;
  std::string _status;

  engine::Control* _veil = nullptr;
  engine::Label* _status_label = nullptr;
  engine::Weak<engine::Control> _overlay;
  Overlay _overlay_kind = Overlay::none;
  engine::Weak<engine::Control> _caption_label;
  engine::Weak<engine::Control> _body_label;

  // Lent to the prompt card while it is open; owned here otherwise.
  std::unique_ptr<engine::Control> _free_row_owned;
  std::unique_ptr<engine::Control> _options_row_owned;
  engine::Control* _free_row = nullptr;
  engine::TextField* _free_field = nullptr;
  engine::FlowContainer* _options_row = nullptr;

  engine::Json _last_title = nullptr;
  int _title_seq = 0;
  int _title_shown_seq = -1;  // none shown yet: even count 0 counts as not shown
  bool _title_dropped = false;
  bool _title_prompt_current = false;
  std::set<int> _retrying;

  engine::Weak<engine::Node> _game_seen;
  engine::ScopedConnection _event_conn;
  engine::ScopedConnection _state_conn;
};

}  // namespace nadrel
