#pragma once
// Style is the one place that holds the client's look: the colours that follow the chosen colour
// theme and those that never change, the six colour themes, the tier colours, the four fonts with
// their symbol fallback, the shared widget theme every screen, window and overlay root carries,
// the packaged icon set, and the small builders every screen uses to make its widgets in code.
//
// Lifetime: static members only, never instantiated. The colour variables and the caches exist
// once for the process: fonts load on first use, the shared theme is built on first use and again
// after apply_theme, icons are drawn once per name, size and colour. Main thread only.
#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/render/texture.h"
#include "engine/text/font.h"
#include "engine/ui/button.h"
#include "engine/ui/frame_box.h"
#include "engine/ui/label.h"
#include "engine/ui/theme.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Control;
}

namespace nadrel {

// An opaque colour from 0xRRGGBB, usable in constant expressions.
constexpr engine::Color rgb(std::uint32_t hex) {
  return engine::Color::from_rgba8(int((hex >> 16) & 0xff), int((hex >> 8) & 0xff), int(hex & 0xff));
}

// One colour theme: its key, the name the options window shows and its fourteen colours.
struct ThemeRow {
  std::string_view key;
  std::string_view name;
  engine::Color BG, PANEL, PANEL_2, PANEL_3, BORDER, BORDER_GOLD, ACCENT, ACCENT_LIGHT, ACCENT_PALE,
      ACCENT_WARM, BTN_TEXT, BTN_BORDER, BTN_BG, BTN_BG_HOVER;
};

// A button made by Style::button either follows the shared theme or stands out as the main action.
enum class ButtonLook { plain, primary };

class Style {
 public:
  Style() = delete;

  // --- colours that never change ---
  static constexpr engine::Color EMBER = rgb(0xe0673a);
  static constexpr engine::Color DANGER = rgb(0xe05555);
  static constexpr engine::Color SUCCESS = rgb(0x6fcf8a);
  static constexpr engine::Color TEXT_BRIGHT = rgb(0xfbf5e6);
  static constexpr engine::Color TEXT = rgb(0xe6dfcf);  // also the ink of the icon drawings
  static constexpr engine::Color DIM = rgb(0x8b8fa0);
  static constexpr engine::Color MUTED = rgb(0x6d7285);

  // The ink colour every drawing in data/icons.json is made with; icon() swaps it for the colour asked.
  static constexpr std::string_view ICON_INK = "#e6dfcf";
  // Icon drawings are made on a square canvas of this many units.
  static constexpr float ICON_CANVAS = 48.0f;

  // Tier colours from the lowest tier to the highest.
  static constexpr std::array<std::pair<std::string_view, engine::Color>, 5> TIER{{
      {"common", rgb(0xc8c8c8)},
      {"uncommon", rgb(0x5fd38a)},
      {"legendary", rgb(0xc77dff)},
      {"epic", rgb(0xffb347)},
      {"mythic", rgb(0xff6a3d)},
  }};
  // The colour of a tier; "common"'s for a tier not in TIER.
  static engine::Color tier_color(std::string_view tier);

  // The colour themes in the order the options window lists them.
  static const std::array<ThemeRow, 6> THEMES;
  // The row under `key`, or null.
  static const ThemeRow* find_theme(std::string_view key);

  // --- colours of the current theme (the "default" row until apply_theme) ---
  static inline engine::Color BG = rgb(0x090c15);
  static inline engine::Color PANEL = rgb(0x0e1321);
  static inline engine::Color PANEL_2 = rgb(0x151b2d);
  static inline engine::Color PANEL_3 = rgb(0x1c2338);
  static inline engine::Color BORDER = rgb(0x2a3146);
  static inline engine::Color BORDER_GOLD = rgb(0x4d3f24);
  static inline engine::Color ACCENT = rgb(0xd9a441);
  static inline engine::Color ACCENT_LIGHT = rgb(0xf0c46a);
  static inline engine::Color ACCENT_PALE = rgb(0xf5e2b3);
  static inline engine::Color ACCENT_WARM = rgb(0xecc877);
  static inline engine::Color BTN_TEXT = rgb(0xf3e2b8);
  static inline engine::Color BTN_BORDER = rgb(0x5e4a24);
  static inline engine::Color BTN_BG = rgb(0x19160f);
  static inline engine::Color BTN_BG_HOVER = rgb(0x2a2315);

