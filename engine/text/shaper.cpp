#include "engine/text/shaper.h"

#include "engine/text/font_face.h"

#include <hb.h>

#include <algorithm>
#include <limits>
#include <string>

namespace engine {

namespace {

constexpr float TAB_SPACES = 4.0f;

// Clusters that ask for emoji presentation: an emoji variation selector, a skin-tone modifier, a
// keycap, a flag or a joined sequence. They go to a colour font first even when a text font has
// their base character (a plain heart in the UI font must not win over a red one).
bool wants_color(std::string_view text, uint32_t begin, uint32_t end) {
  bool joiner = false, pictograph = false;
  size_t i = begin;
  while (i < end && i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + len > text.size()) break;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0x1F1E6 && c <= 0x1F1FF)) {
      return true;
    }
    // A joiner also shapes Indic and Arabic text: it only asks for emoji next to a pictograph.
    joiner |= c == 0x200D;
    pictograph |= c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF);
    i += len;
  }
  return joiner && pictograph;
}

struct Shaper {
  std::string_view text;
  float size_px = 0.0f;
  ShapedRun& run;
  std::vector<size_t> text_order;   // the fonts in the order given
  std::vector<size_t> color_order;  // colour fonts first, then the others; empty when none is colour

  // What becomes of one cluster shaped with a font.
  enum class Route { keep, next, color };

  // Shapes bytes [begin, end) with fonts[order[pos]] and hands clusters it cannot show on.
  void shape_range(uint32_t begin, uint32_t end, const std::vector<size_t>& order, size_t pos) {
    if (begin >= end || pos >= order.size()) return;
    const size_t level = order[pos];
    const bool last = pos + 1 >= order.size();
    FaceInstance* inst = run.fonts[level].instance(size_px);
    if (!inst) {
      if (!last) {
        shape_range(begin, end, order, pos + 1);
      } else {
        shape_box(begin, end);
      }
      return;
    }
    hb_buffer_t* buf = hb_buffer_create();
    // The whole text goes in as context so that shaping at the edges of the range still sees its
    // neighbours (joining scripts, contextual forms).
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), begin, static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    hb_shape(inst->hb(), buf, nullptr, 0);
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos_ = hb_buffer_get_glyph_positions(buf, &n);

    // Clusters in byte order give each cluster its end, whatever the visual order.
    std::vector<uint32_t> starts;
    starts.reserve(n);
    for (unsigned int i = 0; i < n; ++i) starts.push_back(info[i].cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    auto cluster_end = [&](uint32_t c) {
      auto it = std::upper_bound(starts.begin(), starts.end(), c);
      return it == starts.end() ? end : *it;
    };
    const bool may_reroute =
        &order == &text_order && pos == 0 && !color_order.empty() && !run.fonts[level].face()->is_color();
    auto route_of = [&](unsigned int from, unsigned int to) {
      bool missing = false;
      for (unsigned int k = from; k < to; ++k) missing |= info[k].codepoint == 0;
      if (may_reroute && wants_color(text, info[from].cluster, cluster_end(info[from].cluster)))
        return Route::color;
      return missing ? Route::next : Route::keep;
    };

    const float scale = inst->scale() / 64.0f;
    // Walk clusters (per cluster, never per glyph); a stretch of clusters with the same route other
    // than keep is shaped again as one range.
    unsigned int i = 0;
    while (i < n) {
      unsigned int j = i;
      while (j < n && info[j].cluster == info[i].cluster) ++j;
      const Route route = route_of(i, j);
      if (route == Route::keep || (route == Route::next && last && level == 0)) {
        for (unsigned int k = i; k < j; ++k) {
          run.glyphs.push_back({info[k].codepoint, info[k].cluster, static_cast<uint16_t>(level),
                                pos_[k].x_advance * scale, pos_[k].x_offset * scale,
                                pos_[k].y_offset * scale});
        }
        i = j;
        continue;
      }
      uint32_t lo = info[i].cluster, hi = cluster_end(info[i].cluster);
      unsigned int k = j;
      while (k < n) {
        unsigned int m = k;
        while (m < n && info[m].cluster == info[k].cluster) ++m;
        if (route_of(k, m) != route) break;
        lo = std::min(lo, info[k].cluster);
        hi = std::max(hi, cluster_end(info[k].cluster));
        k = m;
      }
      if (route == Route::color) {
        shape_range(lo, hi, color_order, 0);
      } else if (last) {
        shape_box(lo, hi);  // no font has it
      } else {
        shape_range(lo, hi, order, pos + 1);
      }
      i = k;
    }
    hb_buffer_destroy(buf);
  }

