/*
 * Shows parsed markup with scrolling, selection and clickable links. The text exists as a
 * document, as plain text whose byte offsets the selection uses, and as a layout; a change to one
 * must reach the others. Edits either patch the layout or mark it dirty, then settle the size and
 * scroll offset. Measuring, hit tests and drawing ask layout(), which first brings itself up to
 * date.
 */
#include "engine/ui/rich_text_label.h"

#include "engine/ui/rich_text_markup.h"
#include "engine/ui/text_painter.h"
#include "engine/ui/theme.h"

#include <SDL_clipboard.h>
#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// One sink shared by all labels, created on first use; until it is replaced, it writes to the SDL
// clipboard.
std::function<void(const std::string&)>& clipboard_sink() {
  static std::function<void(const std::string&)> sink = [](const std::string& text) {
    SDL_SetClipboardText(text.c_str());
  };
  return sink;
}

Color to_color(const TextColor& c) { return {c.r, c.g, c.b, c.a}; }
TextColor to_text_color(const Color& c) { return {c.r, c.g, c.b, c.a}; }
Rect2 moved(const TextRect& r, float dy) { return {r.x, r.y + dy, r.w, r.h}; }

// Bytes of multi-byte UTF-8 characters all count as word bytes, so a word edge never splits a
// character. Punctuation counts as part of the word too.
bool word_byte(char c) { return c != ' ' && c != '\t' && c != '\n'; }

constexpr Color SELECTION_DEFAULT{0.35f, 0.55f, 0.95f, 0.4f};
constexpr Color SCROLL_DEFAULT{1.0f, 1.0f, 1.0f, 0.25f};
constexpr Color TEXT_DEFAULT{0.88f, 0.88f, 0.88f, 1.0f};

// The colour `name` of `kind` from the nearest theme above `c` that has it, else the fallback
// theme's; null when none has it.
const Color* find_color(const Control* c, std::string_view kind, std::string_view name) {
  // Parents that are not controls or have no theme are stepped over, and a theme without this
  // colour does not end the search.
  for (const Node* n = c; n; n = n->get_parent())
    if (auto* ctl = dynamic_cast<const Control*>(n); ctl && ctl->theme())
      if (const Color* found = ctl->theme()->color(kind, name)) return found;
  return Theme::fallback()->color(kind, name);
}

}  // namespace

RichTextLabel::RichTextLabel(std::string name) : Control(std::move(name)) {
  // What the label does not use (a wheel over text that fits, a press on plain text) goes on to
  // its parents: a scroll area around it must still scroll.
  set_mouse_filter(MouseFilter::pass);
}

// A colour of this kind, else the same colour of plain labels, else `fallback`: the plain lookup
// answers white for a name no theme has, which would hide text under a selection.
Color RichTextLabel::_look_color(std::string_view name, std::string_view label_name, Color fallback) const {
  // White may be a real theme colour or the answer for an unknown name; find_color tells the two
  // apart.
  const Color own = theme_color(name);
  if (find_color(this, theme_kind(), name) || own != Color::white()) return own;  // theme or override
  if (!label_name.empty())
    if (const Color* c = find_color(this, "label", label_name)) return *c;
  return fallback;
}

void RichTextLabel::set_clipboard_sink(std::function<void(const std::string&)> sink) {
  // An empty function is allowed: copy_selection then does nothing.
  clipboard_sink() = std::move(sink);
}

// --- text --------------------------------------------------------------------------------------

void RichTextLabel::set_text(std::string_view markup) {
  _doc = RichTextMarkup::parse(markup);
  _plain = _doc.plain_text();
  _layout_dirty = true;
  // Selection offsets and link numbers refer to the old text and mean nothing in the new one.
  _sel_a = _sel_b = 0;
  _hover_link = _press_link = -1;
  _scroll = 0.0f;
  _trim();
  // New text counts as seen at its end, so a label that follows its text jumps there, while others
  // stay at the top.
  _text_changed(true);
}

