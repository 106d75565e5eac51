// Chat payloads through the line builder and typed lines through the command parser. The first
// line is a "chat_message" payload (JSON); every later line is typed into the input. The markup
// holds no tag the builder did not write: its text ends with the message, keeps the name, and
// has a link only for another player's name (one short enough for a tag), which reads back to
// that pid and name. A command splits into a lower-case word and a rest without runs of blanks;
// /rain never asks for a level outside -1 to 1; completion keeps everything up to the "@".
#include "fuzz/fuzz_lines.h"

#include "client/ui/chat_text.h"
#include "client/ui/style.h"
#include "engine/platform/json.h"
#include "engine/ui/rich_text_markup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check_line(const engine::Json& msg) {
  const nadrel::ChatLook look{"p_me", false, false, nadrel::rgb(0xecc877)};
  const std::string markup = nadrel::ChatText::chat_line(msg, look);
  const engine::RichDocument doc = engine::RichTextMarkup::parse(markup);
  const std::string plain = doc.plain_text();
  const engine::Json* user = engine::jfind(msg, "username");
  const engine::Json* text = engine::jfind(msg, "message");
  const engine::Json* pid = engine::jfind(msg, "pid");
  const bool plain_strings = user && user->is_string() && text && text->is_string() &&
                             (!pid || pid->is_string()) && fuzzing::is_utf8(user->get<std::string>()) &&
                             fuzzing::is_utf8(text->get<std::string>());
  if (!plain_strings) return;
  const std::string name = user->get<std::string>();
  const std::string message = text->get<std::string>();
  if (name == nadrel::ChatText::SERVER_NAME) {
    fuzzing::check(doc.links.empty(), "a notice carries a link");
    fuzzing::check(plain == "— " + message + " —", "a notice lost its text");
    return;
  }
  fuzzing::check(plain.size() >= message.size() + 2 &&
                     plain.compare(plain.size() - message.size() - 2, std::string::npos, ": " + message) == 0,
                 "the line does not end with its message");
  fuzzing::check(plain.find(name) != std::string::npos, "the line lost the name");
  const std::string p = pid ? pid->get<std::string>() : std::string();
  const bool linked = !p.empty() && p != look.own_pid &&
                     nadrel::ChatText::link_value(p, name).size() <= nadrel::ChatText::MAX_LINK_BYTES;
  fuzzing::check(doc.links.size() == (linked ? 1u : 0u), "a link the builder did not write");
  if (linked) {
    const auto who = nadrel::ChatText::read_link(doc.links[0]);
    fuzzing::check(who && who->first == p && who->second == name, "the link does not read back");
  }
}

void check_command(std::string_view line) {
  const auto cmd = nadrel::ChatText::parse_command(line);
  if (!cmd) return;
  fuzzing::check(!cmd->word.empty(), "an empty command word");
  for (char c : cmd->word) {
    fuzzing::check(c != ' ' && c != '\t', "a blank in the command word");
    fuzzing::check(!(c >= 'A' && c <= 'Z'), "the command word keeps capitals");
  }
  fuzzing::check(cmd->rest.find("  ") == std::string::npos, "a run of blanks in the rest");
  const nadrel::RainChoice rain = nadrel::ChatText::rain_choice(cmd->rest);
  if (rain.level) fuzzing::check(*rain.level >= -1.0 && *rain.level <= 1.0, "rain out of range");
  const std::vector<std::string> names{"Nadrel-Bot", cmd->word, cmd->rest};
  const auto done = nadrel::ChatText::complete(line, names, {});
  if (done) {
    const size_t at = line.rfind('@');
    fuzzing::check(done->text.compare(0, at + 1, line.substr(0, at + 1)) == 0, "completion changed the text before @");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FuzzLines lines(data, size);
  const auto first = lines.next();
  if (!first) return 0;
  if (auto msg = engine::json_parse(*first); msg && msg->is_object()) check_line(*msg);
  while (auto line = lines.next()) check_command(*line);
  return 0;
}
