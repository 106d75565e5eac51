#pragma once
// A RichDocument laid out in lines: each span shaped with its own face and size, lines broken at
// word boundaries across spans (a word longer than the line breaks between clusters), and the
// result kept as glyphs, decoration boxes (backgrounds, underlines, strike lines) and link boxes
// per line, with the cluster edges that hit tests and selections need.
//
// Paragraphs are shaped once and kept apart, so a log that grows at its end lays out only what
// changed (`update`), drops old lines cheaply (`drop_front`), and a new width only breaks the
// shaped text again (`reflow`). Alignment is applied when lines are read, so an unwrapped layout
// that grows wider keeps its lines aligned. A value (copies share the shaped text) that keeps the
// fonts it used alive; build again when fonts or sizes change. Main thread only.
#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/glyph_quad.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_types.h"
#include "engine/ui/rich_text_document.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace engine {

struct RichShapedParagraph;

// The faces and sizes a rich text is drawn with. A face left invalid is made from `normal`: bold
// by weight, italic by slant, monospaced as the normal face. A size left at 0 is `normal_px`.
struct RichTextFonts {
  static constexpr float BOLD_WEIGHT = 700.0f;
  static constexpr float ITALIC_SLANT = 0.2f;

  Font normal;
  Font bold;
  Font italic;
  Font bold_italic;
  Font mono;
  float normal_px = 14.0f;
  float bold_px = 0.0f;
  float italic_px = 0.0f;
  float bold_italic_px = 0.0f;
  float mono_px = 0.0f;

  Font font_for(const RichStyle& style) const;
  // The span's own size when it has one, else the size of its face.
  float size_for(const RichStyle& style) const;
};

struct RichLayoutOptions {
  float max_width = 0.0f;  // 0: no limit (and nothing wraps)
  TextWrap wrap = TextWrap::word;
  float line_separation_px = 0.0f;  // extra space between lines
  TextColor default_color{1.0f, 1.0f, 1.0f, 1.0f};

  bool operator==(const RichLayoutOptions&) const = default;
};

enum class RichDecoration : uint8_t { background, underline, strike };

struct RichRect {
  TextRect rect;
  TextColor color;
  RichDecoration kind = RichDecoration::background;
};

struct RichLinkBox {
  TextRect rect;          // the line's height, the link's ink width
  float baseline = 0.0f;  // of its line, for a hover underline
  int link = -1;          // index into the document's links
};

struct RichGlyph {
  uint32_t glyph = 0;
  uint16_t font = 0;  // index into RichTextLayout::fonts()
  float size_px = 0.0f;
  float x = 0.0f;  // pen position on the line, before alignment
  float y = 0.0f;  // baseline, from the paragraph's top
  TextColor color;
};

// One shaped cluster: the bytes it stands for and where it sits on its line (before alignment).
struct RichCell {
  uint32_t begin = 0;  // bytes from the paragraph's start
  uint32_t end = 0;
  float x0 = 0.0f;
  float x1 = 0.0f;
};

struct RichLine {
  float top = 0.0f;  // from the paragraph's top
  float height = 0.0f;
  float baseline = 0.0f;  // from the paragraph's top
  float width = 0.0f;     // ink advance, trailing spaces excluded
  RichAlign align = RichAlign::left;
  uint32_t begin = 0;  // bytes from the paragraph's start
  uint32_t end = 0;
  std::vector<RichCell> cells;
  std::vector<RichGlyph> glyphs;
  std::vector<RichRect> rects;
  std::vector<RichLinkBox> links;
};

struct RichParagraphLayout {
  float top = 0.0f;     // in the layout
  uint32_t offset = 0;  // bytes of the plain text before this paragraph
  uint32_t length = 0;  // bytes of its own text
  float height = 0.0f;
  float width = 0.0f;
  std::vector<RichLine> lines;
};

// A line as the whole layout sees it: positions in layout pixels, offsets into the plain text.
struct RichLineBox {
  TextRect rect;  // aligned; as wide as the ink
  float baseline = 0.0f;
  uint32_t begin = 0;
  uint32_t end = 0;
};

class RichTextLayout {
 public:
  static constexpr float NO_LIMIT = std::numeric_limits<float>::infinity();
  // How far past a line's end a selected line feed shows.
  static constexpr float LINE_FEED_SELECT_PX = 4.0f;

  RichTextLayout() = default;
  static RichTextLayout build(const RichDocument& doc, const RichTextFonts& fonts,
                              const RichLayoutOptions& options = {});

  // Lays out again paragraphs `first` and later of `doc` (the earlier ones are unchanged and kept);
  // the fonts and options stay those of `build`.
  void update(const RichDocument& doc, size_t first);
  // Breaks every paragraph again under new options (a new width, colour or spacing) without
  // shaping anything again; the fonts stay those of `build`.
  void reflow(const RichLayoutOptions& options);
  // Forgets the first `count` paragraphs, as the document did: the rest move up.
  void drop_front(size_t count);

  const RichTextFonts& text_fonts() const { return _text_fonts; }
  const RichLayoutOptions& options() const { return _options; }
  const std::vector<Font>& fonts() const { return _fonts; }
  const std::vector<RichParagraphLayout>& paragraphs() const { return _paras; }
  float width() const { return _width; }  // widest line
  float height() const { return _height; }
  size_t line_count() const;
  std::vector<RichLineBox> line_boxes() const;

  // Glyph quads of the lines that reach into the band [y_from, y_to).
  std::vector<GlyphQuad> quads(GlyphAtlas& atlas, float y_from = -NO_LIMIT, float y_to = NO_LIMIT) const;
  // Decorations of those lines, of one kind, in layout pixels.
  std::vector<RichRect> rects(RichDecoration kind, float y_from = -NO_LIMIT, float y_to = NO_LIMIT) const;
  std::vector<RichLinkBox> link_boxes(float y_from = -NO_LIMIT, float y_to = NO_LIMIT) const;

  // The link under a point, -1 for none.
  int link_at(float x, float y) const;
  // The caret position nearest a point, as a byte offset into the plain text; a point above or
  // below the text goes to its first or last line.
  uint32_t offset_at(float x, float y) const;
  // Boxes covering the text between two offsets (in either order), one per line touched.
  std::vector<TextRect> selection_rects(uint32_t a, uint32_t b) const;

 private:
  static RichLayoutOptions _sanitized(RichLayoutOptions options);
  std::shared_ptr<const RichShapedParagraph> _shape_paragraph(const RichParagraph& para);
  RichParagraphLayout _break_paragraph(const RichShapedParagraph& shaped) const;
  uint16_t _font_index(const Font& font);
  float _dx(const RichLine& line) const;
  void _restack(size_t from);
  template <typename Fn>
  void _each_line(float y_from, float y_to, Fn&& fn) const;

  RichTextFonts _text_fonts;
  RichLayoutOptions _options;
  std::vector<Font> _fonts;
  std::vector<RichParagraphLayout> _paras;
  // Shaped once per paragraph and shared by copies of the layout (never changed once made).
  std::vector<std::shared_ptr<const RichShapedParagraph>> _shaped;
  float _width = 0.0f;
  float _height = 0.0f;
};

}  // namespace engine
