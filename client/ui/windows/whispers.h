#pragma once
// WhisperHub keeps the player's direct conversations with other players and the set of players
// whose whispers are blocked. Opening a conversation only says so in a toast until the whisper
// panels exist; blocking and unblocking already ask the server and keep its answer.
//
// Lifetime: a plain node, made by the windows host as its child "whispers" and living as long as
// it (the whole run). Its waits belong to it. Main thread only.
#include "engine/core/node.h"
#include "engine/core/task.h"

#include <set>
#include <string>

namespace nadrel {

class WhisperHub : public engine::Node {
 public:
  static constexpr const char* OPEN_TEXT = "Whispers with {} are not available yet.";
  static constexpr const char* BLOCKED_TEXT = "You blocked {}.";
  static constexpr const char* UNBLOCKED_TEXT = "You unblocked {}.";

  WhisperHub();

  // Opens or focuses the conversation with the player.
  void open(const std::string& pid, const std::string& name);
  bool is_blocked(const std::string& pid) const { return _blocked.contains(pid); }
  // Blocks the player when not blocked, else unblocks; the set changes only when the server
  // answers with `success` true.
  void toggle_block(const std::string& pid, const std::string& name);

 private:
  engine::Task<void> _toggle(std::string pid, std::string name);

  std::set<std::string> _blocked;
};

}  // namespace nadrel
