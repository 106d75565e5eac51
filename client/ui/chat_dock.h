#pragma once
// ChatDock is the chat panel that is always on the page, over the lower-left corner of the area
// that shows the menu and the world: the chat log, the activity log, the input row with its
// channel, emoji and send buttons, and, when the player wants it, a column of the players online.
// It folds to a small strip, resizes by its two handles, follows the chat settings of the store,
// and keeps its own size and channel in the section "chat" of the settings file. It draws the
// server's chat, whisper and notice lines, sends lines with a 2 s cooldown, runs the slash
// commands, completes names after "@" with Tab, and hands world and channel lines to the world's
// speech bubbles.
//
// Callers reach it through `chat` of UI: the HUD reads cover_height and cover_width every frame
// and writes its feed with activity; the shell gives the focus on Enter and folds it on the key
// action "chat"; the world screen and the pad driver ask typing.
//
// Lifetime: made by the main shell at every build of the page and freed with the page; it starts
// disabled and folded until "game_started". Its waits (sending, the emoji pop-up) belong to it.
// Main thread only.
#include "client/ui/chat_text.h"

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/ui/panel_container.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class Control;
class Label;
class RichTextLabel;
class StackContainer;
class TextField;
}  // namespace engine

namespace nadrel {

class ChatDock : public engine::PanelContainer {
 public:
  static constexpr float MARGIN = 10.0f;
  static constexpr float STRIP_W = 118.0f;
  static constexpr float STRIP_H = 34.0f;
  static constexpr float DEFAULT_W = 470.0f;
  static constexpr float DEFAULT_H = 240.0f;
  static constexpr float MIN_W = 340.0f;
  static constexpr float MIN_H = 140.0f;
  static constexpr float ONLINE_EXTRA = 172.0f;
  static constexpr float HANDLE_PX = 6.0f;
  static constexpr float MAX_SHARE = 0.7f;
  static constexpr std::int64_t COOLDOWN_MS = 2000;
  static constexpr int MAX_CHARS = 200;
  // Each log keeps its newest lines only, so a long game costs no more memory or layout than this.
  static constexpr size_t LOG_LINES = 1000;
  // Lines past LOG_LINES a log may hold before the oldest go, all in one trim: dropping the front
  // of a long log costs in proportion to its length, so it is done once per this many lines.
  static constexpr size_t LOG_SLACK = 100;
  // The community server's invite page (a build setting); opened only when it is an https address.
  static constexpr std::string_view DISCORD = NADREL_COMMUNITY_URL;
  static constexpr std::string_view SECTION = "chat";
  static const std::array<std::string_view, 39> EMOJIS;

  ChatDock();
  ~ChatDock() override;

  // --- what the rest of the client asks ---
  float cover_height() const;
  float cover_width() const;
  bool typing() const;
  void focus();
  void put_text(const std::string& text);
  void set_hidden(bool hidden);
  void toggle_hidden() { set_hidden(!hidden_dock); }
  void set_enabled(bool on);
  void reset_layout();

  // --- lines ---
  // Sends one line; true when the server took it. Nothing is drawn: the server echoes it.
  engine::Task<bool> post(std::string text, std::string chan = "world", std::string to = "");
  void system(const std::string& text);
  static std::string esc(std::string_view text);
  void activity(const std::string& markup);
  void saved();
  // Enter or "SEND": a command, a line to the current channel, or nothing.
  void submit(const std::string& typed);

  float dock_width = DEFAULT_W;
  float dock_height = DEFAULT_H;
  bool hidden_dock = false;
  // The players of the last "player_list", bots left out.
  engine::Json online = engine::Json::array();

  // --- state others and tests read ---
  bool enabled() const { return _enabled; }
  bool folded() const { return hidden_dock || !_enabled; }
  const std::string& channel() const { return _chan; }
  int tab() const { return _tab; }
  void show_tab(int index);
  bool online_shown() const;
  engine::TextField* input() const { return _input; }
  engine::RichTextLabel* chat_log() const { return _chat_log; }
  engine::RichTextLabel* activity_log() const { return _activity_log; }
  engine::Button* strip() const { return _strip; }
  engine::Button* chan_button() const { return _chan_btn; }
  engine::Button* tab_button(int i) const { return _tab_btns[size_t(i)]; }
  engine::Button* online_link() const { return _online_link; }
  engine::BoxContainer* online_list() const { return _online_list; }
  engine::Control* height_handle() const { return _h_handle; }
  engine::Control* width_handle() const { return _w_handle; }
  float scale_k() const { return _k; }
  // Presses Tab in the input line (completion).
  void tab_complete();
  // Places the dock again from its parent's size.
  void place();

  // Where the community link goes: the system browser unless a test replaces it.
  static void set_url_opener(std::function<void(const std::string&)> fn);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _build();
  void _load_prefs();
  void _save_pref(std::string_view key, engine::Json value);
  void _apply_look();
  void _apply_fold();
  void _on_setting(const std::string& key);
  void _on_event(const std::string& name, const engine::Json& data);
  void _set_channel(const std::string& key);
  void _pick_channel();
  void _show_online(bool shown);
  void _refresh_online_link();
  void _fill_online(const engine::Json& players);
  void _append_chat(const std::string& markup, bool live);
  void _trim(engine::RichTextLabel* log);
  void _mark_unread();
  void _run_command(const std::string& text);
  void _channel_command(const std::string& key, const std::string& text);
  void _rain(const std::string& rest);
  void _look_up(const std::string& word, const std::function<void(const engine::Json&)>& one,
                const std::string& many_text);
  void _open_emojis();
  void _on_link(engine::RichTextLabel* log, const std::string& value);
  void _handle_input(engine::Control* handle, const engine::InputEvent& e, bool vertical);
  void _spawn_post(std::string text, std::string chan, std::string to);
  void _watch_parent();
  std::int64_t _now_ms() const;

  engine::Control* _row = nullptr;
  engine::Control* _main = nullptr;
  engine::Control* _h_handle = nullptr;
  engine::Control* _w_handle = nullptr;
  engine::Button* _strip = nullptr;
  std::array<engine::Button*, 2> _tab_btns{};
  engine::Button* _clear_btn = nullptr;
  engine::Button* _online_link = nullptr;
  engine::StackContainer* _logs = nullptr;
  engine::RichTextLabel* _chat_log = nullptr;
  engine::RichTextLabel* _activity_log = nullptr;
  engine::Button* _chan_btn = nullptr;
  engine::TextField* _input = nullptr;
  engine::Button* _emoji_btn = nullptr;
  engine::Control* _online_col = nullptr;
  engine::BoxContainer* _online_list = nullptr;

  bool _enabled = true;  // set_enabled(false) at the end of the build makes it false
  bool _built = false;
  std::string _chan = "world";
  int _tab = 0;
  int _unread_folded = 0;
  int _unread_tab = 0;
  std::int64_t _cooldown_until_ms = 0;
  Completion _cycle;
  float _k = 1.0f;
  bool _dragging = false;
  engine::Vec2 _drag_last;
  engine::Weak<engine::Node> _watched_parent;
  engine::Connection _parent_conn;
  bool _scale_hooked = false;
};

}  // namespace nadrel
