/*
 * Lays out text in passes and later turns the result into quads. `build` splits the text into
 * paragraphs, shapes each one whole, groups its glyphs into clusters and drafts lines as cluster
 * ranges. It then applies the line limit and ellipsis, places glyphs on baselines and shifts lines
 * for alignment, which has to come last because the box may depend on the widest line. `quads`
 * asks the atlas for each placed glyph, layer by layer, and repeats the work once if the atlas
 * started over meanwhile.
 */
#include "engine/text/text_layout.h"

#include "engine/text/line_breaks.h"
#include "engine/text/shaper.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Slack for rounding in summed advances, so text that exactly fills the width is not wrapped or
// cut.
constexpr float FIT_EPSILON_PX = 0.01f;

// The smallest piece a line can be cut at: glyphs that share a cluster value stay together.
struct Cluster {
  uint32_t begin = 0;  // bytes, relative to the paragraph
  uint32_t end = 0;
  size_t g_begin = 0;  // glyphs of the paragraph's run
  size_t g_end = 0;
  float advance = 0.0f;
  bool space = false;
  bool break_after = false;  // a line may end after this cluster
};

// Clusters and glyphs count bytes from the paragraph's start; add `offset` to get positions in the
// whole text.
struct Paragraph {
  uint32_t offset = 0;  // in the whole text
  ShapedRun run;
  std::vector<Cluster> clusters;
};

// A half-open range of one paragraph's clusters, trailing spaces included. Drafts are kept apart
// from finished lines so that the line limit can be applied before any glyph is placed.
struct LineDraft {
  size_t para = 0;
  size_t c_begin = 0;
  size_t c_end = 0;
  bool ellipsis = false;
};

// Glyphs come in visual order, so in right-to-left text the next glyph may start earlier in the
// bytes. Each end is therefore looked up among the sorted starts: glyph clusters 0, 0, 3 in a
// 5-byte text give the ranges 0..3 and 3..5.
std::vector<Cluster> clusters_of(std::string_view text, const ShapedRun& run) {
  std::vector<Cluster> out;
  std::vector<uint32_t> starts;
  for (const ShapedGlyph& g : run.glyphs) starts.push_back(g.cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  for (size_t i = 0; i < run.glyphs.size();) {
    Cluster c;
    c.begin = run.glyphs[i].cluster;
    c.g_begin = i;
    while (i < run.glyphs.size() && run.glyphs[i].cluster == c.begin) c.advance += run.glyphs[i++].x_advance;
    c.g_end = i;
    auto it = std::upper_bound(starts.begin(), starts.end(), c.begin);
    c.end = it == starts.end() ? static_cast<uint32_t>(text.size()) : *it;
    out.push_back(c);
  }
  line_breaks::mark_breaks(text, out);
  return out;
}

// Splits at line feeds (a CR before one belongs to it); each piece is one paragraph.
std::vector<std::pair<uint32_t, uint32_t>> paragraphs_of(std::string_view text) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint32_t start = 0;
  // Runs one step past the last byte to close the final paragraph. "a\r\nb" gives 0..1 and 3..4;
  // an empty text gives one empty paragraph, and a trailing line feed adds one.
  for (uint32_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      uint32_t end = i;
      if (end > start && text[end - 1] == '\r') --end;
      out.emplace_back(start, end);
      start = i + 1;
    }
  }
  return out;
}

float span_width(const std::vector<Cluster>& cs, size_t from, size_t to, bool drop_trailing_space) {
  // A span made only of spaces ends up with width 0.
  if (drop_trailing_space)
    while (to > from && cs[to - 1].space) --to;
  float w = 0.0f;
  for (size_t i = from; i < to; ++i) w += cs[i].advance;
  return w;
}

}  // namespace

