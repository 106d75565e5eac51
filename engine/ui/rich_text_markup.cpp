/*
 * Turns bracket markup into a RichDocument in one forward pass. Each "[" goes to read_tag, which
 * checks only the syntax, and then to Parser::apply, which decides whether the tag means anything;
 * if either refuses, the bracket stays part of the pending plain text. An accepted tag changes the
 * stack of open tags, and restyle works out from that stack the style that emit gives to later
 * text. Pending text must therefore be emitted before the stack changes. escape goes the other
 * way, for text about to be placed in markup.
 */
#include "engine/ui/rich_text_markup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace engine {

namespace {

enum class TagKind : uint8_t {
  bold,
  italic,
  underline,
  strike,
  mono,
  color,
  background,
  font_size,
  link,
  align
};

struct TagName {
  std::string_view name;
  TagKind kind;
  bool takes_value;     // "[name=value]"
  bool value_optional;  // "[name]" is fine too
};

// The three alignment names share one kind, so apply tells them apart by name. Close tags are
// matched by name too: "[/left]" does not end a "[center]".
constexpr std::array<TagName, 12> TAGS = {{
    {"b", TagKind::bold, false, false},
    {"i", TagKind::italic, false, false},
    {"u", TagKind::underline, false, false},
    {"s", TagKind::strike, false, false},
    {"code", TagKind::mono, false, false},
    {"color", TagKind::color, true, false},
    {"bgcolor", TagKind::background, true, false},
    {"font_size", TagKind::font_size, true, false},
    {"url", TagKind::link, true, true},
    {"left", TagKind::align, false, false},
    {"center", TagKind::align, false, false},
    {"right", TagKind::align, false, false},
}};

const TagName* find_tag(std::string_view name) {
  for (const TagName& t : TAGS)
    if (t.name == name) return &t;
  return nullptr;
}

struct NamedColor {
  std::string_view name;
  TextColor color;
};

constexpr std::array<NamedColor, 13> NAMED_COLORS = {{
    {"white", {1, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"red", {1, 0, 0, 1}},
    {"green", {0, 1, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"orange", {1, 0.647f, 0, 1}},
    {"purple", {0.627f, 0.125f, 0.941f, 1}},
    {"gray", {0.745f, 0.745f, 0.745f, 1}},
    {"grey", {0.745f, 0.745f, 0.745f, 1}},
    {"transparent", {0, 0, 0, 0}},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Names and values are compared as written, since read_tag lowers the case of tag names only:
// "red" is a colour, "Red" is not. Hex digits may be in either case.
std::optional<TextColor> parse_color(std::string_view v) {
  for (const NamedColor& n : NAMED_COLORS)
    if (n.name == v) return n.color;
  if (v.empty() || v[0] != '#') return std::nullopt;
  v.remove_prefix(1);
  // At most 8 digits get past this check, which keeps the writes to `d` inside the array.
  if (v.size() != 3 && v.size() != 6 && v.size() != 8) return std::nullopt;
  std::array<int, 8> d{};
  for (size_t i = 0; i < v.size(); ++i)
    if ((d[i] = hex_digit(v[i])) < 0) return std::nullopt;
  auto byte = [&](size_t k) { return (d[2 * k] * 16 + d[2 * k + 1]) / 255.0f; };
  // A single digit counts as that digit doubled, because 17 = 16 + 1: "#f80" gives 15 * 17 = 255,
  // 8 * 17 = 136 and 0, the same as "#ff8800".
  if (v.size() == 3) return TextColor{d[0] * 17 / 255.0f, d[1] * 17 / 255.0f, d[2] * 17 / 255.0f, 1.0f};
  return TextColor{byte(0), byte(1), byte(2), v.size() == 8 ? byte(3) : 1.0f};
}

std::optional<float> parse_size(std::string_view v) {
  float f = 0.0f;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
  // The number must use up the whole value, so "12px" is refused. The finite check is needed
  // because from_chars also reads "inf" and "nan". Positive sizes out of range are clamped, not
  // refused: "500" becomes 128.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(f) || f <= 0.0f) return std::nullopt;
  return std::clamp(f, RichTextMarkup::MIN_FONT_SIZE_PX, RichTextMarkup::MAX_FONT_SIZE_PX);
}

// One bracketed tag as read, before it is known to mean anything.
struct RawTag {
  std::string name;  // lower case, a leading '/' for a close tag
  std::optional<std::string> value;
  size_t end = 0;  // just past the ']'
};

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '/'; }

// Reads "[name]" or "[name=value]" at `at`. Inside a value, "[lb]" and "[rb]" stand for brackets so
// that any text can ride in one; any other "[" or a line feed means this is not a tag.
std::optional<RawTag> read_tag(std::string_view text, size_t at) {
  // The limit counts from the "[" itself and is also cut to the end of the text, so checking `i <
  // limit` is enough before reading text[i].
  const size_t limit = std::min(text.size(), at + RichTextMarkup::MAX_TAG_BYTES);
  RawTag tag;
  size_t i = at + 1;
  while (i < limit && name_char(text[i])) {
    const char c = text[i++];
    tag.name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (tag.name.empty() || i >= limit) return std::nullopt;
  if (text[i] == ']') {
    tag.end = i + 1;
    return tag;
  }
  if (text[i] != '=') return std::nullopt;
  ++i;
  std::string value;
  while (i < limit) {
    const char c = text[i];
    if (c == ']') {
      // One pair of enclosing quotes is dropped, so [url="a"] reports a. The length check keeps a
      // lone quote from counting as both ends. Quotes do not protect a "]", which still ends the
      // tag.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      tag.value = std::move(value);
      tag.end = i + 1;
      return tag;
    }
    if (c == '\n') return std::nullopt;
    if (c == '[') {
      const std::string_view rest = text.substr(i, 4);
      if (rest == "[lb]" || rest == "[rb]") {
        value += rest == "[lb]" ? '[' : ']';
        i += 4;
        continue;
      }
      return std::nullopt;
    }
    value += c;
    ++i;
  }
  return std::nullopt;
}

// An accepted tag waiting for its close. Apart from `tag`, only the field that belongs to its kind
// is set. `tag` points into TAGS, which lives as long as the program.
struct OpenTag {
  const TagName* tag = nullptr;
  TextColor color;
  float size_px = 0.0f;
  int link = -1;
  RichAlign align = RichAlign::left;
};

// Good for one run, since the document is moved out at the end. Text goes to the last paragraph,
// so `_doc` must hold one from the start.
class Parser {
 public:
  RichDocument run(std::string_view text) {
    // `plain_from` is the first byte not yet emitted, `i` where the search goes on. A refused
    // bracket moves only `i`: in "a[x]b[b]c" the "[" at 1 is refused, the one at 5 emits "a[x]b"
    // as one piece, and both then move to 8.
    size_t plain_from = 0;
    size_t i = 0;
    while (i < text.size()) {
      const size_t bracket = text.find('[', i);
      if (bracket == std::string_view::npos) break;
      std::optional<RawTag> raw = read_tag(text, bracket);
      if (!raw || !apply(*raw, text, plain_from, bracket)) {
        i = bracket + 1;  // the "[" is text; look for the next one
        continue;
      }
      i = plain_from = raw->end;
    }
    emit(text.substr(plain_from));
    finish_paragraph();
    return std::move(_doc);
  }

 private:
  // Acts on a well-formed tag; false when it means nothing, so it stays as text. Text before the
  // tag (from `plain_from`) is emitted first, in the style it was written in.
  bool apply(const RawTag& raw, std::string_view text, size_t plain_from, size_t at) {
    auto flush = [&] { emit(text.substr(plain_from, at - plain_from)); };
    if (!raw.value && (raw.name == "lb" || raw.name == "rb")) {
      flush();
      emit(raw.name == "lb" ? "[" : "]");
      return true;
    }
    if (raw.name.size() > 1 && raw.name[0] == '/') {
      if (raw.value) return false;
      const std::string_view name = std::string_view(raw.name).substr(1);
      auto it =
          std::find_if(_stack.rbegin(), _stack.rend(), [&](const OpenTag& o) { return o.tag->name == name; });
      if (it == _stack.rend()) return false;
      flush();
      // A reverse iterator's base() is the element after the one it refers to, so it is advanced
      // once to erase the matched tag itself. Tags opened later stay on the stack.
      _stack.erase(std::next(it).base());
      restyle();
      return true;
    }
    const TagName* tag = find_tag(raw.name);
    // The depth limit is tested only here, after the bracket escapes and close tags are dealt
    // with, so those still work when the stack is full.
    if (!tag || static_cast<int>(_stack.size()) >= RichTextMarkup::MAX_DEPTH) return false;
    // Refuses "[b=1]" and "[color]" but lets "[url]" through. After this, the colour and size
    // cases can read *raw.value without checking it.
    if (raw.value ? !tag->takes_value : (tag->takes_value && !tag->value_optional)) return false;
    OpenTag open;
    open.tag = tag;
    switch (tag->kind) {
      case TagKind::color:
      case TagKind::background: {
        auto c = parse_color(*raw.value);
        if (!c) return false;
        open.color = *c;
        break;
      }
      case TagKind::font_size: {
        auto s = parse_size(*raw.value);
        if (!s) return false;
        open.size_px = *s;
        break;
      }
      case TagKind::link:
        // Refused before anything is stored, so "[url=]" leaves no entry behind in the links.
        if (raw.value && raw.value->empty()) return false;
        open.link = static_cast<int>(_doc.links.size());
        _doc.links.push_back(raw.value.value_or(""));
        // Grows in step with `_doc.links`, so one index serves both. True marks a plain "[url]",
        // whose entry starts empty and is filled by add_text.
        _link_from_text.push_back(!raw.value);
        break;
      case TagKind::align:
        open.align = tag->name == "center"  ? RichAlign::center
                     : tag->name == "right" ? RichAlign::right
                                            : RichAlign::left;
        break;
      default:
        break;
    }
    // Comes after every refusal, because a refused tag must leave the text before it pending, and
    // before restyle, because that text belongs to the old style.
    flush();
    _stack.push_back(open);
    restyle();
    return true;
  }

  // Starts from the default style and replays the open tags from the outermost in, so later ones
  // win. Nothing has to be undone on a close: after [color=red][color=blue][/color], the replay
  // ends on red.
  void restyle() {
    _style = RichStyle{};
    _align = RichAlign::left;
    for (const OpenTag& o : _stack) {
      switch (o.tag->kind) {
        case TagKind::bold:
          _style.bold = true;
          break;
        case TagKind::italic:
          _style.italic = true;
          break;
        case TagKind::underline:
          _style.underline = true;
          break;
        case TagKind::strike:
          _style.strike = true;
          break;
        case TagKind::mono:
          _style.mono = true;
          break;
        case TagKind::color:
          _style.color = o.color;
          break;
        case TagKind::background:
          _style.background = o.color;
          break;
        case TagKind::font_size:
          _style.font_size_px = o.size_px;
          break;
        case TagKind::link:
          _style.link = o.link;
          break;
        case TagKind::align:
          _align = o.align;
          break;
      }
    }
  }

  // Each line feed closes a paragraph and opens the next, so "a\n" leaves an empty paragraph at
  // the end. A "\r" is dropped only right before the line feed within the same piece; elsewhere it
  // is kept.
  void emit(std::string_view s) {
    while (!s.empty()) {
      const size_t nl = s.find('\n');
      std::string_view piece = s.substr(0, nl);
      if (nl != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      add_text(piece);
      if (nl == std::string_view::npos) break;
      // Must come before the new paragraph is added, as it works on the last one.
      finish_paragraph();
      _doc.paragraphs.emplace_back();
      s.remove_prefix(nl + 1);
    }
  }

  void add_text(std::string_view s) {
    if (s.empty()) return;
    RichParagraph& p = _doc.paragraphs.back();
    // The first text fixes a paragraph's alignment; an alignment tag later in the same paragraph
    // takes effect from the next one.
    if (p.spans.empty()) p.align = _align;
    // Text in an unchanged style joins the last span, so "a[b][/b]c" gives one span, not two.
    if (!p.spans.empty() && p.spans.back().style == _style)
      p.spans.back().text.append(s);
    else
      p.spans.push_back({std::string(s), _style});
    // A plain "[url]" collects its target from the text inside it, across spans and paragraphs.
    // Line feeds never reach this method, so "a\nb" gives the target "ab".
    if (_style.link >= 0 && _link_from_text[static_cast<size_t>(_style.link)])
      _doc.links[static_cast<size_t>(_style.link)].append(s);
  }

  // An empty paragraph still shows as a line; give it the alignment in force where it ends.
  void finish_paragraph() {
    RichParagraph& p = _doc.paragraphs.back();
    if (p.spans.empty()) p.align = _align;
  }

  RichDocument _doc;
  std::vector<OpenTag> _stack;
  std::vector<bool> _link_from_text;
  RichStyle _style;
  RichAlign _align = RichAlign::left;
};

// Outside a tag a "]" has no meaning and can stay: "[b]" becomes "[lb]b]", or "[lb]b[rb]" with
// `close_too`.
std::string escape(std::string_view text, bool close_too) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '[')
      out += "[lb]";
    else if (c == ']' && close_too)
      out += "[rb]";
    else
      out += c;
  }
  return out;
}

}  // namespace

RichDocument RichTextMarkup::parse(std::string_view markup) { return Parser().run(markup); }

std::string rich_escape(std::string_view text) { return escape(text, false); }

std::string rich_escape_value(std::string_view text) { return escape(text, true); }

}  // namespace engine
