/*
 * Turns chat data into markup strings and reads typed input back into small structs, keeping no
 * state between calls. chat_line and whisper_line pull fields out of a message through text_of,
 * which tolerates missing or oddly typed values, and escape them before they join the markup.
 * link_value writes the player link that chat_line embeds, and read_link undoes it when such a
 * value comes back. Name completion is a loop through the caller: the Completion returned by one
 * call is passed in as the cycle of the next.
 */
#include "client/ui/chat_text.h"

#include "client/ui/name_fold.h"
#include "client/ui/style.h"

#include "engine/platform/url.h"
#include "engine/ui/rich_text_markup.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nadrel {
namespace {

constexpr std::string_view NOTICE_COLOR = "#8b8fa0";
constexpr std::string_view TIME_COLOR = "#4d3f24";
constexpr std::string_view ACCOUNT_COLOR = "#6d7285";
constexpr std::string_view TITLE_COLOR = "#ffdd66";
constexpr std::string_view TITLE_BG = "#1a1000";
constexpr std::string_view GUILD_COLOR = "#8fd0c0";
constexpr std::string_view ADMIN_NAME = "#ffd700";
constexpr std::string_view OWN_NAME = "#44ff88";
constexpr std::string_view OWN_TEXT = "#a8ffcc";
constexpr std::string_view OTHER_TEXT = "#e6dfcf";
constexpr std::string_view WHISPER_COLOR = "#ff7ac6";

std::string esc(std::string_view s) { return engine::rich_escape(s); }

bool blank(char c) { return c == ' ' || c == '\t'; }

// Only A to Z change; the bytes of other UTF-8 characters pass through untouched.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A text key of a message: strings as they are, numbers written out, anything else empty.
std::string text_of(const engine::Json& msg, const char* key) {
  // An absent key and an empty string both come back empty, so chat_line asks jfind itself where
  // the two must differ.
  const engine::Json* v = engine::jfind(msg, key);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer()) return std::to_string(v->get<long long>());
  if (v->is_number()) return fmt::format("{}", v->get<double>());
  return {};
}

}  // namespace

const std::vector<ChatText::Channel>& ChatText::channels() {
  // Built once and const, so the pointers that channel() hands out stay valid.
  static const std::vector<Channel> list{
      {"world", "World", rgb(0xe6dfcf)},
      {"channel", "Channel", rgb(0xc9b27a)},
      {"party", "Party", rgb(0x7fb4e0)},
      {"guild", "Guild", rgb(0x8fd0c0)},
  };
  return list;
}

const ChatText::Channel* ChatText::channel(std::string_view key) {
  for (const Channel& c : channels())
    if (c.key == key) return &c;
  return nullptr;
}

engine::Color ChatText::tag_color(std::string_view key) {
  const Channel* c = channel(key);
  return c ? c->color : rgb(0xc9b27a);
}

