#pragma once
// A control that shows rich-text markup (see RichTextMarkup): styled, wrapped at its width,
// growing to fit its text or scrolling inside its rectangle, with links that report their value
// when clicked and text the player can select and copy.
//
// Logs append lines with append_text: only the new markup is parsed and only the paragraphs it
// touches are laid out again, and set_max_paragraphs drops the oldest ones, so a long chat log
// stays cheap. While the view is at its end, scroll-follow keeps the end in view as text arrives;
// a player who scrolled up is left where they are. Only the lines in view are drawn.
//
// Looks: the theme kind "rich_text" gives "default_color", "selection_color", "scroll_color",
// "line_separation" and the normal font and size ("normal_font", "normal_font_size"; the theme's
// defaults otherwise); set_fonts replaces any of them and sets the other faces and their sizes.
// Lifetime: a node like any other, owned by its parent. Main thread only.
#include "engine/core/signal.h"
#include "engine/ui/control.h"
#include "engine/ui/rich_text_layout.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class FitContent { no, yes };
enum class Selectable { no, yes };
enum class ScrollFollow { no, yes };

class RichTextLabel : public Control {
 public:
  static constexpr float WHEEL_LINES = 3.0f;
  static constexpr float SCROLL_BAR_PX = 4.0f;

  explicit RichTextLabel(std::string name = {});

  // --- text ---
  void set_text(std::string_view markup);
  // Adds markup after what is shown; tags in it close at its end (no style leaks into later text).
  void append_text(std::string_view markup);
  void clear();
  const RichDocument& document() const { return _doc; }
  // What is shown, markup removed, paragraphs joined by line feeds.
  const std::string& get_parsed_text() const { return _plain; }
  // Keeps at most this many paragraphs, dropping the oldest (0: no limit).
  void set_max_paragraphs(size_t count);
  size_t paragraph_count() const { return _doc.paragraphs.size(); }

  // --- layout and look ---
  // With FitContent::yes the minimum height is the text's (and, unwrapped, the minimum width too).
  void set_fit_content(FitContent fit);
  void set_wrap(TextWrap wrap);
  // Faces and sizes; fields left empty come from the theme (normal face and size) or from the
  // normal face (bold by weight, italic by slant).
  void set_fonts(RichTextFonts fonts);
  void set_default_color(std::optional<Color> color);
  void set_line_separation(std::optional<float> px);
  const RichTextLayout& layout() const;
  float content_height() const { return layout().height(); }

  // --- scrolling (when the text is taller than the control) ---
  void set_scroll_follow(ScrollFollow follow) { _follow = follow == ScrollFollow::yes; }
  float scroll_offset() const { return _scroll; }
  float max_scroll() const;
  void set_scroll_offset(float px);
  void scroll_to_end() { set_scroll_offset(max_scroll()); }

  // --- selection ---
  void set_selectable(Selectable selectable);
  bool selectable() const { return _selectable; }
  bool has_selection() const { return _sel_a != _sel_b; }
  uint32_t selection_from() const { return std::min(_sel_a, _sel_b); }
  uint32_t selection_to() const { return std::max(_sel_a, _sel_b); }
  void select(uint32_t from, uint32_t to);
  void select_all() { select(0, static_cast<uint32_t>(_plain.size())); }
  void deselect() { select(0, 0); }
  std::string selected_text() const;
  // Puts the selection on the clipboard (Ctrl+C does this while the label has focus).
  void copy_selection();
  // Where copied text goes; the system clipboard unless replaced (tests).
  static void set_clipboard_sink(std::function<void(const std::string&)> sink);

  // The value of a link clicked (pressed and released on the same link without selecting).
  Signal<const std::string&> link_clicked;
  // Where the last click on a link was, in the UiRoot's coordinates (for menus at the pointer).
  Vec2 link_click_position() const { return _link_click_pos; }
  // The link under the pointer, -1 for none.
  int hovered_link() const { return _hover_link; }

  std::string_view theme_kind() const override { return "rich_text"; }

 protected:
  Vec2 _get_minimum_size() const override;
  void _draw(DrawList& list) override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;

 private:
  void _text_changed(bool was_at_end);
  bool _at_end() const { return _scroll >= max_scroll() - 0.5f; }
  bool _scrolls() const;
  RichTextFonts _resolved_fonts() const;
  Color _look_color(std::string_view name, std::string_view label_name, Color fallback) const;
  RichLayoutOptions _options() const;
  // Layout position (scroll applied) of a point of the control.
  Vec2 _to_text(Vec2 local) const { return {local.x, local.y + _scroll}; }
  void _set_hover_link(int link);
  void _trim();
  void _select_word_at(uint32_t offset);

  RichDocument _doc;
  std::string _plain;
  size_t _max_paragraphs = 0;
  bool _fit = false;
  TextWrap _wrap = TextWrap::word;
  RichTextFonts _fonts = [] {
    RichTextFonts f;
    f.normal_px = 0.0f;  // the theme's size until set_fonts gives one
    return f;
  }();
  std::optional<Color> _default_color;
  std::optional<float> _line_separation;

  mutable RichTextLayout _layout;
  mutable bool _layout_dirty = true;
  mutable float _layout_width = -1.0f;

  float _scroll = 0.0f;
  bool _follow = false;

  bool _selectable = false;
  bool _selecting = false;
  uint32_t _sel_a = 0;
  uint32_t _sel_b = 0;

  int _hover_link = -1;
  int _press_link = -1;
  Vec2 _link_click_pos;
};

}  // namespace engine
