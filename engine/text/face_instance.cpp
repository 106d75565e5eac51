#include "engine/text/face_instance.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MULTIPLE_MASTERS_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr FT_ULong WEIGHT_TAG = FT_MAKE_TAG('w', 'g', 'h', 't');

// The instances of one font file shape with one HarfBuzz face over the file's bytes, which reads
// the layout tables once and keeps its shaping plans; a face per instance would copy and prepare
// them again for every size and weight (about half a millisecond each). Keyed by the bytes the
// instance's FreeType face reads (a WOFF2 file's are its own unpacked copy, so those are not
// shared); released with the last instance, before the bytes can go.
struct ShapingFace {
  hb_face_t* face = nullptr;
  int users = 0;
};

using ShapingKey = std::pair<const void*, FT_Long>;

// Never destroyed: fonts held in static storage may let go of their instances after it would be.
std::map<ShapingKey, ShapingFace>& shaping_faces() {
  static auto* faces = new std::map<ShapingKey, ShapingFace>();
  return *faces;
}

ShapingKey shaping_key(FT_Face face) { return {face->stream->base, face->face_index & 0xFFFF}; }

// Whether the bytes are a plain font file or collection that HarfBuzz reads as it stands (a
// compressed one, WOFF or WOFF2, keeps HarfBuzz's FreeType binding).
bool plain_sfnt(const unsigned char* bytes, unsigned long size) {
  if (size < 4) return false;
  const std::string_view tag(reinterpret_cast<const char*>(bytes), 4);
  return tag == std::string_view("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf";
}

hb_face_t* acquire_shaping_face(FT_Face face) {
  if (!face->stream || !face->stream->base || !plain_sfnt(face->stream->base, face->stream->size)) return nullptr;
  ShapingFace& shared = shaping_faces()[shaping_key(face)];
  if (shared.users == 0) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(face->stream->base),
                                     static_cast<unsigned>(face->stream->size), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    shared.face = hb_face_create(blob, static_cast<unsigned>(face->face_index & 0xFFFF));
    hb_blob_destroy(blob);
  }
  ++shared.users;
  return shared.face;
}

// `used`: the HarfBuzz face the instance's font was made on (nothing happens for another one).
void release_shaping_face(FT_Face face, hb_face_t* used) {
  if (!face->stream || !face->stream->base) return;
  auto it = shaping_faces().find(shaping_key(face));
  if (it == shaping_faces().end() || it->second.face != used || --it->second.users > 0) return;
  hb_face_destroy(it->second.face);
  shaping_faces().erase(it);
}

// A HarfBuzz font on the shared face at the FreeType face's size and variation, as HarfBuzz's own
// FreeType binding would set it up.
hb_font_t* shaping_font(FT_Face face, hb_face_t* shared) {
  hb_font_t* font = hb_font_create(shared);
  const FT_Size_Metrics& m = face->size->metrics;
  const auto upem = static_cast<uint64_t>(face->units_per_EM);
  hb_font_set_scale(font, static_cast<int>((static_cast<uint64_t>(m.x_scale) * upem + (1u << 15)) >> 16),
                    static_cast<int>((static_cast<uint64_t>(m.y_scale) * upem + (1u << 15)) >> 16));
  hb_font_set_ppem(font, m.x_ppem, m.y_ppem);
  FT_MM_Var* mm = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(face) && FT_Get_MM_Var(face, &mm) == 0) {
    std::vector<FT_Fixed> blend(mm->num_axis);
    if (FT_Get_Var_Blend_Coordinates(face, mm->num_axis, blend.data()) == 0) {
      std::vector<int> coords(mm->num_axis);
      for (FT_UInt i = 0; i < mm->num_axis; ++i) coords[i] = static_cast<int>(blend[i] >> 2);
      hb_font_set_var_coords_normalized(font, coords.data(), mm->num_axis);
    }
    FT_Done_MM_Var(face->glyph->library, mm);
  }
  return font;
}
// Glyph bitmaps past this many pixels a side are refused: no label needs them, and a hostile
// size must not turn into a huge allocation.
constexpr int MAX_GLYPH_PX = 2048;

// Copies a FreeType bitmap into premultiplied RGBA. Coverage becomes white at that coverage, so
// the renderer tints every glyph the same way; BGRA is already premultiplied.
bool copy_bitmap(const FT_Bitmap& bm, GlyphBitmap& out) {
  const int w = static_cast<int>(bm.width);
  const int h = static_cast<int>(bm.rows);
  if (w <= 0 || h <= 0) return true;
  if (w > MAX_GLYPH_PX || h > MAX_GLYPH_PX) return false;
  out.width = w;
  out.height = h;
  out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(bm.pitch) * y;
    if (bm.pitch < 0) row = bm.buffer + static_cast<ptrdiff_t>(-bm.pitch) * (h - 1 - y);
    uint8_t* dst = out.rgba.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_GRAY: {
          uint8_t a = row[x];
          if (bm.num_grays != 256 && bm.num_grays > 1) a = static_cast<uint8_t>(a * 255 / (bm.num_grays - 1));
          dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = dst[x * 4 + 3] = a;
          break;
        }
        case FT_PIXEL_MODE_MONO: {
          uint8_t a = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = dst[x * 4 + 3] = a;
          break;
        }
        case FT_PIXEL_MODE_BGRA:
          dst[x * 4 + 0] = row[x * 4 + 2];
          dst[x * 4 + 1] = row[x * 4 + 1];
          dst[x * 4 + 2] = row[x * 4 + 0];
          dst[x * 4 + 3] = row[x * 4 + 3];
          out.color = true;
          break;
        default:
          return false;
      }
    }
  }
  return true;
}

