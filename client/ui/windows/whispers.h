#pragma once
// WhisperHub runs the player's private conversations: direct ones with another player and group
// ones the server sets up. It keeps a tray of conversation tabs near the bottom-right corner of
// the screen and, for each conversation the player opens, a floating panel with message bubbles,
// an input row and an emoji picker; and it keeps the set of players whose whispers are blocked.
// A received whisper opens its panel by itself; the first opening of a conversation asks the
// server for its history and merges it with what arrived meanwhile, without doubling a message.
//
// Lifetime: a plain node, made by the windows host as its child "whispers" and living as long as
// it (the whole run). The tray and the panels live on UI's root; the hub holds them by weak
// handles and frees them when it goes. Conversations survive the end of a game. Its waits belong
// to it, and a reply that comes after its panel was removed changes only the conversation. Main
// thread only.
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"
#include "engine/ui/button.h"
#include "engine/ui/control.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class BoxContainer;
}  // namespace engine

namespace nadrel {

class WhisperHub : public engine::Node {
 public:
  static constexpr const char* BLOCKED_TEXT = "You blocked {}.";
  static constexpr const char* UNBLOCKED_TEXT = "You unblocked {}.";
  static constexpr float PANEL_W = 300.0f;
  static constexpr float PANEL_H = 320.0f;
  static constexpr float TRAY_RIGHT = 24.0f;
  static constexpr float TRAY_BOTTOM = 250.0f;
  static constexpr float FIRST_LEFT = 340.0f;  // a first panel's left edge from the right of the screen
  static constexpr float FIRST_UP = 640.0f;    // and its top from the bottom
  static constexpr float STEP_LEFT = 20.0f;
  static constexpr float STEP_UP = 24.0f;
  static constexpr int MAX_CHARS = 200;
  static const std::array<std::string_view, 32> EMOJIS;

  struct Message {
    std::string from;  // player id
    std::string name;
    std::string text;
    std::string time;
    bool operator==(const Message&) const = default;
  };
  struct Conversation {
    std::string type;  // "dm" or "group"
    std::string name;
    engine::Json members = engine::Json::array();
    std::vector<Message> messages;
    engine::Weak<engine::Control> win;
    engine::Weak<engine::Button> tab;
    int unread = 0;
    bool history = false;
  };

  WhisperHub();
  ~WhisperHub() override;

  // Makes the direct conversation with the player when there is none and opens its panel.
  void open(const std::string& pid, const std::string& name);
  // Opens a known conversation: clears its count, brings its panel forward or builds it.
  void open_convo(const std::string& id);
  // Forgets a conversation with its panel, tab, messages and history mark.
  void close_convo(const std::string& id);
  // Removes the panel and keeps the tab and the conversation.
  void minimise(const std::string& id);
  bool is_blocked(const std::string& pid) const { return blocked.contains(pid); }
  // Blocks the player when not blocked, else unblocks; the set changes only when the server
  // answers with `success` true.
  void toggle_block(const std::string& pid, const std::string& name);
  // Sends the text of a conversation's input (Enter or "SEND").
  void send(const std::string& id, const std::string& text);
  // The group invitation's prompt, and what it does with the name typed.
  void start_invite(const std::string& id);
  void invite(const std::string& id, const std::string& name);

  std::map<std::string, Conversation> convos;
  std::set<std::string> blocked;

  engine::Control* tray() const;
  engine::Control* panel_of(const std::string& id) const;
  engine::Button* tab_of(const std::string& id) const;
  // The text a tab shows for a conversation.
  static std::string tab_text(const Conversation& c);
  // The history reply's messages first, then those held that the reply does not have.
  static std::vector<Message> merged(const engine::Json& reply, const Conversation& c);

 protected:
  void _enter_tree() override;

 private:
  void _on_event(const std::string& name, const engine::Json& data);
  engine::Task<void> _load();
  Conversation& _make(const std::string& id, const std::string& type, const std::string& name,
                      const engine::Json& members = engine::Json());
  void _add_whisper(const engine::Json& d);
  void _add_message(const std::string& id, const engine::Json& sender, const std::string& text,
                    const std::string& time);
  void _refresh_tab(const std::string& id);
  void _build_panel(const std::string& id, std::optional<engine::Vec2> at = std::nullopt);
  void _rebuild(const std::string& id);
  void _bubble(engine::BoxContainer* column, const std::string& name, const std::string& text,
               const std::string& time, bool own, bool warning = false);
  void _scroll_soon(engine::Control* panel);
  void _clamp(engine::Control* panel);
  void _open_emojis(const std::string& id, engine::Button* from);
  engine::Task<void> _request_history(std::string id);
  engine::Task<void> _send(std::string id, std::string text);
  engine::Task<void> _invite(std::string id, std::string name);
  engine::Task<void> _toggle(std::string pid, std::string name);
  std::string _own_pid() const;

  engine::Weak<engine::Control> _tray;
  struct Drag {
    std::string id;
    engine::Vec2 offset;
    bool on = false;
  } _drag;
};

}  // namespace nadrel
