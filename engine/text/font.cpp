/*
 * Builds Font values around a shared FontFace and passes sizing and measuring on to it. The with_
 * methods each copy the whole Font, change one part and return the copy, so calls can be chained
 * and the original stays as it was. metrics goes through instance, which joins the caller's size
 * with the stored weight and slant; text_width hands the whole Font to shape instead.
 */
#include "engine/text/font.h"

#include "engine/text/font_face.h"
#include "engine/text/shaper.h"


namespace engine {

Font::Font(std::shared_ptr<FontFace> face) : _face(std::move(face)) {}

FontResult Font::from_bytes(std::string bytes, int face_index, std::string source) {
  FontFaceResult r = FontFace::from_bytes(std::move(bytes), face_index, std::move(source));
  if (!r.face) return {Font(), r.error};
  return {Font(std::move(r.face)), {}};
}

FontResult Font::from_file(const std::filesystem::path& path, int face_index) {
  FontFaceResult r = FontFace::from_file(path, face_index);
  if (!r.face) return {Font(), r.error};
  return {Font(std::move(r.face)), {}};
}

std::string Font::family() const { return _face ? _face->family() : std::string(); }

Font Font::with_variation(const FontVariation& variation) const {
  Font f = *this;
  f._variation = variation;
  return f;
}

Font Font::with_weight(float weight) const {
  Font f = *this;
  f._variation.weight = weight;
  return f;
}

Font Font::with_extra_spacing(float px) const {
  Font f = *this;
  f._variation.extra_spacing_px = px;
  return f;
}

Font Font::with_slant(float slant) const {
  Font f = *this;
  f._variation.slant = slant;
  return f;
}

Font Font::with_fallbacks(std::vector<Font> fallbacks) const {
  Font f = *this;
  f._fallbacks = std::move(fallbacks);
  return f;
}

FaceInstance* Font::instance(float size_px) const {
  if (!_face) return nullptr;
  // Extra spacing is not passed on, so Fonts that differ only in it share one sized instance.
  return _face->instance(size_px, _variation.weight, _variation.slant);
}

FaceMetrics Font::metrics(float size_px) const {
  FaceInstance* inst = instance(size_px);
  // No face or a refused size gives all-zero metrics, so callers need no null check.
  return inst ? inst->metrics() : FaceMetrics{};
}

float Font::text_width(std::string_view text, float size_px) const {
  return shape(text, *this, size_px).width;
}

bool Font::operator==(const Font& other) const {
  // Faces compare by pointer: two separate loads of the same file give unequal Fonts. Fallbacks
  // compare in order, through this same operator.
  return _face == other._face && _variation == other._variation && _fallbacks == other._fallbacks;
}

}  // namespace engine
