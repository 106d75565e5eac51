/*
 * Turns the server's events into menu pages, namely prompt cards, hero selection, scrolls, channel
 * lists and the character creator, and sends the player's picks back through Game::send_choice.
 * Output text gathers in a buffer; when a prompt arrives, the static functions read a caption,
 * body lines and button labels out of that box-drawn text and a card is built from them. One
 * overlay is open at most, and opening one closes the last. The option and free-text rows are
 * built once and lent to the prompt card, so they must be taken back before the card is freed. A
 * running number for hero lists tells the retry whether a newer list has arrived.
 */
#include "client/ui/menu_screen.h"

#include "client/game.h"
#include "client/ui/ansi.h"
#include "client/ui/char_creator.h"
#include "client/ui/dialogs.h"
#include "client/ui/hero_card.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/hud/world_hud.h"
#include "client/world/sound/voice.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::jarr;
using engine::jbool;
using engine::jfind;
using engine::jint;
using engine::jobj;
using engine::Json;
using engine::jstr;

namespace {

// --- UTF-8 in and out: the frames and corners are outside ASCII, so the text work is done on code
// points. Broken sequences become U+FFFD rather than stopping the screen.
std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xe2 >> 4 is 0xe, so three bytes. A continuation byte such
    // as 0x95 fits no pattern and gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // A bad lead byte or a sequence running past the end costs one byte only, so good text behind
    // it is still read.
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xfffd);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte. For "═" (e2 95 90) it is 0x7f >> 3 = 0x0f,
    // leaving 2; adding six bits twice gives 0x95 and then 0x2550.
    char32_t cp = len == 1 ? c : c & (0x7f >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 0x2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3f);
    }
    // Only the lead byte is given up and the bytes after it are looked at afresh: 0xe2 followed by
    // "AB" gives U+FFFD, "A", "B".
    if (!ok) {
      out.push_back(0xfffd);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    // Each bound is the first code point that needs one byte more: 0x80, 0x800 and 0x10000.
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xc0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
      // Worked for "…", U+2026: 0xe0 | 2 is e2, the middle six bits are 0 and give 80, and the low
      // six bits, 0x26, give a6.
      out.push_back(char(0xe0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(char(0x80 | (c & 0x3f)));
    } else {
      out.push_back(char(0xf0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
      out.push_back(char(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

// body_lines_of strips these from the text. caption_of tests for the corners it needs by itself.
constexpr std::u32string_view BOX_CHARS = U"╔╗╚╝╠╣║═┌┐└┘├┤│─";

// The line end is left out on purpose: caption_of and option_labels skip blanks with this and must
// not slip onto the next line.
bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool is_rule(char32_t c) { return c == U'═' || c == U'─'; }
bool is_key_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::u32string_view trim(std::u32string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Unlike trim, this works on bytes and also removes line ends.
std::string trim_bytes(std::string_view s) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Bytes outside A to Z pass unchanged, so multi-byte characters are not damaged.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

void erase_all(std::string& s, std::string_view what) {
  // An empty pattern is found at every position and erasing it removes nothing, so the loop below
  // would not end.
  if (what.empty()) return;
  // The search goes on from the place of the last erasure, so a match that begins earlier, formed
  // by the join, stays: taking "ab" out of "aabb" leaves "ab".
  std::size_t at = 0;
  while ((at = s.find(what, at)) != std::string::npos) s.erase(at, what.size());
}

// "[key]" at `i`: the length of the whole bracket (key 1 to 3 letters or digits), else 0.
std::size_t key_at(std::u32string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '[') return 0;
  std::size_t j = i + 1;
  while (j < s.size() && j - i - 1 < 3 && is_key_char(s[j])) ++j;
  const std::size_t n = j - i - 1;
  // "[12]" has n = 2 and returns 4, brackets included. "[]" fails on n, and "[abcd]" fails because
  // the scan stops after three characters and finds "d" where "]" should be.
  if (n < 1 || j >= s.size() || s[j] != ']') return 0;
  return n + 2;
}

// The pieces are views into `s`, so the text must outlive them.
std::vector<std::u32string_view> split_lines(std::u32string_view s) {
  std::vector<std::u32string_view> out;
  std::size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the last line: "a\nb"
  // gives two lines, and an empty text gives one empty line.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\n') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string shorten_label(std::u32string_view raw) {
  std::u32string label;
  std::u32string_view t = trim(raw);
  for (std::size_t i = 0; i < t.size();) {
    if (is_blank(t[i])) {
      std::size_t j = i;
      while (j < t.size() && is_blank(t[j])) ++j;
      // A single blank stays as it is and a longer run becomes exactly two, so columns remain
      // apart without their padding: "Sword     12 gold" becomes "Sword  12 gold".
      label.append(j - i >= 2 ? U"  " : std::u32string(1, t[i]));
      i = j;
    } else {
      label.push_back(t[i++]);
    }
  }
  // Measured after the squeezing, so that padding does not use up the room, and in characters, not
  // bytes.
  if (label.size() > std::size_t(MenuScreen::LABEL_MAX_CHARS)) {
    label.resize(MenuScreen::LABEL_CUT_CHARS);
    label.push_back(U'…');
  }
  return encode(label);
}

// A label that came from the answer itself or from a key is cut like any other: the button row
// has room for so many characters whatever the server sends.
std::string bounded_label(const std::string& label) {
  std::u32string s = decode(label);
  // A label that fits goes back as the same bytes, without a trip through encode.
  if (s.size() <= std::size_t(MenuScreen::LABEL_MAX_CHARS)) return label;
  s.resize(MenuScreen::LABEL_CUT_CHARS);
  s.push_back(U'…');
  return encode(s);
}

// Expects lower case. Null means that there is no stock word, and options_for then uses the answer
// itself.
const char* default_label(const std::string& lower) {
  if (lower == "y") return "Yes";
  if (lower == "n") return "No";
  if (lower == "c") return "Confirm";
  if (lower == "ok") return "Continue";
  return nullptr;
}

// Prompts that begin and end with two underscores belong to other screens (or to parts of this one
// that answer them on their own).
bool is_reserved(const std::string& prompt) {
  // The minimum of four keeps "__" and "___" out, where the same underscores would serve as both
  // beginning and end.
  return prompt.size() >= 4 && prompt.starts_with("__") && prompt.ends_with("__");
}

bool offers_hero_selection(const Json& valid) {
  if (!valid.is_array()) return false;
  // One "play:0" among the answers is enough to mark the prompt as hero selection. The type is
  // tested before the comparison, so mixed lists do no harm.
  return std::any_of(valid.begin(), valid.end(),
                     [](const Json& v) { return v.is_string() && v == "play:0"; });
}

std::unique_ptr<engine::Label> centred_label(std::string text, float size, Color color) {
  auto l = Style::label(std::move(text), size, color);
  l->set_align(engine::TextAlign::center);
  return l;
}

std::unique_ptr<engine::Control> centred_heading(std::string text, float size) {
  auto h = Style::heading(std::move(text), size);
  h->set_wrap(engine::TextWrap::word);
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The text menu without a screen.

std::string MenuScreen::apply_output(std::string buffer, std::string_view text, bool is_history) {
  // History replaces what was gathered, so text already in the buffer does not appear twice.
  if (is_history) buffer.clear();
  static constexpr std::string_view CLEAR = "\x1b[2J";
  static constexpr std::string_view HOME = "\x1b[H";
  std::string chunk;
  // A clear wipes all that came before it, so only the last one matters: "a", clear, "b", clear,
  // "c" leaves "c".
  const std::size_t last_clear = text.rfind(CLEAR);
  if (last_clear != std::string_view::npos) {
    buffer.clear();
    chunk.assign(text.substr(last_clear));
    // The piece still begins with the clear sequence itself, so it is taken out here.
    erase_all(chunk, CLEAR);
    erase_all(chunk, HOME);
  } else {
    chunk.assign(text);
  }
  // The length is spelled out because the marker starts with a zero byte, at which a view made
  // from the bare literal would end: 1 + 12 + 1 = 14.
  erase_all(chunk, std::string_view("\0NADREL_TITLE\0", 14));
  erase_all(chunk, std::string_view("\0TEBRIN_TITLE\0", 14));
  buffer += chunk;
  if (buffer.size() > BUFFER_MAX_BYTES) {
    // Whole lines only, so neither a multi-byte character nor an option line is cut in half.
    std::size_t cut = buffer.size() - BUFFER_MAX_BYTES;
    // The cut moves forward to the next line end. With a limit of 10 and 14 bytes held it starts
    // at 4; a line end at 6 makes it 7, and 7 bytes stay. If no line end follows, the whole buffer
    // goes.
    const std::size_t nl = buffer.find('\n', cut);
    cut = nl == std::string::npos ? buffer.size() : nl + 1;
    buffer.erase(0, cut);
  }
  return buffer;
}

// Looks for a top border with a title in it, such as "╔══ Shop ══╗", and keeps the last complete
// one, so the newest box in the buffer names the card. DEFAULT_CAPTION is used only if there is no
// such border.
std::string MenuScreen::caption_of(std::string_view plain) {
  const std::u32string s = decode(plain);
  std::u32string_view found;
  bool any = false;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != U'╔' && s[i] != U'┌') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < s.size() && is_rule(s[j])) ++j;
    const std::size_t before_blanks = j;
    while (j < s.size() && is_blank(s[j])) ++j;
    std::size_t start = j;
    std::size_t end = j;
    while (end < s.size() && !is_rule(s[end]) && s[end] != U'╗' && s[end] != U'┐' && s[end] != '\n') ++end;
    // The trim at the end turns that blank into an empty caption, which still takes the place of
    // an earlier box's title.
    if (end == start && start > before_blanks) --start;  // a title of blanks only: one blank is the title
    std::size_t k = end;
    while (k < s.size() && is_rule(s[k])) ++k;
    // A title needs at least one character, a rule after it and a closing corner. "╔═══╗" has no
    // title and is passed over, so it does not displace an earlier caption.
    if (end > start && k > end && k < s.size() && (s[k] == U'╗' || s[k] == U'┐')) {
      found = std::u32string_view(s).substr(start, end - start);
      any = true;
      i = k + 1;
    } else {
      // After a failed try the scan moves on by one character only, because another corner may lie
      // inside the stretch just looked at.
      ++i;
    }
  }
  if (!any) return DEFAULT_CAPTION;
  return encode(trim(found));
}

std::vector<std::string> MenuScreen::body_lines_of(std::string_view plain, std::string_view caption) {
  const std::u32string s = decode(plain);
  std::vector<std::string> kept;
  for (std::u32string_view line : split_lines(s)) {
    std::u32string clean;
    // The frame goes first and the blanks after it: "║ A dark cave ║" becomes "A dark cave", while
    // a bare border becomes empty and drops out.
    for (char32_t c : line)
      if (BOX_CHARS.find(c) == std::u32string_view::npos) clean.push_back(c);
    std::u32string_view t = trim(clean);
    // A line that begins with a key is an option line, whose text option_labels reads instead.
    if (t.empty() || key_at(t, 0) > 0) continue;
    std::string text = encode(t);
    // The title's own border line, stripped of its frame, is just the caption and would otherwise
    // show up again in the body.
    if (text == caption) continue;
    kept.push_back(std::move(text));
  }
  // Too many lines lose the oldest, since the newest text stands at the end of the buffer.
  if (kept.size() > std::size_t(BODY_LINES)) kept.erase(kept.begin(), kept.end() - BODY_LINES);
  return kept;
}

std::map<std::string, std::string> MenuScreen::option_labels(std::string_view plain) {
  const std::u32string s = decode(plain);
  std::map<std::string, std::string> labels;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = key_at(s, i);
    if (n == 0) {
      ++i;
      continue;
    }
    // `n` includes both brackets, so the key has n - 2 characters: "[Ok]" gives 4 and the key
    // "ok". Keys are stored in lower case, as options_for looks them up.
    std::string key = lower_ascii(encode(std::u32string_view(s).substr(i + 1, n - 2)));
    std::size_t j = i + n;
    while (j < s.size() && is_blank(s[j])) ++j;  // blanks on the same line only
    // The label ends at the next bracket, line end or frame side, so "[y] Yes  [n] No" on one line
    // gives two labels.
    const std::size_t from = j;
    while (j < s.size() && s[j] != '[' && s[j] != '\n' && s[j] != U'║' && s[j] != U'│') ++j;
    std::string label = shorten_label(std::u32string_view(s).substr(from, j - from));
    // A later mention of a key replaces an earlier one, so the newest menu in the buffer decides.
    // A key with no text behind it is labelled with itself, which options_for prefers to a stock
    // word.
    labels[key] = label.empty() ? key : label;
    i = j;
  }
  return labels;
}

std::vector<MenuOption> MenuScreen::options_for(const Json& valid, std::string_view plain) {
  std::vector<MenuOption> out;
  if (!valid.is_array()) return out;
  const auto labels = option_labels(plain);
  std::set<std::string> seen;
  for (const Json& v : valid) {
    if (!v.is_string()) continue;  // nothing a button could send
    const std::string answer = v.get<std::string>();
    // Answers with a colon, like the "play:0" that _send_slot puts together, get no button on a
    // prompt card.
    if (answer.find(':') != std::string::npos) continue;
    const std::string lower = lower_ascii(answer);
    // Answers that differ only in case share one button, and the first spelling wins: "Y" followed
    // by "y" leaves a button that sends "Y".
    if (!seen.insert(lower).second) continue;
    // The menu's own text comes first, then a stock word, then the answer as it stands.
    std::string label;
    if (auto it = labels.find(lower); it != labels.end())
      label = it->second;
    else if (const char* d = default_label(lower))
      label = d;
    else
      label = answer;
    // The answer keeps the server's spelling; the lower-case form serves for lookup only.
    out.push_back({answer, bounded_label(label)});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The screen.

MenuScreen::MenuScreen() : engine::Control("MenuScreen") { _build(); }

MenuScreen::~MenuScreen() = default;

void MenuScreen::_build() {
  set_theme(Style::theme());
  set_full_rect();
  auto* bg = make_child<engine::ColorRect>(Style::BG, "bg");
  Style::full(bg);

  auto* margin = make_child<engine::MarginContainer>(MARGIN_PX, MARGIN_PX, MARGIN_PX, MARGIN_PX, "margin");
  Style::full(margin);
  auto* col = margin->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(12);

  auto* stage = col->make_child<engine::Control>("stage");
  stage->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  stage->set_mouse_filter(engine::MouseFilter::ignore);

  auto* panel = stage->make_child<engine::PanelContainer>("panel");
  Style::full(panel);
  panel->set_frame_override("panel", Style::box(Color::hex("#0b0f1a"), Style::BORDER_GOLD, 10, 1, 18));
  auto* mid = panel->make_child<engine::CenterContainer>();
  mid->add_child(centred_heading("NADREL ONLINE", 40));

  // Covers the stage after "play" or a finished creation. A new hero list, the creator,
  // game_stopped or reset takes it down again.
  auto* veil = stage->make_child<engine::PanelContainer>("veil");
  Style::full(veil);
  veil->set_frame_override("panel", Style::box(Color::hex("#0b0f1a"), Color::transparent(), 10, 0, 18));
  auto* vmid = veil->make_child<engine::CenterContainer>();
  auto* vcol = vmid->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  vcol->set_separation(8);
  vcol->add_child(centred_heading("NADREL ONLINE", 40));
  vcol->add_child(centred_label(ENTERING_TEXT, 14, Style::DIM));
  veil->hide();
  _veil = veil;

  _status_label = static_cast<engine::Label*>(col->add_child(Style::label("", 13, Style::DIM)));
  _status_label->set_name("status");

  // The rows the prompt card borrows.
  auto options = std::make_unique<engine::FlowContainer>("options");
  options->set_alignment(engine::Alignment::center);
  options->set_separation(8, 8);
  // The plain pointer stays good wherever the row is; the owning pointer is filled only while no
  // card has the row.
  _options_row = options.get();
  _options_row_owned = std::move(options);

  auto free_row = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "free_text");
  free_row->set_separation(8);
  auto* field = free_row->make_child<engine::TextField>("field");
  field->set_max_length(FREE_TEXT_MAX_CHARS);
  field->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  field->text_submitted.connect(this, [this](const std::string&) { _submit_free_text(); });
  _free_field = field;
  auto cont = Style::button(
      "Continue", [this] { _submit_free_text(); }, ButtonLook::primary);
  cont->set_name("continue");
  free_row->add_child(std::move(cont));
  free_row->hide();
  _free_row = free_row.get();
  _free_row_owned = std::move(free_row);
}

void MenuScreen::_enter_tree() {
  engine::Control::_enter_tree();
  Game* g = Game::inst();
  // Entering again with the same Game must not connect twice, or each event would be handled
  // twice. The handle is weak, so once that Game is gone a new one does not match and gets its own
  // connections.
  if (!g || _game_seen.get() == g) return;
  _game_seen = engine::Weak<engine::Node>(g);
  _event_conn =
      g->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_event(n, d); });
  _state_conn = g->net_state.connect(this, [this](const std::string& s) {
    _status = s;
    _status_label->set_text(s);
  });
}

void MenuScreen::_exit_tree() {
  // The retry tests membership after each wait; the connections stay so that a screen moved within
  // the page keeps listening, and they end with the screen or the Game.
  engine::Control::_exit_tree();
}

bool MenuScreen::veiled() const { return _veil && _veil->visible(); }

const std::string& MenuScreen::status_text() const { return _status; }

std::vector<engine::Button*> MenuScreen::option_buttons() const {
  std::vector<engine::Button*> out;
  for (std::size_t i = 0; i < _options_row->child_count(); ++i) {
    auto* b = dynamic_cast<engine::Button*>(_options_row->child_at(i));
    // A button waiting to be freed is still a child of the row, so without this test the answers
    // of the last prompt would be listed with the new ones.
    if (b && !b->is_queued_for_deletion()) out.push_back(b);
  }
  return out;
}

bool MenuScreen::free_text_shown() const {
  // The row's own flag is not enough: while the screen holds the row it has no parent and cannot
  // be seen.
  return _free_row->visible() && _free_row->get_parent() != nullptr;
}

std::string MenuScreen::card_caption() const {
  // The handle is weak and is emptied when the card closes, so without a card the answer is an
  // empty string.
  const auto* l = dynamic_cast<const engine::Label*>(_caption_label.get());
  return l ? l->text() : std::string();
}

std::string MenuScreen::card_body() const {
  const auto* l = dynamic_cast<const engine::Label*>(_body_label.get());
  return l ? l->text() : std::string();
}

void MenuScreen::reset() {
  ++_resets;
  // Hidden at once and freed later. The handle is dropped right away, so that a following
  // char_create can open a new creator.
  if (engine::Control* c = _creator.get()) {
    c->hide();
    c->queue_free();
  }
  _creator = {};
  _creator_error.clear();
  _set_chat_visible(true);
  _set_veil(false);
  _buffer.clear();
  _clear_options();
  _hide_free_text();
  _close_overlay();
}

// Names that are not listed here pass without effect.
void MenuScreen::_on_event(const std::string& name, const Json& data) {
  if (name == "output") {
    _on_output(data);
  } else if (name == "input_request") {
    _on_prompt(data);
  } else if (name == "title_menu") {
    _on_title_menu(data);
  } else if (name == "scroll_display") {
    _on_scroll(data);
  } else if (name == "channel_select") {
    _on_channels(data);
  } else if (name == "char_create") {
    _on_create(data);
  } else if (name == "char_create_error") {
    // An error that arrives with no creator open is dropped, its text included.
    if (auto* c = dynamic_cast<CharCreator*>(_creator.get())) {
      _creator_error = jstr(data, "msg", "");
      c->error(_creator_error);
    }
  } else if (name == "char_create_done") {
    _on_create_done();
  } else if (name == "game_started" || name == "world_enter") {
    // Only the card goes; the veil, if it is up, stays.
    _close_overlay();
  } else if (name == "game_stopped") {
    _set_veil(false);
  }
}

void MenuScreen::_on_output(const Json& data) {
  _buffer = apply_output(std::move(_buffer), jstr(data, "text", ""), jbool(data, "is_history", false));
}

void MenuScreen::_on_prompt(const Json& data) {
  // The former answers are void as soon as a new prompt arrives, even if that prompt turns out to
  // be one this screen does not show.
  _clear_options();
  _hide_free_text();
  const Json& valid = jarr(data, "valid_options");
  if (offers_hero_selection(valid)) {
    _title_prompt_current = true;
    // _show_heroes notes the number of the list it drew. If that is the latest one, the list is at
    // hand and at most has to be put up again after another overlay took its place.
    if (_title_shown_seq != _title_seq) {
      // The question came before its list of heroes: ask the server again after a while.
      if (!_retrying.count(_title_seq)) engine::spawn(this, _retry_title(_title_seq));
    } else if (_overlay_kind != Overlay::heroes) {
      _show_heroes();
    }
    return;
  }
  // Any other prompt means that the server has moved on, which also ends a waiting retry.
  _title_prompt_current = false;
  if (is_reserved(jstr(data, "prompt", ""))) return;
  _build_card(data);
}

void MenuScreen::_build_card(const Json& request) {
  // Opening closes the former card and so brings the two rows home, without which _lend_rows would
  // have nothing to lend.
  engine::BoxContainer* col = _open_overlay(Overlay::prompt, PROMPT_WIDTH_PX);
  // The escape codes must go before the reading, or they would stand between frame characters and
  // end up in the labels.
  const std::string plain = Ansi::strip(_buffer);
  const std::string caption = caption_of(plain);
  auto cap = Style::heading(caption, 24);
  cap->set_wrap(engine::TextWrap::word);
  cap->set_name("caption");
  _caption_label = engine::Weak<engine::Control>((col->add_child(std::move(cap))));

  const auto lines = body_lines_of(plain, caption);
  if (!lines.empty()) {
    std::string body;
    for (const auto& l : lines) {
      if (!body.empty()) body.push_back('\n');
      body += l;
    }
    auto b = centred_label(std::move(body), 14, Style::TEXT);
    b->set_wrap(engine::TextWrap::word);
    b->set_name("body");
    _body_label = engine::Weak<engine::Control>((col->add_child(std::move(b))));
  }
  // Lent after the caption and the body so that the rows stand below them.
  _lend_rows(col);

  const Json& valid = jarr(request, "valid_options");
  // A list holding just an empty answer asks for a plain go-ahead. options_for would give that
  // answer a button with an empty label, so it is built here.
  if (valid.size() == 1 && valid[0].is_string() && valid[0] == "") {
    auto b = Style::button(
        "Continue", [this] { _answer(""); }, ButtonLook::primary);
    b->set_tooltip_text("[]");
    _options_row->add_child(std::move(b));
    return;
  }
  // No listed answers means that the player types one. The field is emptied first because the same
  // row serves every such prompt.
  if (valid.empty()) {
    const std::string prompt = jstr(request, "prompt", "");
    _free_field->set_placeholder(jstr(request, "hint", prompt));
    _free_field->set_text("");
    _free_row->show();
    _free_field->grab_focus_deferred();
    return;
  }
  for (const MenuOption& o : options_for(valid, plain)) {
    // The answer is copied into the callback, since `o` lasts only for this turn of the loop.
    auto b = Style::button(o.label, [this, answer = o.answer] { _answer(answer); });
    b->set_tooltip_text("[" + o.answer + "]");
    _options_row->add_child(std::move(b));
  }
}

void MenuScreen::_answer(const std::string& value) {
  // `value` may belong to the callback of the very button being pressed. The buttons are only
  // queued for deletion, so it is still good when it is sent below.
  _clear_options();
  _hide_free_text();
  _close_overlay();
  // Sent last, so that a card opened by the reply is not closed by the lines above.
  if (Game* g = Game::inst()) g->send_choice(value);
}

void MenuScreen::_submit_free_text() {
  // Enter and the button both lead here; with the row out of sight there is no question left to
  // answer.
  if (!free_text_shown()) return;
  // An entry of blanks only is sent as an empty answer.
  const std::string text = trim_bytes(_free_field->text());
  _answer(text);
}

// --- overlays ---

engine::BoxContainer* MenuScreen::_open_overlay(Overlay kind, float min_width) {
  _close_overlay();
  auto* shade = make_child<engine::ColorRect>(Color{0.02f, 0.03f, 0.06f, 0.92f}, "overlay");
  Style::full(shade);
  // Stops the mouse so that presses beside the card do not reach what lies behind it.
  shade->set_mouse_filter(engine::MouseFilter::stop);
  shade->set_z_index(OVERLAY_Z);
  auto* center = shade->make_child<engine::CenterContainer>();
  center->set_mouse_filter(engine::MouseFilter::ignore);
  Style::full(center);
  auto* panel = center->make_child<engine::PanelContainer>("panel");
  panel->set_custom_minimum_size({min_width, 0});
  if (UI* ui = UI::inst()) ui->scale_panel(panel);
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_name("column");
  col->set_separation(14);
  _overlay = engine::Weak<engine::Control>(shade);
  _overlay_kind = kind;
  return col;
}

void MenuScreen::_close_overlay() {
  // Must come first: a lent row is a child of the card and would be freed with it, leaving
  // _free_row and _options_row pointing at nothing.
  _take_rows_back();
  if (engine::Control* o = _overlay.get()) {
    o->hide();
    o->queue_free();
  }
  _overlay = {};
  _overlay_kind = Overlay::none;
  _caption_label = {};
  _body_label = {};
}

void MenuScreen::_lend_rows(engine::BoxContainer* card) {
  // An empty owning pointer means that the row is already lent, and moving it again would add a
  // null child.
  if (_free_row_owned) card->add_child(std::move(_free_row_owned));
  if (_options_row_owned) card->add_child(std::move(_options_row_owned));
}

void MenuScreen::_take_rows_back() {
  auto take = [](engine::Control* row, std::unique_ptr<engine::Control>& owned) {
    if (owned) return;
    engine::Control* parent = row->get_parent_control();
    if (!parent) return;
    std::unique_ptr<engine::Node> n = parent->remove_child(row);
    // remove_child hands the row back as a Node. It is known to be a Control, so release and the
    // cast pass the ownership on without freeing it.
    owned.reset(static_cast<engine::Control*>(n.release()));
  };
  take(_free_row, _free_row_owned);
  take(_options_row, _options_row_owned);
}

void MenuScreen::_clear_options() {
  // queue_free, not an immediate free: this often runs from a press of one of these buttons.
  for (std::size_t i = 0; i < _options_row->child_count(); ++i) {
    // Queued children stay in the row for now, so the count does not shrink and counting up
    // reaches each of them.
    auto* c = dynamic_cast<engine::Control*>(_options_row->child_at(i));
    if (!c || c->is_queued_for_deletion()) continue;
    c->hide();
    c->queue_free();
  }
}

void MenuScreen::_hide_free_text() { _free_row->hide(); }

// --- hero selection ---

void MenuScreen::_on_title_menu(const Json& data) {
  _set_veil(false);
  if (!_title_dropped && _title_seq == 0 && engine::env_has("NADREL_DROP_TITLE")) {
    // Leaves the first list out on purpose, so that the retry below gets exercised. Once only: the
    // count stays 0 while lists are left out, so the count alone would leave out every list.
    _title_dropped = true;
    return;
  }
  _last_title = data;
  // Goes up with each list that is kept, which tells a waiting retry that its list has come.
  ++_title_seq;
  _show_heroes();
}

void MenuScreen::_show_heroes() {
  // Drops the text gathered so far, so that the next prompt card does not take its caption or body
  // from before the hero list.
  _buffer.clear();
  engine::BoxContainer* col = _open_overlay(Overlay::heroes, HEROES_WIDTH_PX);
  auto title = Style::heading(DEFAULT_CAPTION, 52);
  title->set_name("title");
  col->add_child(std::move(title));
  col->add_child(centred_label("Choose your hero", 15, Style::DIM));
  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "slots");
  row->set_separation(16);
  row->set_alignment(engine::Alignment::center);
  for (const Json& slot : jarr(_last_title, "slots")) {
    const int n = int(jint(slot, "slot", 0));
    const Json& save = jobj(slot, "save");
    // An empty slot gives an empty name, which _confirm_delete words as "this hero"; a save
    // without a name gives "Hero".
    const std::string name =
        jfind(slot, "save") && jfind(slot, "save")->is_object() ? jstr(save, "name", "Hero") : "";
    // The number and the name are copied, because `slot` refers into _last_title, which the next
    // list replaces.
    row->add_child(std::make_unique<HeroCard>(slot, [this, n, name](const std::string& verb) {
      if (verb == "del")
        _confirm_delete(n, name);
      else
        _send_slot(verb, n);
    }));
  }
  _title_shown_seq = _title_seq;
}

void MenuScreen::_confirm_delete(int slot, const std::string& name) {
  const std::string who = name.empty() ? "this hero" : name;
  // Nothing is sent until the player confirms, and the hero list stays open behind the question.
  Dialogs::confirm(
      this, fmt::format("Delete {} for good? This can't be undone.", who),
      [this, slot] { _send_slot("del", slot); }, "Delete hero", Danger::yes, {}, "", this);
}

void MenuScreen::_send_slot(const std::string& verb, int slot) {
  // The question is answered, so a retry that is still waiting finds itself no longer needed.
  _title_prompt_current = false;
  _close_overlay();
  // Only "play" puts up the veil; another verb, such as "del", takes it down.
  _set_veil(verb == "play");
  // Joined as in "play:0", the form that offers_hero_selection looks for.
  if (Game* g = Game::inst()) g->send_choice(verb + ":" + std::to_string(slot));
}

bool MenuScreen::_retry_still_needed(int seq) const {
  // A newer list, an answered or replaced prompt, or a screen outside the tree each make the retry
  // pointless.
  return _title_seq == seq && _title_prompt_current && is_inside_tree();
}

void MenuScreen::_ask_again() {
  engine::log_info("[title] no character screen yet — asking the server again");
  if (Game* g = Game::inst())
    g->emit("join_session", Json{{"session_id", g->session_id}, {"reconnect", true}});
}

engine::Task<void> MenuScreen::_retry_title(int seq) {
  // Entered before the first wait and removed at the end, so that a repeated prompt does not start
  // a second retry for the same number.
  _retrying.insert(seq);
  co_await engine::wait_seconds(TITLE_RETRY_FIRST_S);
  if (_retry_still_needed(seq)) {
    _ask_again();
    co_await engine::wait_seconds(TITLE_RETRY_NEXT_S);
    if (_retry_still_needed(seq)) {
      _ask_again();
      co_await engine::wait_seconds(TITLE_RETRY_NEXT_S);
      // After two requests without a new list, the last one received is shown if there is one;
      // before the first list _last_title is not an object.
      if (_retry_still_needed(seq) && _last_title.is_object()) _show_heroes();
    }
  }
  _retrying.erase(seq);
}

// --- scroll, channels, creator ---

void MenuScreen::_on_scroll(const Json& data) {
  engine::BoxContainer* col = _open_overlay(Overlay::scroll, SCROLL_WIDTH_PX);
  auto title = Style::heading(Ansi::strip(jstr(data, "title", "")), 24);
  title->set_wrap(engine::TextWrap::word);
  title->set_name("title");
  col->add_child(std::move(title));
  auto* scroll = col->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "scroll");
  scroll->set_custom_minimum_size({0, SCROLL_MIN_H_PX});
  auto text = std::make_unique<engine::RichTextLabel>("text");
  engine::RichTextFonts fonts;
  fonts.normal = Style::ui_font();
  fonts.bold = Style::ui_font().with_weight(engine::RichTextFonts::BOLD_WEIGHT);
  fonts.normal_px = 17;
  text->set_fonts(fonts);
  text->set_fit_content(engine::FitContent::yes);
  text->set_wrap(engine::TextWrap::word);
  text->set_default_color(Style::ACCENT_PALE);
  text->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  text->set_text(Ansi::to_bbcode(jstr(data, "text", "")));
  scroll->add_child(std::move(text));
  _start_voice(jstr(data, "vo", ""), jstr(data, "vo_by", ""));
  auto cont = Style::button(
      "Continue",
      [this] {
        // The voice belongs to the world's HUD and not to the overlay, so closing the card would
        // not silence it.
        _stop_voice();
        _close_overlay();
        if (Game* g = Game::inst()) g->send_choice("ok");
      },
      ButtonLook::primary);
  cont->set_name("continue");
  col->add_child(std::move(cont));
}

void MenuScreen::_on_channels(const Json& data) {
  engine::BoxContainer* col = _open_overlay(Overlay::channels, CHANNELS_WIDTH_PX);
  col->add_child(centred_heading("Choose a channel", 24));
  col->add_child(centred_label(jstr(data, "region", ""), 14, Style::DIM));
  // At least 1, so that a cap of 0 or less does not leave the bars with an empty range.
  const std::int64_t cap = std::max<std::int64_t>(1, jint(data, "cap", 70));
  // Each button gets its own copy of this helper, because the local one ends with the method while
  // the presses come later.
  auto send = [this](std::string v) {
    _close_overlay();
    if (Game* g = Game::inst()) g->send_choice(std::move(v));
  };
  // The recommended channel is only shown; the answer sent is "auto".
  auto autob = Style::button(
      fmt::format("Auto  (Channel {})", jint(data, "recommended", 1)), [send] { send("auto"); },
      ButtonLook::primary);
  autob->set_name("auto");
  col->add_child(std::move(autob));
  for (const Json& ch : jarr(data, "channels")) {
    const std::int64_t n = jint(ch, "ch", 1);
    const std::int64_t players = jint(ch, "players", 0);
    const bool full = jbool(ch, "full", false);
    const bool party = jbool(ch, "party", false);
    auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "channel");
    row->set_separation(10);
    auto b = Style::button(fmt::format("Channel {}", n), [send, n] { send(std::to_string(n)); });
    b->set_custom_minimum_size({150, 0});
    row->add_child(std::move(b));
    auto* bar = row->make_child<engine::ProgressBar>("bar");
    bar->set_range(0, double(cap));
    bar->set_value(double(players));
    bar->set_custom_minimum_size({0, 10});
    bar->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    bar->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    bar->set_show_percent(engine::ShowPercent::no);
    // The server's "full" mark goes before the count. Below it the colour changes at three
    // quarters: with a cap of 70 that is 52.5, so 52 players keep the accent colour and 53 turn
    // orange.
    const Color fill = full                                    ? Style::DANGER
                       : double(players) >= 0.75 * double(cap) ? Color::hex("#e8913a")
                                                               : Style::ACCENT;
    bar->set_frame_override("background", Style::box(Color{1, 1, 1, 0.06f}, Color::transparent(), 4, 0, 0));
    bar->set_frame_override("fill", Style::box(fill, Color::transparent(), 4, 0, 0));
    std::string text = fmt::format("{} players", players);
    if (party) text += "  · party";
    if (full) text += "  · full";
    auto l = Style::label(std::move(text), 13, Style::DIM);
    l->set_name("players");
    row->add_child(std::move(l));
  }
}

