/*
 * Turns a colour theme row into the look of widgets, icons and text. The current colours live in
 * static variables that apply_theme overwrites, while the shared theme, icon texts, icon textures
 * and click handler live in one process-wide State. A theme change drops the built theme and the
 * textures, and the next request for one makes it again. Icon text goes from packaged JSON through
 * recolouring into a texture cached by name, size and colour. Fonts sit in function-local statics,
 * so a theme change leaves them loaded.
 */
#include "client/ui/style.h"

#include "engine/core/log.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"
#include "engine/render/svg_raster.h"
#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/text/shaper.h"
#include "engine/ui/control.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <unordered_map>

namespace nadrel {

using engine::Color;
using engine::FrameBox;

// Rows are filled by position, so the fourteen colours must follow the field order of ThemeRow.
// The first row is the one apply_theme falls back to, so "default" has to stay in front; its
// colours equal the initial values of the Style variables, which hold until the first apply_theme.
const std::array<ThemeRow, 6> Style::THEMES{{
    {"default", "Gold", rgb(0x090c15), rgb(0x0e1321), rgb(0x151b2d), rgb(0x1c2338), rgb(0x2a3146),
     rgb(0x4d3f24), rgb(0xd9a441), rgb(0xf0c46a), rgb(0xf5e2b3), rgb(0xecc877), rgb(0xf3e2b8), rgb(0x5e4a24),
     rgb(0x19160f), rgb(0x2a2315)},
    {"red", "Crimson", rgb(0x0d090d), rgb(0x140d12), rgb(0x1c1219), rgb(0x26171f), rgb(0x2a3146),
     rgb(0x5a2a28), rgb(0xd4574b), rgb(0xee8a7c), rgb(0xf7cfc6), rgb(0xf0a194), rgb(0xf7d4cc), rgb(0x6b2c28),
     rgb(0x1d0f10), rgb(0x2e1618)},
    {"black", "Obsidian", rgb(0x050506), rgb(0x0b0c0f), rgb(0x121317), rgb(0x1a1b20), rgb(0x2a2b31),
     rgb(0x3e4048), rgb(0xb9bdc9), rgb(0xd9dce4), rgb(0xeceef3), rgb(0xd9dce4), rgb(0xe4e6ec), rgb(0x4a4d57),
     rgb(0x131418), rgb(0x1f2127)},
    {"gray", "Ash", rgb(0x111113), rgb(0x16161a), rgb(0x1d1d22), rgb(0x26262c), rgb(0x34343c), rgb(0x4a463e),
     rgb(0xb3a792), rgb(0xd0c6b2), rgb(0xe8e1d3), rgb(0xd0c6b2), rgb(0xece6da), rgb(0x56504a), rgb(0x1c1b19),
     rgb(0x2a2825)},
    {"green", "Verdant", rgb(0x070e0b), rgb(0x0c1511), rgb(0x111d17), rgb(0x18271f), rgb(0x2a3146),
     rgb(0x2e4a33), rgb(0x72c17a), rgb(0x9bdca1), rgb(0xd3f0d5), rgb(0xa8e0ad), rgb(0xd8f2da), rgb(0x2f5a36),
     rgb(0x0f1a12), rgb(0x17281c)},
    {"blue", "Arcane", rgb(0x070a17), rgb(0x0c1124), rgb(0x121a33), rgb(0x19233f), rgb(0x2a3146),
     rgb(0x2e4270), rgb(0x72a9ea), rgb(0x9cc4f2), rgb(0xd6e6fa), rgb(0xa9cbf4), rgb(0xdbe8fb), rgb(0x2f4a80),
     rgb(0x0f1630), rgb(0x182248)},
}};

namespace {

constexpr const char* ICONS_FILE = "data/icons.json";
constexpr float TOOLTIP_FONT_PX = 13.0f;
constexpr float TOOLTIP_RADIUS_PX = 6.0f;
constexpr float TOOLTIP_BORDER_PX = 1.0f;
constexpr float TOOLTIP_MARGIN_PX = 8.0f;
// Fill of text fields and tooltips. It is not part of ThemeRow, so it stays the same under every
// colour theme.
const Color FIELD_BG = rgb(0x0b0f1a);

struct State {
  std::string theme_key = "default";
  // Null until theme() builds it, and null again after apply_theme.
  std::shared_ptr<engine::Theme> theme;
  // Name to SVG text; empty until the file was read (a missing file is tried again next time).
  std::unordered_map<std::string, std::string> icons;
  // Keyed by icon_key. Only icons that were found get an entry; a failed lookup is not remembered.
  std::unordered_map<std::string, std::shared_ptr<engine::Texture>> icon_textures;
  // Empty while no player is registered, which play_click takes as silence.
  std::function<void()> click;
};

State& state() {
  static State s;
  return s;
}

// The engine's one cache: the engine's fallback theme loads the same interface font and system
// fallbacks, and they are read once for both.
engine::FontCache& font_cache() { return engine::FontCache::shared(); }

// A missing file yields a default-constructed font and a warning. The callers keep the result in a
// static, so a failed load is not tried again in this process. Asking for symbols also loads the
// system fallback chain on the first call, so symbol_fallbacks must not call back into the font
// getters.
engine::Font load_font(std::string_view file, bool with_symbols) {
  engine::FontResult r = font_cache().packaged(file);
  if (!r.ok()) {
    ENGINE_LOG_WARNING("font " + std::string(file) + " missing: " + r.error);
    return {};
  }
  return with_symbols ? r.font.with_fallbacks(Style::symbol_fallbacks()) : r.font;
}

// Packaged data through the mounted content packs, in front of the packaged folder.
std::optional<std::string> read_packaged(std::string_view name) {
  return engine::data_files::read(name);
}

void load_icons() {
  State& s = state();
  // A filled map means the file was already read, so reload_icons has to empty it to force another
  // read.
  if (!s.icons.empty()) return;
  auto text = read_packaged(ICONS_FILE);
  if (!text) return;
  auto doc = engine::json_parse(*text);
  if (!doc || !doc->is_object()) {
    ENGINE_LOG_WARNING(std::string(ICONS_FILE) + " is not a JSON object");
    return;
  }
  // Entries whose value is not a string are skipped, so one odd entry does not cost the rest of
  // the set.
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it->is_string()) s.icons.emplace(it.key(), it->get<std::string>());
}

// Every "#e6dfcf" in either letter case becomes `hex`.
std::string recolor(std::string_view svg, std::string_view hex) {
  std::string out;
  // Both callers' sides of the swap are seven characters long ("#" and six digits), so the output
  // has the length of the input and this one allocation is enough.
  out.reserve(svg.size());
  const std::string_view ink = Style::ICON_INK;
  std::size_t i = 0;
  while (i < svg.size()) {
    // Starts false when fewer characters remain than the ink has, which keeps the inner loop from
    // reading past the end.
    bool match = i + ink.size() <= svg.size();
    // Only the drawing's side is lowered, so ICON_INK itself must stay lower case. The cast is
    // needed because tolower is undefined for negative char values, which UTF-8 bytes can give.
    for (std::size_t k = 0; match && k < ink.size(); ++k)
      match = std::tolower(static_cast<unsigned char>(svg[i + k])) == ink[k];
    if (match) {
      out += hex;
      i += ink.size();
    } else {
      out += svg[i++];
    }
  }
  return out;
}

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
float round_half_up(float v) { return std::floor(v + 0.5f); }

// Passes the border width through as given; unlike Style::box it neither zeroes it for a
// transparent border nor turns on anti-aliasing.
FrameBox frame(Color bg, Color border, float radius, float bw, float margin) {
  return FrameBox::flat(bg, border, radius, bw, margin);
}

// Sizes are rounded to whole pixels and the border never falls below 1. At k = 1.5 the radius is
// 9, the border 2 (from 1.5) and the margin 12; at k = 0.4 the border would round to 0 and is held
// at 1.
FrameBox tooltip_frame(float k) {
  return frame(FIELD_BG, Style::BORDER_GOLD, round_half_up(TOOLTIP_RADIUS_PX * k),
               std::max(1.0f, round_half_up(TOOLTIP_BORDER_PX * k)), round_half_up(TOOLTIP_MARGIN_PX * k));
}

// Reads the Style colours as they are at the time of the call, so a change of those variables
// shows only in a theme built afterwards. That is why apply_theme discards the old one.
std::shared_ptr<engine::Theme> build_theme() {
  auto t = std::make_shared<engine::Theme>();
  t->set_default_font(Style::ui_font());
  t->set_default_font_size(15);

  // The uniform margin of 8 is replaced by 16, 8, 16, 8, so frame's last argument has no lasting
  // effect here.
  auto button = [](Color bg, Color border) { return frame(bg, border, 6, 1, 8).with_margins(16, 8, 16, 8); };
  t->set_frame("button", "normal", button(Style::BTN_BG, Style::BTN_BORDER));
  t->set_frame("button", "hover", button(Style::BTN_BG_HOVER, Style::ACCENT));
  t->set_frame("button", "pressed", button(rgb(0x3a2f18), Style::ACCENT_LIGHT));
  t->set_frame("button", "disabled", button(rgb(0x121214), rgb(0x2c2a26)));
  t->set_frame("button", "focus", frame(Color::transparent(), Style::ACCENT_LIGHT, 6, 1, 8));
  t->set_color("button", "font_color", Style::BTN_TEXT);
  t->set_color("button", "font_hover_color", Style::ACCENT_PALE);
  t->set_color("button", "font_pressed_color", Style::TEXT_BRIGHT);
  t->set_color("button", "font_disabled_color", Style::MUTED);
  // The toolkit's own variations would otherwise show its neutral palette inside our windows.
  t->set_kind_base("primary_button", "button");
  // Only the normal and hover frames are set for this kind; the other states are left to its base,
  // "button". Style::button repeats these fills and margins for its primary look, so change both
  // together to keep them alike.
  t->set_frame("primary_button", "normal",
               frame(rgb(0x5a4316), Style::ACCENT, 6, 1, 10).with_margins(22, 10, 22, 10));
  t->set_frame("primary_button", "hover",
               frame(rgb(0x77591d), Style::ACCENT_LIGHT, 6, 1, 10).with_margins(22, 10, 22, 10));
  t->set_color("primary_button", "font_color", Style::TEXT_BRIGHT);
  t->set_color("primary_button", "font_hover_color", Style::TEXT_BRIGHT);
  t->set_kind_base("danger_button", "button");
  t->set_frame("danger_button", "normal", frame(rgb(0x3a1414), Style::DANGER, 6, 1, 10));
  t->set_frame("danger_button", "hover", frame(rgb(0x5a1c1c), rgb(0xff7a7a), 6, 1, 10));
  t->set_color("danger_button", "font_color", rgb(0xffd6d6));
  t->set_color("danger_button", "font_hover_color", rgb(0xffd6d6));
  t->set_kind_base("flat_button", "button");
  t->set_frame("flat_button", "normal", FrameBox::none().with_margins(6, 4, 6, 4));
  t->set_frame("flat_button", "hover", FrameBox::none().with_margins(6, 4, 6, 4));
  t->set_frame("flat_button", "pressed", FrameBox::none().with_margins(6, 4, 6, 4));
  t->set_frame("flat_button", "disabled", FrameBox::none().with_margins(6, 4, 6, 4));
  t->set_frame("flat_button", "focus", FrameBox::none());

  t->set_frame("text_field", "normal", frame(FIELD_BG, Style::BORDER, 6, 1, 8));
  t->set_frame("text_field", "focus", frame(Color::transparent(), Style::ACCENT, 6, 1, 8));
  t->set_color("text_field", "font_color", Style::TEXT_BRIGHT);
  t->set_color("text_field", "placeholder_color", Style::MUTED);
  t->set_color("text_field", "caret_color", Style::ACCENT_LIGHT);
  t->set_color("text_field", "selection_color", Style::ACCENT.with_alpha(0.35f));

  t->set_frame("panel_container", "panel", frame(Style::PANEL, Style::BORDER_GOLD, 10, 1, 16));
  // Same look as "panel_container" but with no margin, so content is not held off the border.
  t->set_frame("panel", "panel", frame(Style::PANEL, Style::BORDER_GOLD, 10, 1, 0));

  t->set_frame("scroll", "grabber", frame(Style::ACCENT.with_alpha(0.45f), {}, 4, 0, 0));
  t->set_frame("scroll", "grabber_hover", frame(Style::ACCENT.with_alpha(0.75f), {}, 4, 0, 0));
  t->set_frame("scroll", "grabber_pressed", frame(Style::ACCENT.with_alpha(0.75f), {}, 4, 0, 0));
  t->set_frame("scroll", "track", frame(Color(1, 1, 1, 0.03f), {}, 4, 0, 0));

  t->set_frame("tooltip", "panel", tooltip_frame(1.0f));
  t->set_color("tooltip", "font_color", Style::TEXT);
  t->set_font_size("tooltip", "font_size", TOOLTIP_FONT_PX);

  t->set_color("label", "font_color", Style::TEXT);
  t->set_color("rich_text", "default_color", Style::TEXT);
  t->set_font("rich_text", "normal_font", Style::ui_font());
  t->set_frame("rich_text", "normal", FrameBox::none());
  t->set_frame("rich_text", "focus", FrameBox::none());

  for (const char* kind : {"check_box", "switch"}) {
    // Each state is blanked one by one, so that none of them draws a box around the control.
    for (const char* st : {"normal", "hover", "pressed", "focus", "hover_pressed", "disabled"})
      t->set_frame(kind, st, FrameBox::none());
    t->set_color(kind, "font_color", Style::TEXT);
    t->set_color(kind, "font_hover_color", Style::ACCENT_PALE);
    t->set_color(kind, "font_pressed_color", Style::TEXT);
  }
  return t;
}

}  // namespace

