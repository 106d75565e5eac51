#pragma once
// A one-line text field: placeholder, secret input shown as a mask, a maximum length in
// characters, caret and selection (theme colours "caret_color", "selection_color"), clipboard
// (Ctrl+C, Ctrl+X, Ctrl+V, Ctrl+A), Enter submits (text_submitted), every edit emits
// text_changed, and it can be made read-only. Frames: "text_field" "normal" (or "read_only"),
// with "focus" drawn over while focused.
//
// Tab and Escape are not taken here: they bubble to the parents and then to the root (Tab moves
// focus). A caller that wants them connects to gui_input and calls accept_event(). Text typed or
// pasted past the maximum length is cut at a character boundary, never inside one; a paste keeps
// its first line only. Owned like any control.
#include "engine/ui/control.h"

#include <string>
#include <vector>

namespace engine {

enum class Secret { no, yes };

class TextField : public Control {
 public:
  explicit TextField(std::string name = {});

  // Replaces the text (cut to the maximum length); emits text_changed only when it changed.
  void set_text(std::string text);
  const std::string& text() const { return _text; }
  void set_placeholder(std::string text);
  const std::string& placeholder() const { return _placeholder; }
  void set_secret(Secret secret, std::string mask = "\u2022");
  bool is_secret() const { return _secret; }
  // 0: no limit.
  void set_max_length(int characters);
  int max_length() const { return _max_chars; }
  void set_editable(bool editable);
  bool is_editable() const { return _editable; }
  void set_font_size(float px) { set_font_size_override("font_size", px); }

  // Caret and selection as byte offsets into text() (always at character boundaries).
  void set_caret(std::size_t byte);
  std::size_t caret() const { return _caret; }
  void select(std::size_t from, std::size_t to);
  void select_all() { select(0, _text.size()); }
  void deselect() { _anchor = _caret; }
  bool has_selection() const { return _anchor != _caret; }
  std::string selected_text() const;
  // Types text at the caret as the keyboard would (replacing the selection).
  void insert_text(const std::string& text);
  // The text as drawn: the mask repeated for secret fields.
  std::string shown_text() const;

  // A key press that types a character (no Ctrl, Alt or Meta held): a focused, editable field
  // takes it, so it reaches no key binding, while its character arrives as a text event.
  static bool types_text(const InputEvent& event);

  std::string_view theme_kind() const override { return "text_field"; }

  Signal<const std::string&> text_changed;
  Signal<const std::string&> text_submitted;

 protected:
  Vec2 _get_minimum_size() const override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;
  void _draw(DrawList& list) override;
  // Whether a typed text may go in (NumberBox takes digits only).
  virtual bool _accepts(const std::string& typed) const;
  // After an edit made by the player (not by set_text).
  virtual void _edited() {}

 private:
  void _take_typing_key(const InputEvent& e);
  void _changed();
  void _erase_selection();
  void _measure_stops() const;
  std::size_t _byte_at_x(float x) const;
  float _x_of_byte(std::size_t byte) const;
  void _scroll_to_caret();
  void _move(std::size_t to, bool extend);

  std::string _text;
  std::string _placeholder;
  std::string _mask = "\u2022";
  bool _secret = false;
  int _max_chars = 0;
  bool _editable = true;
  std::size_t _caret = 0;
  std::size_t _anchor = 0;
  bool _selecting = false;
  float _scroll_x = 0;
  // x of every character boundary of the shown text, paired with the byte offset in _text.
  mutable std::vector<std::pair<std::size_t, float>> _stops;
  mutable bool _stops_valid = false;
};

// UTF-8 helpers shared by the text widgets.
std::size_t utf8_next(const std::string& s, std::size_t i);
std::size_t utf8_prev(const std::string& s, std::size_t i);
std::size_t utf8_length(const std::string& s);
// The first `characters` characters of s.
std::string utf8_prefix(const std::string& s, std::size_t characters);
// s cut to at most `max_characters` characters; 0 is no limit.
std::string utf8_limit(std::string s, int max_characters);
// The start of `added` that still fits after `present` within `max_characters`; 0 is no limit.
std::string utf8_fit(const std::string& added, const std::string& present, int max_characters);

}  // namespace engine