TextLayout TextLayout::build(std::string_view text, const Font& font, float size_px,
                             const LayoutOptions& options) {
  TextLayout layout;
  layout._size_px = size_px;
  FaceInstance* primary = font.instance(size_px);
  // Without a usable primary font the layout has no lines and no size.
  if (!primary) return layout;
  const FaceMetrics metrics = primary->metrics();
  const float spacing =
      std::isfinite(options.line_spacing) && options.line_spacing > 0.0f ? options.line_spacing : 1.0f;
  layout._line_height = options.line_height_px > 0.0f && std::isfinite(options.line_height_px)
                            ? options.line_height_px
                            : metrics.line_height() * spacing;
  // From here on 0 stands for "no limit", which also covers negative, infinite and NaN widths.
  const float max_w = std::isfinite(options.max_width) && options.max_width > 0.0f ? options.max_width : 0.0f;
  const bool wrap = options.wrap == TextWrap::word && max_w > 0.0f;

  // Shape each paragraph whole, then break it.
  std::vector<Paragraph> paras;
  std::vector<LineDraft> drafts;
  for (auto [pb, pe] : paragraphs_of(text)) {
    Paragraph p;
    p.offset = pb;
    const std::string_view piece = text.substr(pb, pe - pb);
    p.run = shape(piece, font, size_px);
    p.clusters = clusters_of(piece, p.run);
    // One font list serves every line: all paragraphs are shaped with the same `font`, so their
    // glyphs' font indices agree. An empty paragraph's run has no fonts, hence the wait for the
    // first run that has some.
    if (layout._fonts.empty() && !p.run.fonts.empty()) layout._fonts = p.run.fonts;
    paras.push_back(std::move(p));
    const size_t pi = paras.size() - 1;
    const std::vector<Cluster>& cs = paras.back().clusters;
    size_t line_start = 0;
    // An empty paragraph still gets a draft, so a blank line keeps its height.
    if (!wrap || cs.empty()) {
      drafts.push_back({pi, 0, cs.size(), false});
      continue;
    }
    float width = 0.0f;  // advance of the line so far, spaces included
    size_t last_break = SIZE_MAX;
    size_t i = 0;
    while (i < cs.size()) {
      const Cluster& c = cs[i];
      // Spaces never start a new line; they hang past the edge. With a limit of 50 and clusters 15
      // wide, "aa bb" reaches 45 after the space, the first b would make 60, and the cut falls
      // after the space.
      if (!c.space && i > line_start && width + c.advance > max_w + FIT_EPSILON_PX) {
        // Break at the last opportunity on this line; a word longer than the line breaks between
        // clusters. Either way the line gains at least one cluster, so this ends.
        const size_t cut = last_break != SIZE_MAX ? last_break + 1 : i;
        drafts.push_back({pi, line_start, cut, false});
        line_start = cut;
        // Clusters between the cut and `i` move to the new line, so its width starts with theirs.
        width = span_width(cs, line_start, i, false);
        last_break = SIZE_MAX;
        for (size_t k = line_start; k < i; ++k)
          if (cs[k].break_after) last_break = k;
        continue;  // cluster i again, on the new line
      }
      width += c.advance;
      if (c.break_after) last_break = i;
      ++i;
    }
    drafts.push_back({pi, line_start, cs.size(), false});
  }

  // The limit counts lines across all paragraphs; 0 or less means no limit.
  if (options.max_lines > 0 && drafts.size() > static_cast<size_t>(options.max_lines)) {
    drafts.resize(static_cast<size_t>(options.max_lines));
    layout._truncated = true;
    if (options.overflow == TextOverflow::ellipsis) drafts.back().ellipsis = true;
  }

  ShapedRun ellipsis_run;
  const bool want_ellipsis = options.overflow == TextOverflow::ellipsis;
  if (want_ellipsis) ellipsis_run = shape(ELLIPSIS, font, size_px);

  float y_top = 0.0f;
  // Spare height is split evenly above and below the text: line height 20 with ascent 12 and
  // descent 4 leaves 2 on each side, so the first baseline is at 14. It turns negative when the
  // line height is smaller than the font's own.
  const float half_leading = (layout._line_height - (metrics.ascent + metrics.descent)) / 2.0f;
  for (LineDraft& d : drafts) {
    const Paragraph& p = paras[d.para];
    const std::vector<Cluster>& cs = p.clusters;
    size_t c_end = d.c_end;
    float w = span_width(cs, d.c_begin, c_end, true);
    // Catches lines that are too wide without any line having been dropped, such as unwrapped
    // text.
    if (want_ellipsis && max_w > 0.0f && w > max_w + FIT_EPSILON_PX) d.ellipsis = true;
    if (d.ellipsis) {
      layout._truncated = true;
      // With a limit of 100 and an ellipsis 12 wide, 88 remain for text. Without a limit only
      // trailing spaces are removed. If the ellipsis alone is too wide, `room` is negative and all
      // the text goes.
      const float room = max_w > 0.0f ? max_w - ellipsis_run.width : INFINITY;
      while (c_end > d.c_begin &&
             (cs[c_end - 1].space || span_width(cs, d.c_begin, c_end, true) > room + FIT_EPSILON_PX))
        --c_end;
      w = span_width(cs, d.c_begin, c_end, true);
    }
    LayoutLine line;
    // The byte range covers only the clusters kept, so text replaced by an ellipsis lies outside
    // it.
    line.begin = p.offset + (d.c_begin < cs.size() ? cs[d.c_begin].begin : 0);
    line.end = p.offset +
               (c_end > d.c_begin ? cs[c_end - 1].end : (d.c_begin < cs.size() ? cs[d.c_begin].begin : 0));
    if (cs.empty()) line.begin = line.end = p.offset;
    line.baseline = y_top + half_leading + metrics.ascent;
    line.ellipsized = d.ellipsis;
    float pen = 0.0f;
    // Trailing spaces are placed too, though `w` leaves them out.
    for (size_t ci = d.c_begin; ci < c_end; ++ci) {
      for (size_t gi = cs[ci].g_begin; gi < cs[ci].g_end; ++gi) {
        const ShapedGlyph& g = p.run.glyphs[gi];
        line.glyphs.push_back(
            {g.glyph, g.font, p.offset + g.cluster, pen + g.x_offset, line.baseline - g.y_offset});
        pen += g.x_advance;
      }
    }
    if (d.ellipsis) {
      // Ellipsis glyphs carry the byte position where the kept text ends, as they have no bytes of
      // their own in the text.
      const uint32_t at = c_end > d.c_begin ? p.offset + cs[c_end - 1].end : line.begin;
      pen = w;
      for (const ShapedGlyph& g : ellipsis_run.glyphs) {
        // The ellipsis shares the paragraph's font list (same primary and fallbacks).
        line.glyphs.push_back({g.glyph, g.font, at, pen + g.x_offset, line.baseline - g.y_offset});
        pen += g.x_advance;
      }
      w += ellipsis_run.width;
    }
    line.width = w;
    layout._width = std::max(layout._width, w);
    layout._lines.push_back(std::move(line));
    y_top += layout._line_height;
  }
  if (layout._fonts.empty() && !ellipsis_run.fonts.empty()) layout._fonts = ellipsis_run.fonts;
  // Reached when no run brought any fonts, as with empty text and no ellipsis; the list is then
  // still not empty.
  if (layout._fonts.empty()) layout._fonts.push_back(font.with_fallbacks({}));
  layout._height = y_top;

  // Without a limit, lines align against the widest one. In a box of 100 a line of 60 moves by 20
  // when centred and by 40 when aligned right; a line wider than the box gets a negative shift.
  const float box = max_w > 0.0f ? max_w : layout._width;
  for (LayoutLine& line : layout._lines) {
    float dx = 0.0f;
    if (options.align == TextAlign::center) dx = (box - line.width) / 2.0f;
    if (options.align == TextAlign::right) dx = box - line.width;
    line.x = dx;
    for (PlacedGlyph& g : line.glyphs) g.x += dx;
  }
  return layout;
}