void RichTextLabel::append_text(std::string_view markup) {
  // Must be read before the text grows, since the same offset may no longer be the end afterwards.
  const bool was_at_end = _at_end();
  RichDocument more = RichTextMarkup::parse(markup);
  // Plain joining matches RichDocument::append, which adds no line feed at the seam: "ab" and
  // "c\nd" give "abc\nd" in both.
  _plain += more.plain_text();
  // The old last paragraph is carried on by the new text, so the layout is redone from that one. A
  // dirty layout is left for layout() to rebuild whole.
  const size_t first_touched = _doc.paragraphs.size() - 1;
  _doc.append(std::move(more));
  if (!_layout_dirty) _layout.update(_doc, first_touched);
  _trim();
  _text_changed(was_at_end);
}

void RichTextLabel::clear() { set_text(""); }

void RichTextLabel::set_max_paragraphs(size_t count) {
  _max_paragraphs = count;
  const bool was_at_end = _at_end();
  if (_max_paragraphs > 0 && _doc.paragraphs.size() > _max_paragraphs) {
    _trim();
    _text_changed(was_at_end);
  }
}

void RichTextLabel::_trim() {
  // A limit of 0 means no limit.
  if (_max_paragraphs == 0 || _doc.paragraphs.size() <= _max_paragraphs) return;
  const size_t drop = _doc.paragraphs.size() - _max_paragraphs;
  size_t bytes = 0;
  // The extra byte is the line feed after the paragraph: dropping "ab" and "cde" removes 3 + 4 = 7
  // bytes.
  for (size_t i = 0; i < drop; ++i) bytes += _doc.paragraphs[i].text_size() + 1;
  // The document's link list stays whole, so link numbers in the remaining spans still fit it.
  _doc.paragraphs.erase(_doc.paragraphs.begin(), _doc.paragraphs.begin() + static_cast<std::ptrdiff_t>(drop));
  _plain.erase(0, std::min(bytes, _plain.size()));
  // Taken before drop_front, because the loss in height is what the scroll offset must give up:
  // going from 500 to 460 moves an offset of 200 to 160.
  const float old_height = _layout_dirty ? 0.0f : _layout.height();
  if (!_layout_dirty) _layout.drop_front(drop);
  // Offsets inside the dropped text land on 0: with 7 bytes gone, 10 becomes 3 and 5 becomes 0.
  auto shift = [&](uint32_t& v) { v = v > bytes ? static_cast<uint32_t>(v - bytes) : 0u; };
  shift(_sel_a);
  shift(_sel_b);
  // Keep the lines in view where they were on screen.
  if (!_layout_dirty) _scroll = std::max(0.0f, _scroll - (old_height - _layout.height()));
}

void RichTextLabel::_text_changed(bool was_at_end) {
  if (_fit) update_minimum_size();
  // When not jumping to the end, the current offset is set again so that it is clamped to the new
  // height.
  if (_follow && was_at_end)
    scroll_to_end();
  else
    set_scroll_offset(_scroll);
  queue_redraw();
}

// --- layout and look ---------------------------------------------------------------------------

void RichTextLabel::set_fit_content(FitContent fit) {
  _fit = fit == FitContent::yes;
  update_minimum_size();
  queue_redraw();
}

void RichTextLabel::set_wrap(TextWrap wrap) {
  _wrap = wrap;
  _layout_dirty = true;
  update_minimum_size();
  queue_redraw();
}

void RichTextLabel::set_fonts(RichTextFonts fonts) {
  _fonts = std::move(fonts);
  _layout_dirty = true;
  update_minimum_size();
  queue_redraw();
}

void RichTextLabel::set_default_color(std::optional<Color> color) {
  // The layout need not be marked dirty: the colour is one of its options, and layout() reflows
  // when those differ.
  _default_color = color;
  queue_redraw();
}

void RichTextLabel::set_line_separation(std::optional<float> px) {
  _line_separation = px;
  update_minimum_size();
  queue_redraw();
}