// Resamples premultiplied RGBA by `scale`: an area average when shrinking (emoji strikes are far
// larger than text), bilinear when growing.
GlyphBitmap resample(const GlyphBitmap& src, float scale) {
  GlyphBitmap out;
  out.color = src.color;
  out.width = std::max(1, static_cast<int>(std::lround(src.width * scale)));
  out.height = std::max(1, static_cast<int>(std::lround(src.height * scale)));
  if (out.width > MAX_GLYPH_PX || out.height > MAX_GLYPH_PX) return {};
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  const float sx = static_cast<float>(src.width) / out.width;
  const float sy = static_cast<float>(src.height) / out.height;
  auto at = [&](int x, int y, int c) -> float {
    x = std::clamp(x, 0, src.width - 1);
    y = std::clamp(y, 0, src.height - 1);
    return src.rgba[(static_cast<size_t>(y) * src.width + x) * 4 + c];
  };
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      if (sx >= 1.0f || sy >= 1.0f) {
        const float x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
        float total = 0.0f;
        for (int yy = static_cast<int>(y0); yy < static_cast<int>(std::ceil(y1)) && yy < src.height; ++yy) {
          const float wy = std::min(y1, yy + 1.0f) - std::max(y0, static_cast<float>(yy));
          for (int xx = static_cast<int>(x0); xx < static_cast<int>(std::ceil(x1)) && xx < src.width; ++xx) {
            const float wx = std::min(x1, xx + 1.0f) - std::max(x0, static_cast<float>(xx));
            const float wgt = wx * wy;
            if (wgt <= 0.0f) continue;
            for (int c = 0; c < 4; ++c) acc[c] += at(xx, yy, c) * wgt;
            total += wgt;
          }
        }
        if (total > 0.0f)
          for (float& v : acc) v /= total;
      } else {
        const float fx = (x + 0.5f) * sx - 0.5f, fy = (y + 0.5f) * sy - 0.5f;
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        const float tx = fx - ix, ty = fy - iy;
        for (int c = 0; c < 4; ++c) {
          acc[c] = (at(ix, iy, c) * (1 - tx) + at(ix + 1, iy, c) * tx) * (1 - ty) +
                   (at(ix, iy + 1, c) * (1 - tx) + at(ix + 1, iy + 1, c) * tx) * ty;
        }
      }
      uint8_t* d = out.rgba.data() + (static_cast<size_t>(y) * out.width + x) * 4;
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  }
  return out;
}

// Coverage only: each pixel becomes white at its alpha.
void to_silhouette(GlyphBitmap& bm) {
  for (size_t i = 0; i + 3 < bm.rgba.size(); i += 4)
    bm.rgba[i] = bm.rgba[i + 1] = bm.rgba[i + 2] = bm.rgba[i + 3];
  bm.color = false;
}

// Grows a silhouette by `radius` pixels with a round pen: the outline of a glyph that has no
// vector outline to stroke (bitmap emoji).
GlyphBitmap dilate(const GlyphBitmap& src, int radius) {
  GlyphBitmap out;
  out.width = src.width + 2 * radius;
  out.height = src.height + 2 * radius;
  out.left = src.left - radius;
  out.top = src.top + radius;
  if (out.width > MAX_GLYPH_PX || out.height > MAX_GLYPH_PX) return {};
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int best = 0;
      for (int dy = -radius; dy <= radius && best < 255; ++dy) {
        const int sy = y - radius + dy;
        if (sy < 0 || sy >= src.height) continue;
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy > radius * radius) continue;
          const int sx = x - radius + dx;
          if (sx < 0 || sx >= src.width) continue;
          best = std::max<int>(best, src.rgba[(static_cast<size_t>(sy) * src.width + sx) * 4 + 3]);
        }
      }
      uint8_t* d = out.rgba.data() + (static_cast<size_t>(y) * out.width + x) * 4;
      d[0] = d[1] = d[2] = d[3] = static_cast<uint8_t>(best);
    }
  }
  return out;
}

}  // namespace

