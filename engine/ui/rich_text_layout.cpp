/*
 * Turns a parsed document into placed glyphs, decorations and link boxes in two stages: each
 * paragraph is shaped into clusters with its break points marked, then those clusters are cut into
 * lines for the current options. Update runs both stages from a given paragraph on, reflow repeats
 * only the second, and drop_front needs neither; each ends in _restack, which sets the paragraphs'
 * tops and text offsets. _paras and _shaped are parallel by index, so whatever changes one must
 * change the other. Lines are stored relative to their paragraph and unaligned, and the queries
 * add the paragraph's top and the alignment shift when they read them.
 */
#include "engine/ui/rich_text_layout.h"

#include "engine/text/line_breaks.h"
#include "engine/text/shaper.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace engine {

namespace {

// Slack for summed float advances: text that measures 100.001 in a width of 100 still counts as
// fitting, so rounding alone doesn't wrap it.
constexpr float FIT_EPSILON_PX = 0.01f;

bool finite_positive(float v) { return std::isfinite(v) && v > 0.0f; }

// One span shaped on its own.
struct Piece {
  RichStyle style;
  uint32_t offset = 0;  // in the paragraph
  uint32_t size = 0;    // bytes of text
  float size_px = 0.0f;
  FaceMetrics metrics;
  ShapedRun run;
  // A glyph's font number counts within its own run; this maps it to the table shared by all
  // paragraphs, so a placed glyph no longer needs its piece.
  std::vector<uint16_t> font_ids;  // run.fonts -> layout fonts
};

// One cluster, the smallest unit a line can be cut at: glyphs g_begin to g_end of its piece's run,
// and bytes begin to end of the paragraph, both end-exclusive. space and break_after are still
// false when items_of is done; mark_breaks gets the items afterwards.
struct Item {
  size_t piece = 0;
  size_t g_begin = 0;
  size_t g_end = 0;
  uint32_t begin = 0;  // in the paragraph
  uint32_t end = 0;
  float advance = 0.0f;
  bool space = false;
  bool break_after = false;
};

// Groups neighbouring glyphs of the same cluster into one item. A cluster's end is the next higher
// cluster start, looked up in a sorted list rather than taken from the next glyph, because
// right-to-left runs count down: clusters 4, 2, 0 in a span of 6 bytes give the ranges 4-6, 2-4
// and 0-2.
void items_of(const Piece& piece, size_t piece_index, std::vector<Item>& out) {
  const std::vector<ShapedGlyph>& gs = piece.run.glyphs;
  std::vector<uint32_t> starts;
  starts.reserve(gs.size());
  for (const ShapedGlyph& g : gs) starts.push_back(g.cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const uint32_t span_size = piece.size;
  for (size_t i = 0; i < gs.size();) {
    Item it;
    it.piece = piece_index;
    it.g_begin = i;
    const uint32_t cluster = gs[i].cluster;
    while (i < gs.size() && gs[i].cluster == cluster) it.advance += gs[i++].x_advance;
    it.g_end = i;
    auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
    const uint32_t end = next == starts.end() ? span_size : *next;
    // Clusters count from the start of the span, so the piece's offset turns them into paragraph
    // positions.
    it.begin = piece.offset + std::min(cluster, span_size);
    it.end = piece.offset + std::min(end, span_size);
    out.push_back(it);
  }
}

TextRect offset_rect(TextRect r, float dx, float dy) { return {r.x + dx, r.y + dy, r.w, r.h}; }

}  // namespace

// What a paragraph is before it is broken into lines: shaped once, broken again at every width.
struct RichShapedParagraph {
  std::vector<Piece> pieces;
  std::vector<Item> items;
  // Bytes of text in the paragraph, without the line feed that joins it to the next.
  uint32_t length = 0;
  RichAlign align = RichAlign::left;
};

// Maps an infinite, NaN or negative width to 0, which the rest of the layout reads as no limit: no
// wrapping, and alignment within the widest line.
RichLayoutOptions RichTextLayout::_sanitized(RichLayoutOptions o) {
  if (!std::isfinite(o.max_width) || o.max_width < 0.0f) o.max_width = 0.0f;
  if (!std::isfinite(o.line_separation_px)) o.line_separation_px = 0.0f;
  return o;
}

// Mono wins over bold and italic, which have no effect on it. For the others a missing face is
// derived from the nearest one given: bold italic slants the bold face if there is one, and
// otherwise makes the normal face both heavier and slanted.
Font RichTextFonts::font_for(const RichStyle& style) const {
  if (style.mono) return mono.valid() ? mono : normal;
  if (style.bold && style.italic) {
    if (bold_italic.valid()) return bold_italic;
    if (bold.valid()) return bold.with_slant(ITALIC_SLANT);
    return normal.with_weight(BOLD_WEIGHT).with_slant(ITALIC_SLANT);
  }
  if (style.bold) return bold.valid() ? bold : normal.with_weight(BOLD_WEIGHT);
  if (style.italic) return italic.valid() ? italic : normal.with_slant(ITALIC_SLANT);
  return normal;
}

// A size set in the markup beats the sizes of the faces. Bold italic tries its own size, then
// bold's, then the normal one: with bold_italic_px 0, bold_px 18 and normal_px 16 it gives 18.
float RichTextFonts::size_for(const RichStyle& style) const {
  if (finite_positive(style.font_size_px)) return style.font_size_px;
  auto pick = [&](float px) { return finite_positive(px) ? px : normal_px; };
  if (style.mono) return pick(mono_px);
  if (style.bold && style.italic) return pick(finite_positive(bold_italic_px) ? bold_italic_px : bold_px);
  if (style.bold) return pick(bold_px);
  if (style.italic) return pick(italic_px);
  return normal_px;
}

RichTextLayout RichTextLayout::build(const RichDocument& doc, const RichTextFonts& fonts,
                                     const RichLayoutOptions& options) {
  RichTextLayout layout;
  // Fonts and options must be in place before update, since shaping reads the first and line
  // breaking the second.
  layout._text_fonts = fonts;
  layout._options = _sanitized(options);
  layout.update(doc, 0);
  return layout;
}

// Shapes and breaks again everything from paragraph first on, and keeps what is before it unread,
// so the caller must pass the lowest index that changed. An index past the end is clamped, and
// paragraphs the document no longer has are dropped.
void RichTextLayout::update(const RichDocument& doc, size_t first) {
  first = std::min({first, _paras.size(), doc.paragraphs.size()});
  _paras.resize(first);
  _shaped.resize(first);
  for (size_t i = first; i < doc.paragraphs.size(); ++i) {
    _shaped.push_back(_shape_paragraph(doc.paragraphs[i]));
    _paras.push_back(_break_paragraph(*_shaped.back()));
  }
  _restack(first);
}

void RichTextLayout::reflow(const RichLayoutOptions& options) {
  const RichLayoutOptions before = _options;
  _options = _sanitized(options);
  // The old options with the new width: if they equal the new ones, nothing but the width changed.
  // Any other change, such as the default colour stored in each glyph, has to go through
  // _break_paragraph even for a line that fits.
  RichLayoutOptions width_only = before;
  width_only.max_width = _options.max_width;
  const bool wraps = _options.wrap == TextWrap::word && _options.max_width > 0.0f;
  for (size_t i = 0; i < _paras.size(); ++i) {
    // A paragraph on one line that still fits comes out the same (alignment is applied when
    // lines are read), so a log whose lines are short reflows for nothing.
    const RichParagraphLayout& p = _paras[i];
    if (width_only == _options && p.lines.size() == 1 &&
        (!wraps || p.width <= _options.max_width + FIT_EPSILON_PX))
      continue;
    _paras[i] = _break_paragraph(*_shaped[i]);
  }
  _restack(0);
}

// Nothing is shaped or broken again, because lines don't know where their paragraph stands. Text
// offsets taken earlier shift, though: after dropping one paragraph of 5 bytes, what was offset 6
// is offset 0.
void RichTextLayout::drop_front(size_t count) {
  count = std::min(count, _paras.size());
  _paras.erase(_paras.begin(), _paras.begin() + static_cast<std::ptrdiff_t>(count));
  _shaped.erase(_shaped.begin(), _shaped.begin() + static_cast<std::ptrdiff_t>(count));
  _restack(0);
}

// Needs the paragraph before from to be up to date already, as each top and offset builds on the
// previous one.
void RichTextLayout::_restack(size_t from) {
  const float sep = _options.line_separation_px;
  for (size_t i = from; i < _paras.size(); ++i) {
    RichParagraphLayout& p = _paras[i];
    if (i == 0) {
      p.top = 0.0f;
      p.offset = 0;
    } else {
      const RichParagraphLayout& prev = _paras[i - 1];
      p.top = prev.top + prev.height + sep;
      // The 1 is the line feed between paragraphs: lengths 5 and 3 put the first three paragraphs
      // at offsets 0, 6 and 10.
      p.offset = prev.offset + prev.length + 1;
    }
  }
  // Measured over all paragraphs, not just those from the given index, since the widest one may
  // have been removed or become narrower.
  _width = 0.0f;
  for (const RichParagraphLayout& p : _paras) _width = std::max(_width, p.width);
  _height = _paras.empty() ? 0.0f : _paras.back().top + _paras.back().height;
}

// Fonts are only appended here, so the indices held by paragraphs that were kept stay valid.
uint16_t RichTextLayout::_font_index(const Font& font) {
  for (size_t i = 0; i < _fonts.size(); ++i)
    if (_fonts[i] == font) return static_cast<uint16_t>(i);
  _fonts.push_back(font);
  return static_cast<uint16_t>(_fonts.size() - 1);
}

std::shared_ptr<const RichShapedParagraph> RichTextLayout::_shape_paragraph(const RichParagraph& para) {
  auto out = std::make_shared<RichShapedParagraph>();
  out->align = para.align;
  std::string text;
  out->pieces.reserve(para.spans.size());
  for (const RichSpan& span : para.spans) {
    Piece p;
    p.style = span.style;
    // Taken before the span's text is added, so it is where the span starts.
    p.offset = static_cast<uint32_t>(text.size());
    p.size = static_cast<uint32_t>(span.text.size());
    text += span.text;
    const Font font = _text_fonts.font_for(span.style);
    p.size_px = _text_fonts.size_for(span.style);
    p.metrics = font.metrics(p.size_px);
    p.run = shape(span.text, font, p.size_px);
    for (const Font& f : p.run.fonts) p.font_ids.push_back(_font_index(f));
    out->pieces.push_back(std::move(p));
  }
  out->length = static_cast<uint32_t>(text.size());
  for (size_t i = 0; i < out->pieces.size(); ++i) items_of(out->pieces[i], i, out->items);
  // Gets the joined text and the items of all spans, so a word that changes style half way is seen
  // whole and the edge of a span is not in itself a place to break.
  line_breaks::mark_breaks(text, out->items);
  return out;
}

RichParagraphLayout RichTextLayout::_break_paragraph(const RichShapedParagraph& shaped) const {
  RichParagraphLayout out;
  const std::vector<Piece>& pieces = shaped.pieces;
  const std::vector<Item>& items = shaped.items;
  out.length = shaped.length;

  // Greedy breaking, as plain labels do, but across spans.
  const float max_w = _options.max_width;
  const bool wrap = _options.wrap == TextWrap::word && max_w > 0.0f;
  std::vector<std::pair<size_t, size_t>> drafts;
  size_t line_start = 0;
  // Example with a limit of 100: a word of 60, a space of 10 with a break after it, then two
  // letters of 20. The widths run 60, 70, 90, and the second letter would make 110, so the cut
  // falls after the space and the new line starts with the first letter at width 20.
  if (wrap) {
    float width = 0.0f;
    size_t last_break = SIZE_MAX;
    size_t i = 0;
    while (i < items.size()) {
      const Item& it = items[i];
      // A space never starts a new line; it hangs past the edge and is left out of the line's
      // width below.
      if (!it.space && i > line_start && width + it.advance > max_w + FIT_EPSILON_PX) {
        // Break after the last opportunity on the line, or (a word longer than the line) right
        // here; each line takes at least one cluster, so this ends.
        const size_t cut = last_break != SIZE_MAX ? last_break + 1 : i;
        drafts.emplace_back(line_start, cut);
        line_start = cut;
        width = 0.0f;
        last_break = SIZE_MAX;
        // The clusters between the cut and i have moved to the new line, so its width is counted
        // again from them.
        for (size_t k = line_start; k < i; ++k) {
          width += items[k].advance;
          if (items[k].break_after) last_break = k;
        }
        // i stays put: the same cluster is tested again against the new line.
        continue;
      }
      width += it.advance;
      if (it.break_after) last_break = i;
      ++i;
    }
  }
  // The rest always forms a line, even with no items, so each paragraph has at least one;
  // offset_at relies on that when it takes lines.front().
  drafts.emplace_back(line_start, items.size());

  const FaceMetrics empty_metrics =
      pieces.empty() ? _text_fonts.normal.metrics(_text_fonts.normal_px) : pieces.back().metrics;
  const float sep = _options.line_separation_px;
  float y = 0.0f;
  for (auto [c_begin, c_end] : drafts) {
    RichLine line;
    float ascent = 0.0f, descent = 0.0f, line_h = 0.0f;
    auto take = [&](const FaceMetrics& m) {
      ascent = std::max(ascent, m.ascent);
      descent = std::max(descent, m.descent);
      line_h = std::max(line_h, m.line_height());
    };
    // A line without clusters still needs a height, so an empty paragraph takes up a row.
    if (c_begin == c_end) take(empty_metrics);
    for (size_t k = c_begin; k < c_end; ++k) take(pieces[items[k].piece].metrics);
    line.top = y;
    line.height = line_h;
    // Splits the spare height evenly above and below the text: with y 0, height 20, ascent 12 and
    // descent 4 the baseline is at 14. Rounding puts it on a whole pixel.
    line.baseline = std::round(y + (line_h - ascent - descent) / 2.0f + ascent);
    line.align = shaped.align;
    // Trailing spaces keep their glyphs and cells, so they can be selected, but count neither for
    // the line's width nor for its decorations.
    size_t visible_end = c_end;
    while (visible_end > c_begin && items[visible_end - 1].space) --visible_end;
    if (c_begin < c_end) {
      // Right-to-left runs come from the shaper in visual order, their clusters counting down, so
      // the line's text range is the extent of its items, not its first and last item.
      line.begin = items[c_begin].begin;
      line.end = items[c_begin].end;
      for (size_t k = c_begin + 1; k < c_end; ++k) {
        line.begin = std::min(line.begin, items[k].begin);
        line.end = std::max(line.end, items[k].end);
      }
    } else {
      // With no items to measure, the range is empty and sits at the end of the paragraph's text.
      line.begin = line.end = c_begin < items.size() ? items[c_begin].begin : out.length;
    }

    float pen = 0.0f;
    size_t k = c_begin;
    while (k < c_end) {
      // A stretch of clusters from one span: its glyphs and one box per decoration.
      const size_t piece_index = items[k].piece;
      const Piece& piece = pieces[piece_index];
      const TextColor color = piece.style.color.value_or(_options.default_color);
      const float x0 = pen;
      float ink_end = pen;
      for (; k < c_end && items[k].piece == piece_index; ++k) {
        const Item& it = items[k];
        // x counts from the unaligned start of the line; readers have to add _dx themselves.
        line.cells.push_back({it.begin, it.end, pen, pen + it.advance});
        for (size_t g = it.g_begin; g < it.g_end; ++g) {
          const ShapedGlyph& sg = piece.run.glyphs[g];
          line.glyphs.push_back({sg.glyph, piece.font_ids[sg.font], piece.size_px, pen + sg.x_offset,
                                 line.baseline - sg.y_offset, color});
          pen += sg.x_advance;
        }
        // Stops moving at the trailing spaces, so an underline or link box ends with the last
        // visible cluster.
        if (k < visible_end) ink_end = pen;
      }
      const float w = ink_end - x0;
      // Nothing visible in this stretch, for instance only trailing spaces. k is already past it,
      // so the loop moves on.
      if (w <= 0.0f) continue;
      const RichStyle& st = piece.style;
      // Spans the height of the line, not of the piece, so backgrounds of different text sizes on
      // one line match.
      if (st.background)
        line.rects.push_back({{x0, line.top, w, line.height}, *st.background, RichDecoration::background});
      // Grows with the text but is at least one pixel: size 16 gives 1, size 28 gives 2.
      const float thick = std::max(1.0f, std::round(piece.size_px / 14.0f));
      if (st.underline) {
        const float uy = line.baseline + std::max(1.0f, std::round(piece.size_px * 0.1f));
        line.rects.push_back({{x0, uy, w, thick}, color, RichDecoration::underline});
      }
      if (st.strike) {
        const float sy = std::round(line.baseline - piece.size_px * 0.28f);
        line.rects.push_back({{x0, sy, w, thick}, color, RichDecoration::strike});
      }
      if (st.link >= 0) line.links.push_back({{x0, line.top, w, line.height}, line.baseline, st.link});
    }
    line.width = 0.0f;
    for (size_t c = c_begin; c < visible_end; ++c) line.width += items[c].advance;
    out.width = std::max(out.width, line.width);
    y += line.height + sep;
    out.lines.push_back(std::move(line));
  }
  // Takes off the separation added after the last line: two lines of 20 with 4 between them make
  // 44, not 48.
  out.height = y - sep;
  return out;
}

// Worked out on reading because, without a width limit, the box is the widest line of the whole
// layout and may change when another paragraph does. Centring rounds down to a whole pixel: a line
// of 70.5 in a box of 100 moves by 14.
float RichTextLayout::_dx(const RichLine& line) const {
  const float box = _options.max_width > 0.0f ? _options.max_width : _width;
  switch (line.align) {
    case RichAlign::center:
      return std::floor((box - line.width) / 2.0f);
    case RichAlign::right:
      return box - line.width;
    case RichAlign::left:
      break;
  }
  return 0.0f;
}

// Calls fn for each line that overlaps the band, with its paragraph and alignment shift. Edges
// that merely touch don't count: a line from 20 to 40 is in the band 30 to 35 but not in 40 to 60.
template <typename Fn>
void RichTextLayout::_each_line(float y_from, float y_to, Fn&& fn) const {
  // Paragraphs are in order of their tops: skip to the first one that reaches the band.
  auto it = std::partition_point(_paras.begin(), _paras.end(),
                                 [&](const RichParagraphLayout& p) { return p.top + p.height <= y_from; });
  for (; it != _paras.end() && it->top < y_to; ++it) {
    for (const RichLine& line : it->lines) {
      const float top = it->top + line.top;
      if (top + line.height <= y_from || top >= y_to) continue;
      fn(*it, line, _dx(line));
    }
  }
}

size_t RichTextLayout::line_count() const {
  size_t n = 0;
  for (const RichParagraphLayout& p : _paras) n += p.lines.size();
  return n;
}

std::vector<RichLineBox> RichTextLayout::line_boxes() const {
  std::vector<RichLineBox> out;
  _each_line(-NO_LIMIT, NO_LIMIT, [&](const RichParagraphLayout& p, const RichLine& line, float dx) {
    out.push_back({{dx, p.top + line.top, line.width, line.height},
                   p.top + line.baseline,
                   p.offset + line.begin,
                   p.offset + line.end});
  });
  return out;
}

std::vector<GlyphQuad> RichTextLayout::quads(GlyphAtlas& atlas, float y_from, float y_to) const {
  std::vector<GlyphQuad> out;
  // A second pass runs only if the atlas changed generation during the first, and starts from an
  // empty list so that no quad of the first is kept.
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.clear();
    const uint64_t generation = atlas.generation();
    _each_line(y_from, y_to, [&](const RichParagraphLayout& p, const RichLine& line, float dx) {
      for (const RichGlyph& g : line.glyphs) {
        if (g.font >= _fonts.size()) continue;
        const AtlasGlyph e = atlas.glyph(_fonts[g.font], g.size_px, g.glyph, 0.0f, GlyphMode::normal);
        if (e.page < 0) continue;
        GlyphQuad q;
        q.page = e.page;
        q.uv = e.uv;
        // Whole pixels keep glyphs as sharp as the atlas drew them.
        q.dest = {std::floor(g.x + dx + 0.5f) + static_cast<float>(e.left),
                  std::floor(p.top + g.y + 0.5f) - static_cast<float>(e.top), static_cast<float>(e.uv.w),
                  static_cast<float>(e.uv.h)};
        q.layer = GlyphLayer::fill;
        q.color_glyph = e.color;
        // A colour glyph brings its own colours, so it is tinted white and takes only its opacity
        // from the text.
        q.color = e.color ? TextColor{1.0f, 1.0f, 1.0f, g.color.a} : g.color;
        out.push_back(q);
      }
    });
    // The atlas started over part way: the early quads point at pages that are gone.
    if (atlas.generation() == generation) break;
  }
  return out;
}