Color Style::tier_color(std::string_view tier) {
  // Names are compared exactly, letter case included. The fallback is whatever stands first in
  // TIER, so "common" must remain its first entry.
  for (const auto& [name, color] : TIER)
    if (name == tier) return color;
  return TIER.front().second;
}

// Matches the key, not the displayed name: "red" finds a row, "Crimson" does not. The pointer
// leads into the static table and stays valid.
const ThemeRow* Style::find_theme(std::string_view key) {
  for (const ThemeRow& row : THEMES)
    if (row.key == key) return &row;
  return nullptr;
}

void Style::apply_theme(std::string_view name) {
  const ThemeRow* row = find_theme(name);
  if (!row) row = &THEMES.front();
  BG = row->BG;
  PANEL = row->PANEL;
  PANEL_2 = row->PANEL_2;
  PANEL_3 = row->PANEL_3;
  BORDER = row->BORDER;
  BORDER_GOLD = row->BORDER_GOLD;
  ACCENT = row->ACCENT;
  ACCENT_LIGHT = row->ACCENT_LIGHT;
  ACCENT_PALE = row->ACCENT_PALE;
  ACCENT_WARM = row->ACCENT_WARM;
  BTN_TEXT = row->BTN_TEXT;
  BTN_BORDER = row->BTN_BORDER;
  BTN_BG = row->BTN_BG;
  BTN_BG_HOVER = row->BTN_BG_HOVER;
  State& s = state();
  // Stores the key of the row really used, so after an unknown name current_theme() reports
  // "default".
  s.theme_key = std::string(row->key);
  // Releases only this reference; whoever holds a copy of the pointer keeps the old theme alive.
  // The same goes for the textures below.
  s.theme.reset();
  s.icon_textures.clear();
}

