#pragma once
// ChatText holds the chat dock's pure work, kept apart so it can be tested and fuzzed without a
// dock: the rich-text markup of a chat line, a notice and a whisper line; the player links in that
// markup and how they read back; the split of a typed command; the /rain argument; and the
// cycle of name completion after "@".
//
// Every text from the server or a player that enters markup is escaped here, the time included,
// and a link's value carries the pid and the name percent-encoded, so no "]", "|" or "[lb]" from a
// name can break the link or what it reads back as.
//
// Lifetime: static functions only. Any thread.
#include "engine/platform/json.h"
#include "engine/render/color.h"
#include "engine/ui/rich_text_markup.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nadrel {

// What a line needs to know of the reader.
struct ChatLook {
  std::string own_pid;
  bool hide_titles = false;
  bool hide_guilds = false;
  engine::Color name_color;  // other players' names (the theme's warm accent)
};

// A typed command: its word in lower case, the words after it as typed, and those joined by
// single blanks.
struct ChatCommand {
  std::string word;
  std::vector<std::string> args;
  std::string rest;
};

// What /rain asks for: the level to force (none: leave it), and the notice.
struct RainChoice {
  std::optional<double> level;
  std::string notice;
};

// One step of name completion: the new input text, and the cycle to keep.
struct Completion {
  std::string text;
  int index = -1;
  std::string base;
};

class ChatText {
 public:
  ChatText() = delete;

  static constexpr std::string_view SERVER_NAME = "★ SERVER";
  static constexpr std::string_view BOT_NAME = "Nadrel-Bot";
  static constexpr std::string_view LINK_PREFIX = "p:";
  // The longest link a chat line writes: a tag value must fit the markup's tag bound with its
  // "[url=" and "]" around it.
  static constexpr size_t MAX_LINK_BYTES = engine::RichTextMarkup::MAX_TAG_BYTES - 8;

  // The channel keys in the picker's order with their names and colours.
  struct Channel {
    std::string_view key;
    std::string_view name;
    engine::Color color;
  };
  static const std::vector<Channel>& channels();
  static const Channel* channel(std::string_view key);
  // The colour of a channel tag: the channel's, #c9b27a for a key not known.
  static engine::Color tag_color(std::string_view key);
  // A key written as words with capitals ("guild_hall" -> "Guild Hall").
  static std::string key_words(std::string_view key);

  // A local notice in grey between dashes.
  static std::string notice(std::string_view text);
  // A chat line of "chat_message" or "chat_history".
  static std::string chat_line(const engine::Json& msg, const ChatLook& look);
  // A whisper line: `received` for "pm_received" (peer `from`), else "pm_sent" (peer `to`).
  static std::string whisper_line(bool received, const engine::Json& peer, std::string_view message);

  // The value of a player link and what it reads back as (pid, name); none when it is not one.
  static std::string link_value(std::string_view pid, std::string_view name);
  static std::optional<std::pair<std::string, std::string>> read_link(std::string_view value);

  // The command after "/"; none when it holds no word.
  static std::optional<ChatCommand> parse_command(std::string_view text);
  // The /rain argument, already in lower case.
  static RainChoice rain_choice(std::string_view rest);

  // Tab after "@": `candidates` in order, `cycle` the running one (index -1: none runs). None when
  // the text has no "@" or nothing matches.
  static std::optional<Completion> complete(std::string_view text, const std::vector<std::string>& candidates,
                                            const Completion& cycle);
};

}  // namespace nadrel