std::vector<RichRect> RichTextLayout::rects(RichDecoration kind, float y_from, float y_to) const {
  std::vector<RichRect> out;
  _each_line(y_from, y_to, [&](const RichParagraphLayout& p, const RichLine& line, float dx) {
    for (const RichRect& r : line.rects)
      if (r.kind == kind) out.push_back({offset_rect(r.rect, dx, p.top), r.color, r.kind});
  });
  return out;
}

std::vector<RichLinkBox> RichTextLayout::link_boxes(float y_from, float y_to) const {
  std::vector<RichLinkBox> out;
  _each_line(y_from, y_to, [&](const RichParagraphLayout& p, const RichLine& line, float dx) {
    for (const RichLinkBox& b : line.links)
      out.push_back({offset_rect(b.rect, dx, p.top), p.top + b.baseline, b.link});
  });
  return out;
}

int RichTextLayout::link_at(float x, float y) const {
  int found = -1;
  // The narrowest band that holds y, so only lines covering that height are looked at.
  _each_line(y, std::nextafter(y, NO_LIMIT),
             [&](const RichParagraphLayout& p, const RichLine& line, float dx) {
               for (const RichLinkBox& b : line.links) {
                 const TextRect r = offset_rect(b.rect, dx, p.top);
                 // The right and bottom edges are outside, so where two boxes meet the point
                 // belongs to just one. If boxes overlap, the last one found wins.
                 if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) found = b.link;
               }
             });
  return found;
}