// The view points into the stored string, so copy it if it must outlast the next apply_theme.
std::string_view Style::current_theme() { return state().theme_key; }

// Returns a reference to the stored pointer itself, which apply_theme resets to null. Copy the
// pointer to hold on to a theme across a change.
const std::shared_ptr<engine::Theme>& Style::theme() {
  State& s = state();
  if (!s.theme) s.theme = build_theme();
  return s.theme;
}

const std::vector<engine::Font>& Style::symbol_fallbacks() {
  static const std::vector<engine::Font> chain = [] {
    std::vector<std::string> families(SYMBOL_FAMILIES.begin(), SYMBOL_FAMILIES.end());
    return font_cache().system_fallbacks(families);
  }();
  return chain;
}

const engine::Font& Style::ui_font() {
  static const engine::Font f = load_font(engine::FontFiles::UI, true);
  return f;
}

const engine::Font& Style::display_font() {
  static const engine::Font f = load_font(engine::FontFiles::DISPLAY, true);
  return f;
}

const engine::Font& Style::mono_font() {
  static const engine::Font f = load_font(engine::FontFiles::MONO, true);
  return f;
}

const engine::Font& Style::mono_bold() {
  static const engine::Font f = load_font(engine::FontFiles::MONO_BOLD, false);
  return f;
}

