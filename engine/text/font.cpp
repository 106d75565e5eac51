#include "engine/text/font.h"

#include "engine/text/font_face.h"
#include "engine/text/shaper.h"

#include <fstream>
#include <system_error>
#include <iterator>

namespace engine {

namespace {
constexpr uintmax_t MAX_FILE_BYTES = 128u * 1024u * 1024u;
}  // namespace

Font::Font(std::shared_ptr<FontFace> face) : _face(std::move(face)) {}

FontResult Font::from_bytes(std::string bytes, int face_index, std::string source) {
  FontFaceResult r = FontFace::from_bytes(std::move(bytes), face_index, std::move(source));
  if (!r.face) return {Font(), r.error};
  return {Font(std::move(r.face)), {}};
}

FontResult Font::from_file(const std::filesystem::path& path, int face_index) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {Font(), path.string() + ": cannot open"};
  // Fonts are held in memory whole; anything this big is not a font we ship or expect.
  if (size > MAX_FILE_BYTES) return {Font(), path.string() + ": too big for a font"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {Font(), path.string() + ": cannot open"};
  // One read of the whole file (its size is known), not a character at a time.
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad() || static_cast<uintmax_t>(in.gcount()) != size) return {Font(), path.string() + ": read failed"};
  return from_bytes(std::move(bytes), face_index, path.string());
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
  return _face->instance(size_px, _variation.weight, _variation.slant);
}

FaceMetrics Font::metrics(float size_px) const {
  FaceInstance* inst = instance(size_px);
  return inst ? inst->metrics() : FaceMetrics{};
}

float Font::text_width(std::string_view text, float size_px) const {
  return shape(text, *this, size_px).width;
}

bool Font::operator==(const Font& other) const {
  return _face == other._face && _variation == other._variation && _fallbacks == other._fallbacks;
}

}  // namespace engine