// A point above the text picks the first line and one below it the last, so dragging outside still
// gives an offset. Within a line the nearer side of a cell decides: for a cell from 10 to 20, x 14
// gives its begin and x 16 goes on to the next cell.
uint32_t RichTextLayout::offset_at(float x, float y) const {
  if (_paras.empty()) return 0;
  // The line whose band holds y; the space between lines belongs to the line above.
  const RichParagraphLayout* para = &_paras.front();
  const RichLine* hit = &para->lines.front();
  for (const RichParagraphLayout& p : _paras) {
    if (p.top > y) break;
    for (const RichLine& line : p.lines) {
      if (p.top + line.top > y) break;
      para = &p;
      hit = &line;
    }
  }
  const float lx = x - _dx(*hit);
  for (const RichCell& c : hit->cells)
    if (lx < (c.x0 + c.x1) / 2.0f) return para->offset + c.begin;
  // Past the end of a wrapped line the caret goes before its trailing space, so it stays on it.
  uint32_t end = hit->end;
  // The offset after the trailing space is also where the next line begins: for a wrapped line
  // "aaa " at offset 0 this returns 3, as 4 would be on the line below. The paragraph's last line
  // has no line after it, so there the caret may follow the space.
  const bool last_line = hit == &para->lines.back();
  if (!last_line && !hit->cells.empty() && hit->cells.back().x1 > hit->width + FIT_EPSILON_PX)
    end = hit->cells.back().begin;
  return para->offset + end;
}