void MenuScreen::_on_create(const Json& data) {
  _set_veil(false);
  _close_overlay();
  // A repeated char_create leaves the open creator as it is, with whatever the player has entered.
  if (_creator.get()) return;
  auto creator = std::make_unique<CharCreator>();
  // Given its data before it joins the tree, so it does not enter empty.
  creator->setup(data);
  auto* c = static_cast<engine::Control*>(add_child(std::move(creator)));
  Style::full(c);
  c->set_z_index(CREATOR_Z);
  _creator = engine::Weak<engine::Control>(c);
  _creator_error.clear();
  // The chat stays hidden while the creator is open; _on_create_done and reset bring it back.
  _set_chat_visible(false);
}

void MenuScreen::_on_create_done() {
  if (engine::Control* c = _creator.get()) {
    c->hide();
    c->queue_free();
  }
  _creator = {};
  _creator_error.clear();
  _set_chat_visible(true);
  _set_veil(true);
}

void MenuScreen::_set_veil(bool shown) {
  if (_veil) _veil->set_visible(shown);
}

void MenuScreen::_set_chat_visible(bool shown) {
  UI* ui = UI::inst();
  if (!ui) return;
  // The cast also covers a chat that is not there: a null pointer stays null and nothing happens.
  if (auto* chat = dynamic_cast<engine::Control*>(ui->chat.get())) chat->set_visible(shown);
}

namespace {
// The world HUD's voice player, or none while there is no world screen.
Voice* hud_voice() {
  // Looked up at each call, since the world screen may come or go between starting and stopping. A
  // missing UI, world or HUD gives null, and the callers then do nothing.
  UI* ui = UI::inst();
  auto* world = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  return world && world->hud ? world->hud->voice : nullptr;
}
}  // namespace

void MenuScreen::_start_voice(const std::string& line, const std::string& speaker) {
  // A scroll without a voice line stays silent and does not disturb what is playing.
  if (line.empty()) return;
  // play takes the speaker first, the reverse of this method's own order.
  if (Voice* v = hud_voice()) v->play(speaker, line);
}

void MenuScreen::_stop_voice() {
  if (Voice* v = hud_voice()) v->stop();
}

}  // namespace nadrel
