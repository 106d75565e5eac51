#pragma once
// A multi-line text field (descriptions, reports): lines end at "\n" (Enter types one), the caret
// moves by character, line (Up, Down) and line end (Home, End), with a placeholder, a maximum
// length in characters, read-only mode, clipboard and text_changed. Lines wrap at word boundaries
// to the field's width (a word wider than the field breaks between characters); the caret moves
// over the lines as shown. With wrapping off, what passes the edges is clipped. Frames as "text_box" (based on "text_field"). Owned like any control.
#include "engine/text/text_layout.h"
#include "engine/ui/control.h"

#include <string>
#include <vector>

namespace engine {

class TextBox : public Control {
 public:
  explicit TextBox(std::string name = {});

  void set_text(std::string text);
  const std::string& text() const { return _text; }
  void set_placeholder(std::string text);
  void set_max_length(int characters);
  void set_editable(bool editable);
  void set_wrap(TextWrap wrap);
  TextWrap wrap() const { return _wrap; }
  void insert_text(const std::string& text);
  std::size_t caret() const { return _caret; }
  void set_caret(std::size_t byte);
  // Line (as shown) and column (in bytes) of the caret.
  std::pair<int, std::size_t> caret_line_column() const;
  int line_count() const;

  std::string_view theme_kind() const override { return "text_box"; }

  Signal<const std::string&> text_changed;

 protected:
  Vec2 _get_minimum_size() const override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;
  void _draw(DrawList& list) override;

 private:
  void _take_typing_key(const InputEvent& e);
  struct Line {
    std::size_t begin, end;  // bytes, end excludes the "\n"
  };
  std::vector<Line> _lines() const;
  float _line_height() const;
  std::size_t _byte_at(Vec2 local) const;
  void _changed();

  std::string _text;
  std::string _placeholder;
  int _max_chars = 0;
  bool _editable = true;
  TextWrap _wrap = TextWrap::word;
  std::size_t _caret = 0;
};

}  // namespace engine