std::string ChatText::key_words(std::string_view key) {
  std::string out;
  bool start = true;
  // Only the first character of a word can be raised, and a digit uses up that turn: "2v2_arena"
  // becomes "2v2 Arena".
  for (char c : key) {
    if (c == '_') {
      out += ' ';
      start = true;
      continue;
    }
    out += (start && c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    start = false;
  }
  return out;
}

std::string ChatText::notice(std::string_view text) {
  return fmt::format("[color={}]— {} —[/color]", NOTICE_COLOR, esc(text));
}

std::string ChatText::chat_line(const engine::Json& msg, const ChatLook& look) {
  const std::string user = text_of(msg, "username");
  const std::string message = text_of(msg, "message");
  // A server line returns here as a bare notice, so its time, channel and title are not drawn.
  if (user == SERVER_NAME) return notice(message);

  std::string chan = text_of(msg, "chan");
  if (!engine::jfind(msg, "chan")) chan = "world";
  const bool plain_chan = chan.empty() || chan == "world";
  const std::string pid = text_of(msg, "pid");
  // The empty check keeps a message without a pid from counting as the reader's own while own_pid
  // is empty too.
  const bool own = !pid.empty() && pid == look.own_pid;
  const std::string title = text_of(msg, "active_title");
  const std::string guild = text_of(msg, "guild");
  const std::string account = text_of(msg, "account");
  const bool admin = engine::jbool(msg, "is_admin");

  // [lb] draws a literal "[", which written raw would start a tag.
  std::string line = fmt::format("[color={}][lb]{}][/color] ", TIME_COLOR, esc(text_of(msg, "time")));
  if (!plain_chan) {
    std::string label = text_of(msg, "chan_label");
    // Only a missing label is derived from the key; one sent empty stays empty.
    if (!engine::jfind(msg, "chan_label")) label = key_words(chan);
    line += fmt::format("[b][font_size=11][color={}][lb]{}][/color][/font_size][/b] ",
                        Style::hex6(tag_color(chan)), esc(label));
  }
  // The hide settings apply to other players only; the reader's own title and guild still show.
  if (!title.empty() && (own || !look.hide_titles)) {
    line += fmt::format("[font_size=10][bgcolor={}][color={}] {} [/color][/bgcolor][/font_size] ", TITLE_BG,
                        TITLE_COLOR, esc(title));
  }
  if (!guild.empty() && chan != "guild" && (own || !look.hide_guilds)) {
    line += fmt::format("[font_size=10][color={}]«{}»[/color][/font_size] ", GUILD_COLOR, esc(guild));
  }
  // Admin is tested first, so an admin reading their own line sees the admin name colour but, on
  // the world channel, the own text colour.
  const std::string name_col = admin ? std::string(ADMIN_NAME) : own ? std::string(OWN_NAME)
                                                                     : Style::hex6(look.name_color);
  // Another player's name is a link, unless it is too long to ride in one tag (the markup would
  // show the tag as text): such a name is shown plain.
  const std::string link = own || pid.empty() ? std::string() : link_value(pid, user);
  // The limit is on encoded bytes, so accented names reach it sooner: a two-byte letter takes six
  // bytes as percent codes.
  if (!link.empty() && link.size() <= MAX_LINK_BYTES) {
    line += fmt::format("[url={}][color={}]{}[/color][/url]", link, name_col, esc(user));
  } else {
    line += fmt::format("[color={}]{}[/color]", name_col, esc(user));
  }
  if (!account.empty()) line += fmt::format(" [color={}]({})[/color]", ACCOUNT_COLOR, esc(account));
  std::string text_col;
  if (plain_chan) {
    text_col = own ? OWN_TEXT : OTHER_TEXT;
  } else {
    // An unknown channel key still gets a coloured tag from tag_color, while its text falls back
    // to the ordinary colour.
    const Channel* c = channel(chan);
    text_col = c ? Style::hex6(c->color) : std::string(OTHER_TEXT);
  }
  line += fmt::format("[color={}]: {}[/color]", text_col, esc(message));
  return line;
}

std::string ChatText::whisper_line(bool received, const engine::Json& peer, std::string_view message) {
  std::string name;
  if (peer.is_object()) {
    name = text_of(peer, "name");
  } else if (peer.is_string()) {
    name = peer.get<std::string>();
  } else if (peer.is_number()) {
    name = peer.dump();
  }
  return fmt::format("[i][color={}][lb]whisper {} {}]: {}[/color][/i]", WHISPER_COLOR, received ? "from" : "to",
                     esc(name), esc(message));
}

std::string ChatText::link_value(std::string_view pid, std::string_view name) {
  return std::string(LINK_PREFIX) + engine::percent_encode_segment(pid) + "|" + engine::percent_encode_segment(name);
}

std::optional<std::pair<std::string, std::string>> ChatText::read_link(std::string_view value) {
  // substr clips on a value shorter than the prefix, so that value fails the comparison and
  // remove_prefix never runs past the end.
  if (value.substr(0, LINK_PREFIX.size()) != LINK_PREFIX) return std::nullopt;
  value.remove_prefix(LINK_PREFIX.size());
  const size_t bar = value.find('|');
  // The split comes before decoding, since a decoded name may itself hold "|". Without a bar the
  // whole rest is the pid and the name part is empty.
  const std::string_view pid_part = value.substr(0, bar);
  const std::string_view name_part = bar == std::string_view::npos ? std::string_view{} : value.substr(bar + 1);
  auto pid = engine::percent_decode(pid_part);
  auto name = engine::percent_decode(name_part);
  if (!pid || !name || pid->empty()) return std::nullopt;
  return std::pair{*pid, *name};
}

std::optional<ChatCommand> ChatText::parse_command(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !blank(text[j])) ++j;
    // Trailing blanks leave j equal to i, so no empty word is added. "W  bob   hi" gives the word
    // "w", the args "bob" and "hi", and the rest "bob hi".
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  if (words.empty()) return std::nullopt;
  ChatCommand cmd;
  cmd.word = ascii_lower(words.front());
  cmd.args.assign(words.begin() + 1, words.end());
  for (const std::string& w : cmd.args) {
    if (!cmd.rest.empty()) cmd.rest += ' ';
    cmd.rest += w;
  }
  return cmd;
}

RainChoice ChatText::rain_choice(std::string_view rest) {
  if (rest.empty() || rest == "on") {
    return {0.9, "Rain on (this client only). /rain off stops it, /rain auto goes back to the schedule."};
  }
  if (rest == "off") return {0.0, "Rain off (this client only)."};
  if (rest == "auto") return {-1.0, "Rain back on the shared schedule."};
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string s(rest);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Refuses text with no number, text with a tail such as "0.5x", and the "nan" and "inf" that
  // strtod accepts; clamp would let a NaN through.
  if (end == s.c_str() || *end != '\0' || !std::isfinite(v)) return {std::nullopt, "Usage: /rain on | off | auto | <0–1>"};
  // Clamping also keeps a typed negative apart from the -1.0 that "auto" returns: "-1" becomes
  // 0.0, and "1.7" becomes 1.0.
  const double level = std::clamp(v, 0.0, 1.0);
  return {level, fmt::format("Rain set to {:.1f} (this client only).", level)};
}

std::optional<Completion> ChatText::complete(std::string_view text, const std::vector<std::string>& candidates,
                                             const Completion& cycle) {
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  // After the first Tab the text holds a completed name, so later steps match against the kept
  // base instead. The caller has to pass an index of -1 to start afresh from newly typed text.
  const std::string base = cycle.index < 0 ? NameFold::fold(text.substr(at + 1)) : cycle.base;
  std::vector<const std::string*> hits;
  for (const std::string& c : candidates) {
    const std::string f = NameFold::fold(c);
    // An empty base, from a bare "@", matches every candidate.
    if (f.compare(0, base.size(), base) == 0) hits.push_back(&c);
  }
  if (hits.empty()) return std::nullopt;
  Completion out;
  out.base = base;
  // From -1 the first step lands on 0, and the last hit wraps to the first. The hits are collected
  // anew each time, and the modulo keeps the index in range if they shrank: index 4 with 3 hits
  // gives 2.
  out.index = (cycle.index + 1) % int(hits.size());
  // Everything after the last "@" is replaced. With the hits alba and alec, "hi @al" becomes "hi
  // @alba ", then "hi @alec ", then "hi @alba " again.
  out.text = std::string(text.substr(0, at + 1)) + *hits[size_t(out.index)] + " ";
  return out;
}

}  // namespace nadrel