FaceInstance::FaceInstance(FT_FaceRec_* face, float size_px, float weight, float slant)
    : _face(face), _size_px(size_px), _slant(slant) {
  _scalable = FT_IS_SCALABLE(face);
  if (_scalable) {
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size_px * 64.0f)), 72, 72) != 0) return;
    FT_MM_Var* mm = nullptr;
    if (weight > 0.0f && FT_HAS_MULTIPLE_MASTERS(face) && FT_Get_MM_Var(face, &mm) == 0) {
      std::vector<FT_Fixed> coords(mm->num_axis);
      for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        coords[i] = mm->axis[i].tag == WEIGHT_TAG ? static_cast<FT_Fixed>(std::lround(weight * 65536.0f))
                                                  : mm->axis[i].def;
      }
      FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
      FT_Done_MM_Var(face->glyph->library, mm);
    }
  } else {
    // Bitmap faces (colour emoji) have a few fixed strikes: take the smallest one at least as big as
    // asked, else the biggest, and scale every advance and bitmap from it.
    int best = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      const float ppem = face->available_sizes[i].y_ppem / 64.0f;
      const float best_ppem = face->available_sizes[best].y_ppem / 64.0f;
      const bool fits = ppem >= size_px, best_fits = best_ppem >= size_px;
      if ((fits && (!best_fits || ppem < best_ppem)) || (!fits && !best_fits && ppem > best_ppem)) best = i;
    }
    if (FT_Select_Size(face, best) != 0) return;
    const float ppem = face->available_sizes[best].y_ppem / 64.0f;
    if (ppem <= 0.0f) return;
    _scale = size_px / ppem;
  }
  if (_scalable) {
    if (hb_face_t* shared = acquire_shaping_face(face)) _hb = shaping_font(face, shared);
  }
  if (!_hb) {
    _hb = hb_ft_font_create_referenced(face);
    // The weight was set on the FreeType face above; HarfBuzz reads coordinates and scale from it.
    hb_ft_font_changed(_hb);
  }
  const FT_Size_Metrics& m = face->size->metrics;
  _metrics.ascent = static_cast<float>(m.ascender) / 64.0f * _scale;
  _metrics.descent = static_cast<float>(-m.descender) / 64.0f * _scale;
  _metrics.line_gap =
      std::max(0.0f, static_cast<float>(m.height) / 64.0f * _scale - _metrics.ascent - _metrics.descent);
  if (_metrics.ascent <= 0.0f) {
    _metrics.ascent = size_px * 0.8f;
    _metrics.descent = size_px * 0.2f;
  }
}

FaceInstance::~FaceInstance() {
  if (_hb) {
    hb_face_t* used = hb_font_get_face(_hb);
    hb_font_destroy(_hb);  // drops its reference to the face
    release_shaping_face(_face, used);
  }
  FT_Done_Face(_face);  // ours
}

GlyphBitmap FaceInstance::render(uint32_t glyph_id, float outline_px, GlyphMode mode) const {
  if (!ok() || !(outline_px >= 0.0f) || outline_px > 64.0f) return {};
  if (_scalable) return _render_outline(glyph_id, outline_px);
  return _render_bitmap(glyph_id, outline_px, mode);
}

GlyphBitmap FaceInstance::_render_outline(uint32_t glyph_id, float outline_px) const {
  GlyphBitmap out;
  if (_slant != 0.0f) {
    FT_Matrix shear{0x10000, static_cast<FT_Fixed>(std::lround(_slant * 65536.0f)), 0, 0x10000};
    FT_Set_Transform(_face, &shear, nullptr);
  }
  const FT_Error load_err = FT_Load_Glyph(_face, glyph_id, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP);
  if (_slant != 0.0f) FT_Set_Transform(_face, nullptr, nullptr);
  if (load_err != 0) return out;
  FT_GlyphSlot slot = _face->glyph;
  if (outline_px <= 0.0f) {
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return {};
    if (!copy_bitmap(slot->bitmap, out)) return {};
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    return out;
  }
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return {};
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(slot, &glyph) != 0) return {};
  FT_Stroker stroker = nullptr;
  if (FT_Stroker_New(slot->library, &stroker) != 0) {
    FT_Done_Glyph(glyph);
    return {};
  }
  FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(outline_px * 64.0f)), FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);
  const bool stroked = FT_Glyph_Stroke(&glyph, stroker, 1) == 0;
  FT_Stroker_Done(stroker);
  if (stroked && FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
    if (copy_bitmap(bg->bitmap, out)) {
      out.left = bg->left;
      out.top = bg->top;
    } else {
      out = {};
    }
  }
  FT_Done_Glyph(glyph);
  return out;
}

GlyphBitmap FaceInstance::_render_bitmap(uint32_t glyph_id, float outline_px, GlyphMode mode) const {
  if (FT_Load_Glyph(_face, glyph_id, FT_LOAD_COLOR) != 0) return {};
  FT_GlyphSlot slot = _face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return {};
  GlyphBitmap strike;
  if (!copy_bitmap(slot->bitmap, strike) || strike.empty()) return {};
  GlyphBitmap out = std::abs(_scale - 1.0f) < 1e-3f ? std::move(strike) : resample(strike, _scale);
  if (out.empty()) return {};
  out.left = static_cast<int>(std::lround(slot->bitmap_left * _scale));
  out.top = static_cast<int>(std::lround(slot->bitmap_top * _scale));
  if (mode == GlyphMode::silhouette || outline_px > 0.0f) to_silhouette(out);
  if (outline_px > 0.0f) out = dilate(out, std::max(1, static_cast<int>(std::lround(outline_px))));
  return out;
}

}  // namespace engine