void Style::load_fonts() {
  engine::Theme::fallback();
  // The monospaced fonts are not included and still load on first use.
  for (const engine::Font* font : {&ui_font(), &display_font()}) engine::shape("Nadrel", *font, 15.0f);
}

void Style::full(engine::Control* c) {
  if (!c) return;
  c->set_anchors(0, 0, 1, 1);
  c->set_offsets(0, 0, 0, 0);
}

void Style::dock(engine::Control* c, std::string_view where, engine::Vec2 m) {
  using engine::GrowDirection;
  struct Row {
    std::string_view code;
    float ax, ay, sx, sy;  // anchor point; sign of the margin on each axis (0: no margin)
    GrowDirection gh, gv;
  };
  static constexpr Row ROWS[] = {
      {"tl", 0, 0, 1, 1, GrowDirection::end, GrowDirection::end},
      {"tr", 1, 0, -1, 1, GrowDirection::begin, GrowDirection::end},
      {"bl", 0, 1, 1, -1, GrowDirection::end, GrowDirection::begin},
      {"br", 1, 1, -1, -1, GrowDirection::begin, GrowDirection::begin},
      {"tc", 0.5f, 0, 0, 1, GrowDirection::both, GrowDirection::end},
      {"bc", 0.5f, 1, 0, -1, GrowDirection::both, GrowDirection::begin},
      {"c", 0.5f, 0.5f, 0, 0, GrowDirection::both, GrowDirection::both},
  };
  if (!c) return;
  for (const Row& r : ROWS) {
    if (r.code != where) continue;
    // Both corners get the same anchor and offset, so the rectangle starts as a single point and
    // the grow direction decides where the size goes. For "br" with m = (12, 8) the anchors are
    // all 1 and the offsets -12, -8, -12, -8. A zero sign drops that part of m: "tc" ignores m.x
    // and "c" ignores both.
    const float ox = r.sx * m.x, oy = r.sy * m.y;
    c->set_grow(r.gh, r.gv);
    c->set_anchors(r.ax, r.ay, r.ax, r.ay);
    c->set_offsets(ox, oy, ox, oy);
    return;
  }
  assert(false && "dock: unknown placement code");
}