RichTextFonts RichTextLabel::_resolved_fonts() const {
  RichTextFonts f = _fonts;
  // Values set on the label win; the theme fills in just the normal face and its size when they
  // are missing.
  if (!f.normal.valid()) f.normal = theme_font("normal_font");
  // Written as a negated test so that NaN also falls back to the theme's size.
  if (!(f.normal_px > 0.0f)) f.normal_px = theme_font_size("normal_font_size");
  return f;
}

RichLayoutOptions RichTextLabel::_options() const {
  RichLayoutOptions o;
  o.wrap = _wrap;
  o.max_width = _wrap == TextWrap::word ? std::max(0.0f, get_size().x) : 0.0f;
  o.line_separation_px = _line_separation.value_or(theme_constant("line_separation"));
  o.default_color =
      to_text_color(_default_color.value_or(_look_color("default_color", "font_color", TEXT_DEFAULT)));
  return o;
}

const RichTextLayout& RichTextLabel::layout() const {
  const RichLayoutOptions o = _options();
  // Dirty means the document, fonts or wrap mode may have changed, so everything is shaped anew.
  if (_layout_dirty) {
    _layout = RichTextLayout::build(_doc, _resolved_fonts(), o);
    _layout_dirty = false;
  } else if (!(o == _layout.options())) {
    _layout.reflow(o);  // a new width or colour: break the shaped text again, shape nothing
  }
  // Remembered so that a resize can tell whether the width has changed since the last layout.
  _layout_width = o.max_width;
  return _layout;
}

Vec2 RichTextLabel::_get_minimum_size() const {
  if (!_fit) return {};
  const RichTextLayout& l = layout();
  // A wrapping label asks for no width, so it can be made narrower, and its height follows from
  // the width it has now. Rounding up keeps a fraction of a pixel from being cut off.
  return {_wrap == TextWrap::word ? 0.0f : std::ceil(l.width()), std::ceil(l.height())};
}

void RichTextLabel::_ui_event(UiEvent what) {
  switch (what) {
    case UiEvent::theme_changed:
      // The theme supplies fonts, and new ones need the text shaped again.
      _layout_dirty = true;
      update_minimum_size();
      queue_redraw();
      break;
    case UiEvent::resized:
      // A new width wraps the text again, and so may change the height the label asks for.
      if (_wrap == TextWrap::word && get_size().x != _layout_width) {
        const bool was_at_end = _at_end();
        // Outside a container the new height is applied through the anchors, which set_rect
        // updates only after this event: settle them on the new rectangle first.
        // (Inside a container this changes nothing: containers ignore anchors.)
        set_rect(get_rect());
        update_minimum_size();
        if (_follow && was_at_end) scroll_to_end();
      }
      // A taller label has less to scroll, so the old offset may be past the new limit.
      set_scroll_offset(_scroll);
      queue_redraw();
      break;
    case UiEvent::mouse_exited:
      _set_hover_link(-1);
      break;
    case UiEvent::capture_lost:
      // No release will end this drag or click, so both are dropped here.
      _selecting = false;
      _press_link = -1;
      break;
    default:
      break;
  }
}

// --- scrolling ---------------------------------------------------------------------------------

bool RichTextLabel::_scrolls() const { return !_fit && max_scroll() > 0.0f; }

float RichTextLabel::max_scroll() const {
  if (_fit) return 0.0f;
  return std::max(0.0f, std::ceil(layout().height()) - get_size().y);
}

void RichTextLabel::set_scroll_offset(float px) {
  // Clamping would let NaN through, so values that are not finite become 0.
  const float v = std::isfinite(px) ? std::clamp(px, 0.0f, max_scroll()) : 0.0f;
  if (v == _scroll) return;
  _scroll = v;
  queue_redraw();
}

// --- selection ---------------------------------------------------------------------------------

void RichTextLabel::set_selectable(Selectable selectable) {
  _selectable = selectable == Selectable::yes;
  if (!_selectable) deselect();
  // Copy and select-all come as key events, which need focus; a focus mode that is already set is
  // kept.
  if (_selectable && focus_mode() == FocusMode::none) set_focus_mode(FocusMode::click);
}