TextSize TextLayout::measure(std::string_view text, const Font& font, float size_px,
                             const LayoutOptions& options) {
  TextLayout l = build(text, font, size_px, options);
  return {l.width(), l.height()};
}

std::vector<GlyphQuad> TextLayout::quads(GlyphAtlas& atlas, const TextStyle& style) const {
  std::vector<GlyphQuad> out;
  // The second pass asks for every glyph again, since a restart drops the entries behind quads
  // already made.
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.clear();
    const uint64_t gen = atlas.generation();
    // Layers are appended back to front: shadow, outline, then fill. Fully transparent ones are
    // skipped, which also keeps their glyphs out of the atlas.
    if (style.shadow.color.a > 0.0f) {
      _append_layer(atlas, GlyphLayer::shadow, style.shadow.color, style.shadow.outline_px,
                    style.shadow.offset_x, style.shadow.offset_y, out);
    }
    if (style.outline_px > 0.0f && style.outline_color.a > 0.0f) {
      _append_layer(atlas, GlyphLayer::outline, style.outline_color, style.outline_px, 0.0f, 0.0f, out);
    }
    _append_layer(atlas, GlyphLayer::fill, style.color, 0.0f, 0.0f, 0.0f, out);
    // The atlas filled up and started over part way: the early quads point at dropped pages.
    if (atlas.generation() == gen) break;
  }
  return out;
}

void TextLayout::_append_layer(GlyphAtlas& atlas, GlyphLayer layer, const TextColor& color, float outline_px,
                               float dx, float dy, std::vector<GlyphQuad>& out) const {
  // Shadow and outline ask for silhouettes so that they can take the layer's colour even under an
  // emoji; only the fill shows a glyph's own colours.
  const GlyphMode mode = layer == GlyphLayer::fill ? GlyphMode::normal : GlyphMode::silhouette;
  for (const LayoutLine& line : _lines) {
    for (const PlacedGlyph& g : line.glyphs) {
      if (g.font >= _fonts.size()) continue;
      const AtlasGlyph e = atlas.glyph(_fonts[g.font], _size_px, g.glyph, outline_px, mode);
      // Nothing to draw, as for a space; the pen positions were fixed in `build`, so skipping
      // leaves no gap to correct.
      if (e.page < 0) continue;
      // The pen is rounded before the layer offset is added: x 10.3 with `left` 1 and a shadow
      // offset of 1.5 gives 12.5, so a fractional offset survives. `top` is subtracted because it
      // counts upwards while layout y runs down.
      GlyphQuad q;
      q.page = e.page;
      q.uv = e.uv;
      // Whole pixels: the atlas holds glyphs at their drawn size, so snapping keeps them sharp.
      q.dest = {std::floor(g.x + 0.5f) + e.left + dx, std::floor(g.y + 0.5f) - e.top + dy,
                static_cast<float>(e.uv.w), static_cast<float>(e.uv.h)};
      q.layer = layer;
      q.color_glyph = e.color && layer == GlyphLayer::fill;
      q.color = q.color_glyph ? TextColor{1.0f, 1.0f, 1.0f, color.a} : color;
      out.push_back(q);
    }
  }
}

}  // namespace engine
