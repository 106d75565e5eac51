#pragma once
// A theme: the look of the interface as named entries per widget kind ("button", "text_field",
// ...): frames per state ("normal", "hover", "pressed", "disabled", "focus", ...), colours
// ("font_color", "font_hover_color", ...), numbers ("separation", "h_separation", ...), fonts and
// font sizes, plus a default font and size for everything. A kind may name a base kind
// ("primary_button" on "button") so that a look variation only lists what it changes.
//
// Controls look entries up through their own overrides, then the theme of the nearest
// ancestor (themes are inherited down the tree), then the built-in fallback theme. One theme is
// shared by many roots through shared_ptr; changing it after controls have read it does not
// redraw them by itself (call Control::notify_theme_changed on a root). Main thread only.
#include "engine/render/color.h"
#include "engine/text/font.h"
#include "engine/ui/frame_box.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class Theme {
 public:
  Theme() = default;

  // The built-in look every lookup ends at: a dark neutral palette, the packaged UI font at 15 px.
  static const std::shared_ptr<Theme>& fallback();

  void set_frame(std::string_view kind, std::string_view name, FrameBox frame);
  const FrameBox* frame(std::string_view kind, std::string_view name) const;
  void set_color(std::string_view kind, std::string_view name, Color color);
  const Color* color(std::string_view kind, std::string_view name) const;
  void set_constant(std::string_view kind, std::string_view name, float value);
  const float* constant(std::string_view kind, std::string_view name) const;
  void set_font(std::string_view kind, std::string_view name, Font font);
  const Font* font(std::string_view kind, std::string_view name) const;
  void set_font_size(std::string_view kind, std::string_view name, float size_px);
  const float* font_size(std::string_view kind, std::string_view name) const;

  // A look variation: lookups under `kind` that find nothing continue under `base`.
  void set_kind_base(std::string_view kind, std::string_view base);
  // The base of a kind, or empty.
  std::string_view kind_base(std::string_view kind) const;

  void set_default_font(Font font) { _default_font = std::move(font), _has_default_font = true; }
  const Font* default_font() const { return _has_default_font ? &_default_font : nullptr; }
  void set_default_font_size(float size_px) { _default_font_size = size_px; }
  // 0 when not set.
  float default_font_size() const { return _default_font_size; }

  // Grows with every change, so holders of looked-up values can tell they are stale.
  uint64_t version() const { return _version; }

 private:
  template <class T>
  using Table = std::unordered_map<std::string, T>;
  template <class T>
  static const T* find(const Table<T>& table, std::string_view kind, std::string_view name);
  template <class T>
  void put(Table<T>& table, std::string_view kind, std::string_view name, T value);

  Table<FrameBox> _frames;
  Table<Color> _colors;
  Table<float> _constants;
  Table<Font> _fonts;
  Table<float> _font_sizes;
  std::unordered_map<std::string, std::string> _bases;
  Font _default_font;
  bool _has_default_font = false;
  float _default_font_size = 0.0f;
  uint64_t _version = 0;
};

}  // namespace engine