FrameBox Style::box(Color bg, Color border, float radius, float bw, float pad) {
  FrameBox f = FrameBox::flat(bg, border, radius, border.a > 0.0f ? bw : 0.0f, pad);
  f.style.anti_aliased = true;
  return f;
}

engine::Font Style::display(float size, float weight) {
  (void)size;  // the font carries no size; the widget sets its own
  return display_font().with_weight(weight);
}

std::unique_ptr<engine::Label> Style::modal_title(std::string text, float size) {
  auto l = std::make_unique<engine::Label>(std::move(text));
  l->set_letter_case(engine::LetterCase::upper);
  // Letter spacing grows with the size, in whole pixels: at 19 it is 3.04, rounded to 3.
  l->set_font(display_font().with_weight(700).with_extra_spacing(round_half_up(size * 0.16f)));
  l->set_font_size(size);
  l->set_color(ACCENT_WARM);
  l->set_shadow(ACCENT.with_alpha(0.12f), {0, 0}, 6);
  l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return l;
}

std::unique_ptr<engine::Label> Style::heading(std::string text, float size) {
  auto l = std::make_unique<engine::Label>(std::move(text));
  l->set_font(display(size, 700));
  l->set_font_size(size);
  l->set_color(ACCENT_WARM);
  l->set_shadow(Color(0, 0, 0, 0.6f), {0, 2});
  l->set_align(engine::TextAlign::center);
  return l;
}