  // Text no font can show: the primary font's own missing-glyph boxes.
  void shape_box(uint32_t begin, uint32_t end) {
    FaceInstance* inst = run.fonts[0].instance(size_px);
    if (!inst) return;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), begin, static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(inst->hb(), buf, nullptr, 0);
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    const float scale = inst->scale() / 64.0f;
    for (unsigned int i = 0; i < n; ++i) {
      run.glyphs.push_back({info[i].codepoint, info[i].cluster, 0, pos[i].x_advance * scale,
                            pos[i].x_offset * scale, pos[i].y_offset * scale});
    }
    hb_buffer_destroy(buf);
  }
};

// Interface texts are shaped again and again with the same font and size: a label measured at
// the theme's size and then at its own, a wrapping label at each width it is offered, a page
// built again. The last runs shaped are kept, per thread, and handed out again.
class RecentRuns {
 public:
  const ShapedRun* find(std::string_view text, const Font& font, float size_px) const {
    for (const Entry& e : _entries)
      if (e.size_px == size_px && e.text == text && e.font == font) return &e.run;
    return nullptr;
  }
  void keep(std::string_view text, const Font& font, float size_px, const ShapedRun& run) {
    if (text.size() > MAX_TEXT_BYTES) return;
    if (_entries.size() < CAPACITY) {
      _entries.push_back({std::string(text), font, size_px, run});
      return;
    }
    _entries[_next] = {std::string(text), font, size_px, run};
    _next = (_next + 1) % CAPACITY;
  }

 private:
  static constexpr size_t CAPACITY = 64;
  static constexpr size_t MAX_TEXT_BYTES = 256;  // long texts (chat, stories) are not repeated
  struct Entry {
    std::string text;
    Font font;
    float size_px = 0.0f;
    ShapedRun run;
  };
  std::vector<Entry> _entries;
  size_t _next = 0;
};

ShapedRun shape_now(std::string_view text, const Font& font, float size_px) {
  ShapedRun run;
  run.size_px = size_px;
  if (!font.valid() || !(size_px > 0.0f) || text.empty()) return run;
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 2)) return run;

  run.fonts.push_back(font.with_fallbacks({}));
  for (const Font& fb : font.fallbacks()) {
    if (!fb.valid()) continue;
    FontVariation v = fb.variation();
    if (v.weight == 0.0f) v.weight = font.variation().weight;
    if (v.slant == 0.0f) v.slant = font.variation().slant;
    Font resolved = fb.with_fallbacks({}).with_variation(v);
    if (std::find(run.fonts.begin(), run.fonts.end(), resolved) == run.fonts.end())
      run.fonts.push_back(resolved);
    if (run.fonts.size() >= std::numeric_limits<uint16_t>::max()) break;
  }

  // Control characters have no business being drawn, yet some fallback fonts carry pictures of
  // them. Shape a copy where each is a space (same bytes, so clusters still index `text`), then
  // give tabs the width of TAB_SPACES spaces and every other control no width.
  std::string cleaned;
  const bool has_controls = std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  if (has_controls) {
    cleaned.assign(text);
    for (char& c : cleaned) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) c = ' ';
    }
  }
  const std::string_view source = has_controls ? std::string_view(cleaned) : text;

  Shaper shaper{source, size_px, run, {}, {}};
  for (size_t i = 0; i < run.fonts.size(); ++i) shaper.text_order.push_back(i);
  for (size_t i = 0; i < run.fonts.size(); ++i)
    if (run.fonts[i].face()->is_color()) shaper.color_order.push_back(i);
  if (!shaper.color_order.empty()) {
    for (size_t i = 0; i < run.fonts.size(); ++i)
      if (!run.fonts[i].face()->is_color()) shaper.color_order.push_back(i);
  }
  shaper.shape_range(0, static_cast<uint32_t>(text.size()), shaper.text_order, 0);

  if (has_controls) {
    for (ShapedGlyph& g : run.glyphs) {
      const auto b = static_cast<unsigned char>(text[g.cluster]);
      if (b == '\t') {
        g.x_advance *= TAB_SPACES;
      } else if (b < 0x20 || b == 0x7F) {
        g.x_advance = 0.0f;
      }
    }
  }

  const float spacing = font.variation().extra_spacing_px;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    const bool cluster_ends =
        i + 1 == run.glyphs.size() || run.glyphs[i + 1].cluster != run.glyphs[i].cluster;
    if (cluster_ends) run.glyphs[i].x_advance += spacing;
    run.width += run.glyphs[i].x_advance;
  }
  return run;
}

}  // namespace

ShapedRun shape(std::string_view text, const Font& font, float size_px) {
  if (!font.valid() || !(size_px > 0.0f) || text.empty()) return shape_now(text, font, size_px);
  thread_local RecentRuns recent;
  if (const ShapedRun* hit = recent.find(text, font, size_px)) return *hit;
  ShapedRun run = shape_now(text, font, size_px);
  recent.keep(text, font, size_px, run);
  return run;
}

}  // namespace engine