void RichTextLabel::select(uint32_t from, uint32_t to) {
  const auto n = static_cast<uint32_t>(_plain.size());
  // The two ends may come in either order: a drag keeps its starting point in _sel_a even when it
  // runs backwards.
  from = std::min(from, n);
  to = std::min(to, n);
  if (from == _sel_a && to == _sel_b) return;
  _sel_a = from;
  _sel_b = to;
  queue_redraw();
}

std::string RichTextLabel::selected_text() const {
  return has_selection() ? _plain.substr(selection_from(), selection_to() - selection_from()) : std::string();
}

void RichTextLabel::copy_selection() {
  if (!has_selection()) return;
  if (auto& sink = clipboard_sink()) sink(selected_text());
}

void RichTextLabel::_select_word_at(uint32_t offset) {
  // Grows both ways from the offset: in "foo bar", offset 5 selects bytes 4 to 7. Between two
  // blanks the selection stays empty.
  uint32_t a = std::min(offset, static_cast<uint32_t>(_plain.size()));
  uint32_t b = a;
  while (a > 0 && word_byte(_plain[a - 1])) --a;
  while (b < _plain.size() && word_byte(_plain[b])) ++b;
  select(a, b);
}

// --- input -------------------------------------------------------------------------------------

void RichTextLabel::_set_hover_link(int link) {
  if (link == _hover_link) return;
  _hover_link = link;
  queue_redraw();
}

void RichTextLabel::_gui_input(const InputEvent& event) {
  const Vec2 local{event.x, event.y};
  switch (event.type) {
    case InputEventType::mouse_button: {
      if (event.button != MOUSE_LEFT) return;
      const Vec2 at = _to_text(local);
      const int link = layout().link_at(at.x, at.y);
      if (event.pressed) {
        // Kept until the release, which counts as a click only on the same link.
        _press_link = link;
        if (_selectable) {
          const uint32_t offset = layout().offset_at(at.x, at.y);
          if (event.double_click) {
            // A double click starts no drag, so moving the pointer slightly does not lose the
            // word.
            _select_word_at(offset);
          } else {
            // Clears the old selection and sets the fixed end for the drag.
            select(offset, offset);
            _selecting = true;
          }
        }
        if (link >= 0 || _selectable) accept_event();
        return;
      }
      _selecting = false;
      const int pressed = _press_link;
      // Reset before the signal, so a handler finds no press still pending.
      _press_link = -1;
      // A drag that selected text is not a click, even if it began and ended on the same link.
      if (pressed >= 0 && pressed == link && !has_selection()) {
        accept_event();
        Transform2D to_root = transform_to_root();
        // Stored before the signal, in the root's coordinates, so handlers can already read it.
        _link_click_pos = to_root.xform(local);
        // A copy: a handler may well replace the text, and the document with it.
        const std::string value = _doc.links.at(static_cast<size_t>(link));
        link_clicked.emit(value);
      }
      return;
    }
    case InputEventType::mouse_motion: {
      const Vec2 at = _to_text(local);
      _set_hover_link(layout().link_at(at.x, at.y));
      if (_selecting && (event.button_mask & 1u)) {
        // Dragging past the top or bottom edge scrolls toward it.
        if (_scrolls()) {
          // The distance past the edge is the step: 10 pixels above the top scrolls up by 10 with
          // each motion event.
          if (local.y < 0.0f) set_scroll_offset(_scroll + local.y);
          if (local.y > get_size().y) set_scroll_offset(_scroll + (local.y - get_size().y));
        }
        // Worked out again because the scrolling above may have put other text under the pointer.
        const Vec2 now = _to_text(local);
        select(_sel_a, layout().offset_at(now.x, now.y));
        accept_event();
      }
      return;
    }
    case InputEventType::mouse_wheel: {
      if (!_scrolls() || event.wheel_y == 0.0f) return;
      const float line_h =
          std::max(1.0f, _resolved_fonts().normal.metrics(_resolved_fonts().normal_px).line_height());
      // A positive wheel_y moves toward the top. The event is accepted even when the offset is
      // already at an end, so a label with more text than fits keeps the wheel.
      set_scroll_offset(_scroll - event.wheel_y * event.factor * WHEEL_LINES * line_h);
      accept_event();
      return;
    }
    case InputEventType::key: {
      // Keys not handled here stay unaccepted, as does Ctrl+C with nothing selected.
      if (!event.pressed || !(event.modifiers & MOD_CTRL) || !_selectable) return;
      if (event.logical == SDLK_c && has_selection()) {
        copy_selection();
        accept_event();
      } else if (event.logical == SDLK_a) {
        select_all();
        accept_event();
      }
      return;
    }
    default:
      return;
  }
}