// Sets no font, so that choice is left to the theme.
std::unique_ptr<engine::Label> Style::label(std::string text, float size, Color color) {
  auto l = std::make_unique<engine::Label>(std::move(text));
  l->set_font_size(size);
  l->set_color(color);
  return l;
}

std::unique_ptr<engine::Button> Style::button(std::string text, std::function<void()> cb, ButtonLook look) {
  auto b = std::make_unique<engine::Button>(std::move(text));
  b->set_focus_mode(engine::FocusMode::none);
  if (look == ButtonLook::primary) {
    // Overrides rather than a theme variation: the button keeps the colours of the theme it was
    // built under, like every other widget.
    b->set_frame_override("normal", frame(rgb(0x5a4316), ACCENT, 6, 1, 10).with_margins(22, 10, 22, 10));
    b->set_frame_override("hover", frame(rgb(0x77591d), ACCENT_LIGHT, 6, 1, 10).with_margins(22, 10, 22, 10));
    b->set_color_override("font_color", TEXT_BRIGHT);
    b->set_color_override("font_hover_color", TEXT_BRIGHT);
  }
  b->pressed.connect([cb = std::move(cb)] {
    // The player is looked up at each press, so a button built before one is registered still
    // clicks later. An empty callback is allowed and leaves just the sound.
    play_click();
    if (cb) cb();
  });
  return b;
}

void Style::play_click() {
  // Copied first: the sound player may unregister itself while it plays.
  if (auto click = state().click) click();
}

std::string Style::hex6(Color c) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  const uint32_t packed = c.to_rgba8();
  // Takes the first three bytes in memory order as red, green and blue, so it relies on to_rgba8
  // putting red at the lowest address. The fourth byte is left out.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&packed);
  std::string out = "#";
  for (int i = 0; i < 3; ++i) {
    out += DIGITS[bytes[i] >> 4];
    out += DIGITS[bytes[i] & 0xf];
  }
  return out;
}

std::string Style::icon_key(std::string_view name, int px, Color col) {
  return std::string(name) + "|" + std::to_string(px) + "|" + hex6(col).substr(1);
}

bool Style::has_icon(std::string_view name) {
  load_icons();
  return state().icons.contains(std::string(name));
}

std::shared_ptr<engine::Texture> Style::icon(std::string_view name, int px, Color col) {
  State& s = state();
  const std::string key = icon_key(name, px, col);
  // Alpha is not in the key, so colours that differ only in alpha share one texture.
  if (auto it = s.icon_textures.find(key); it != s.icon_textures.end()) return it->second;
  if (px <= 0) return nullptr;
  load_icons();
  auto svg = s.icons.find(std::string(name));
  if (svg == s.icons.end()) return nullptr;
  // Drawn when first shown: many icons sit on bars and menus that stay hidden for a while (the top
  // bar behind the login screen), and the drawing library costs time and memory on first use.
  auto tex = engine::Texture::deferred(px, px, engine::Alpha::straight,
                                       [drawing = recolor(svg->second, hex6(col)), px] {
                                         return engine::SvgRaster::rasterize_to_size(drawing, px, px);
                                       });
  // The drawing was recoloured and captured by value above, so the texture can still be rasterised
  // after reload_icons has emptied the map.
  s.icon_textures.emplace(key, tex);
  return tex;
}

// Changes the shared theme in place. The factor is not stored: a theme rebuilt after apply_theme
// starts at 1 again, so call this once more after a theme change. Sizes are computed from the base
// constants, so repeated calls do not add up.
void Style::scale_tooltips(float k) {
  const auto& t = theme();
  t->set_font_size("tooltip", "font_size", round_half_up(TOOLTIP_FONT_PX * k));
  t->set_frame("tooltip", "panel", tooltip_frame(k));
}

// Holds one player at a time: a new one replaces the last, and an empty function silences the
// buttons.
void Style::set_click_sound(std::function<void()> play) { state().click = std::move(play); }

void Style::reload_icons() {
  State& s = state();
  // Both maps have to go: with the texts alone cleared, icon() would keep answering from the
  // texture cache with the old drawings.
  s.icons.clear();
  s.icon_textures.clear();
}

}  // namespace nadrel