// Gives at most one rectangle per line, from the leftmost to the rightmost selected cell. The ends
// may come in either order.
std::vector<TextRect> RichTextLayout::selection_rects(uint32_t a, uint32_t b) const {
  if (a > b) std::swap(a, b);
  std::vector<TextRect> out;
  if (a == b) return out;
  for (const RichParagraphLayout& p : _paras) {
    if (p.offset + p.length < a) continue;
    if (p.offset >= b) break;
    // The line feed sits at p.offset + p.length: for a paragraph of 5 bytes at offset 0, a
    // selection from 2 to 6 includes it and one from 2 to 5 does not.
    const bool feed_selected = p.offset + p.length >= a && p.offset + p.length < b;
    for (size_t li = 0; li < p.lines.size(); ++li) {
      const RichLine& line = p.lines[li];
      const float dx = _dx(line);
      // Starts inside out, so x0 stays above x1 as long as no cell is selected.
      float x0 = NO_LIMIT, x1 = -NO_LIMIT;
      for (const RichCell& c : line.cells) {
        if (p.offset + c.begin < b && p.offset + c.end > a) {
          x0 = std::min(x0, c.x0);
          x1 = std::max(x1, c.x1);
        }
      }
      const bool last = li + 1 == p.lines.size();
      // A selected line feed shows as a short strip after the text. It is all an empty paragraph
      // has to show, and without it a selection running across one would have a gap.
      if (last && feed_selected) {
        const float end_x = line.cells.empty() ? 0.0f : line.cells.back().x1;
        if (x0 > x1) x0 = end_x;
        x1 = std::max(x1, end_x) + LINE_FEED_SELECT_PX;
      }
      if (x0 < x1) out.push_back({x0 + dx, p.top + line.top, x1 - x0, line.height});
    }
  }
  return out;
}

}  // namespace engine