// --- drawing -----------------------------------------------------------------------------------

void RichTextLabel::_draw(DrawList& list) {
  const RichTextLayout& l = layout();
  const Vec2 size = get_size();
  const bool scrolls = _scrolls();
  // The limits are in the text's own coordinates, before scrolling; dy then moves the results onto
  // the label. Text that does not scroll is drawn whole and unclipped.
  const float y0 = scrolls ? _scroll : -RichTextLayout::NO_LIMIT;
  const float y1 = scrolls ? _scroll + size.y : RichTextLayout::NO_LIMIT;
  const float dy = -_scroll;
  if (scrolls) list.push_clip({0.0f, 0.0f, size.x, size.y});

  // Later shapes cover earlier ones, so the order matters: backgrounds, selection, glyphs, lines,
  // then the scroll bar.
  for (const RichRect& r : l.rects(RichDecoration::background, y0, y1))
    list.add_rect(moved(r.rect, dy), to_color(r.color));
  if (has_selection()) {
    const Color sel = _look_color("selection_color", {}, SELECTION_DEFAULT);
    // selection_rects is given no vertical limits, so rectangles out of view are left out here.
    for (const TextRect& r : l.selection_rects(selection_from(), selection_to()))
      if (r.y + r.h > y0 && r.y < y1) list.add_rect(moved(r, dy), sel);
  }
  TextPainter& painter = TextPainter::shared();
  const std::vector<GlyphQuad> quads = l.quads(painter.atlas(), y0, y1);
  painter.draw_quads(list, quads, {0.0f, dy});
  for (RichDecoration kind : {RichDecoration::underline, RichDecoration::strike})
    for (const RichRect& r : l.rects(kind, y0, y1)) list.add_rect(moved(r.rect, dy), to_color(r.color));
  if (_hover_link >= 0) {
    // The hovered link is underlined in its text colour.
    const TextColor fallback = l.options().default_color;
    for (const RichLinkBox& b : l.link_boxes(y0, y1)) {
      if (b.link != _hover_link) continue;
      TextColor c = fallback;
      // Looks for a colour set by the link's spans. If several set one, the last wins; if none
      // does, the default stays.
      for (const RichParagraph& p : _doc.paragraphs)
        for (const RichSpan& s : p.spans)
          if (s.style.link == b.link && s.style.color) c = *s.style.color;
      list.add_rect({b.rect.x, b.baseline + 2.0f + dy, b.rect.w, 1.0f}, to_color(c));
    }
  }

  if (scrolls) {
    const float track_h = size.y;
    const float content_h = l.height();
    // The grab has the same share of the track as the view has of the text: a view of 100 over 400
    // gives 25. Over 2000 it would be 5, so the minimum of 12 applies.
    const float grab_h = std::max(12.0f, track_h * track_h / content_h);
    // Only the track left over by the grab is used for travel, so the grab touches the bottom
    // exactly at the last offset. max_scroll() is above zero whenever the label scrolls.
    const float grab_y = (track_h - grab_h) * (_scroll / max_scroll());
    const Color c = _look_color("scroll_color", {}, SCROLL_DEFAULT);
    list.add_rect({size.x - SCROLL_BAR_PX, grab_y, SCROLL_BAR_PX, grab_h}, c);
    // Matches the push_clip above; both depend on the same saved flag, so they stay paired.
    list.pop_clip();
  }
}

}  // namespace engine