  // Makes the theme under `name` current ("default" for a key not in THEMES), drops the shared
  // theme and the icon textures. Widgets built earlier keep the colours they took.
  static void apply_theme(std::string_view name);
  // The key of the theme last applied ("default" at start).
  static std::string_view current_theme();

  // The shared widget theme: built on first use, then the same object until apply_theme.
  static const std::shared_ptr<engine::Theme>& theme();

  // --- fonts (loaded on first use; invalid when a file is missing) ---
  static const engine::Font& ui_font();
  static const engine::Font& display_font();
  static const engine::Font& mono_font();
  static const engine::Font& mono_bold();  // without the symbol fallback
  // The system fonts tried, in order, for symbols and emoji the packaged fonts lack.
  static constexpr std::array<std::string_view, 8> SYMBOL_FAMILIES{
      "Segoe UI Symbol",  "Segoe UI Emoji",    "Noto Sans Symbols", "Noto Sans Symbols2",
      "Noto Color Emoji", "Apple Color Emoji", "DejaVu Sans",       "Symbola"};
  // Every font of SYMBOL_FAMILIES the system has, in that order (loaded once).
  static const std::vector<engine::Font>& symbol_fallbacks();
  // Loads the interface and display fonts, their system fallbacks and the engine's fallback theme
  // now, and shapes a word in each font (the shaper sets itself up per face on its first text). Start-up
  // runs it on a thread of its own while the window and the GL driver come up, and joins that
  // thread before anything else uses the fonts.
  static void load_fonts();

  // --- builders ---
  // Anchors `c` to all four edges of its parent with no offsets.
  static void full(engine::Control* c);
  // Holds `c` to a point of its parent ("tl", "tr", "bl", "br", "tc", "bc", "c"), `m` in from the
  // edges it is held to, growing away from them. Another code is a caller error and does nothing.
  static void dock(engine::Control* c, std::string_view where, engine::Vec2 m = {});
  // A frame: fill, border (width 0 when the border is transparent), radius, padding on every side.
  static engine::FrameBox box(engine::Color bg, engine::Color border = engine::Color::transparent(),
                              float radius = 8, float bw = 1, float pad = 10);
  // The display font at an OpenType weight. It carries no size: callers set the widget's own.
  static engine::Font display(float size, float weight = 600);
  static std::unique_ptr<engine::Label> modal_title(std::string text, float size = 19);
  static std::unique_ptr<engine::Label> heading(std::string text, float size = 26);
  static std::unique_ptr<engine::Label> label(std::string text, float size = 15, engine::Color color = TEXT);
  // A button that never takes keyboard focus; a press plays the interface click (while a sound
  // player is registered) and then calls `cb`.
  static std::unique_ptr<engine::Button> button(std::string text, std::function<void()> cb,
                                                ButtonLook look = ButtonLook::plain);
  // The named icon drawn at px x px in `col` (alpha ignored), or null when the set has no such
  // name or px is not positive. It is drawn when first shown (a drawing that does not rasterise
  // shows nothing). The same arguments give the same texture.
  static std::shared_ptr<engine::Texture> icon(std::string_view name, int px = 18, engine::Color col = TEXT);
  // The icon cache key: name, size and colour as six lower-case hex digits ("mail|17|e6dfcf").
  static std::string icon_key(std::string_view name, int px, engine::Color col);
  // Whether the icon set has a drawing under `name`.
  static bool has_icon(std::string_view name);
  // Rescales the tooltip look of the shared theme by the interface factor `k`.
  static void scale_tooltips(float k);

  // The interface click. Sfx registers its player here while it exists and clears it when it
  // goes; buttons stay silent while none is registered.
  static void set_click_sound(std::function<void()> play);
  // Plays the interface click, as a press of `button` does (nothing while no player is registered).
  static void play_click();

  // Forgets the icon set and its textures, so they are read again from the packaged files (after
  // a content pack was mounted).
  static void reload_icons();

  // "#rrggbb" of a colour, lower case, alpha dropped.
  static std::string hex6(engine::Color c);
};

}  // namespace nadrel
