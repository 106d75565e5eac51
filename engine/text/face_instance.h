#pragma once
// One typeface at one pixel size and one weight and slant: its own FreeType face over the shared
// font bytes, the HarfBuzz font that shapes with it, and the metrics at that size. FontFace creates
// and owns instances; they live as long as their FontFace and are used on the main thread only.
#include "engine/text/glyph_bitmap.h"

#include <cstdint>
#include <string>

struct FT_FaceRec_;
struct hb_font_t;

namespace engine {

enum class GlyphMode : uint8_t {
  normal,      // the glyph as it looks (coverage, or colour for emoji)
  silhouette,  // coverage only, even for colour glyphs: for outlines and shadows
};

struct FaceMetrics {
  float ascent = 0.0f;    // above the baseline, positive
  float descent = 0.0f;   // below the baseline, positive
  float line_gap = 0.0f;  // extra space the face asks for between lines
  float line_height() const { return ascent + descent + line_gap; }
};

class FaceInstance {
 public:
  FaceInstance(FT_FaceRec_* face, float size_px, float weight, float slant);
  ~FaceInstance();
  FaceInstance(const FaceInstance&) = delete;
  FaceInstance& operator=(const FaceInstance&) = delete;

  bool ok() const { return _hb != nullptr; }
  hb_font_t* hb() const { return _hb; }
  // Factor from HarfBuzz units at this instance's FreeType size to layout pixels (bitmap-only faces
  // are set to a fixed strike and scaled).
  float scale() const { return _scale; }
  const FaceMetrics& metrics() const { return _metrics; }
  float size_px() const { return _size_px; }

  // Rasterises glyph `glyph_id`, grown by `outline_px` on every side when above zero. An empty
  // bitmap when the glyph has no ink or cannot be loaded.
  GlyphBitmap render(uint32_t glyph_id, float outline_px, GlyphMode mode) const;

 private:
  GlyphBitmap _render_outline(uint32_t glyph_id, float outline_px) const;
  GlyphBitmap _render_bitmap(uint32_t glyph_id, float outline_px, GlyphMode mode) const;

  FT_FaceRec_* _face = nullptr;
  hb_font_t* _hb = nullptr;
  float _size_px = 0.0f;
  float _scale = 1.0f;
  float _slant = 0.0f;
  bool _scalable = true;
  FaceMetrics _metrics;
};

}  // namespace engine
