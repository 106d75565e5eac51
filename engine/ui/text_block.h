#pragma once
// A piece of text as a widget holds it: the text, font, size and layout options, with the
// TextLayout built again only when one of them changed. Widgets keep one per text they show and
// measure and draw through it. A value owned by its widget; main thread only.
#include "engine/render/draw_list.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_style.h"

#include <string>

namespace engine {

class TextBlock {
 public:
  // Returns true when the layout had to be built again.
  bool update(const std::string& text, const Font& font, float size_px, const LayoutOptions& options);
  const TextLayout& layout() const { return _layout; }
  Vec2 size() const { return {std::ceil(_layout.width()), std::ceil(_layout.height())}; }
  void draw(DrawList& list, Vec2 origin, const TextStyle& style, Color modulate = Color::white()) const;
  // Marks the layout stale (the font changed in place, the atlas restarted).
  void invalidate() { _valid = false; }

 private:
  std::string _text;
  Font _font;
  float _size_px = 0;
  LayoutOptions _options;
  TextLayout _layout;
  bool _valid = false;
};

// A text style with one fill colour and nothing else.
TextStyle plain_text_style(Color c);

}  // namespace engine
