#pragma once
// A font as widgets hold it: a typeface, how to draw it (weight, slant, extra spacing) and the
// fonts to fall back on, cluster by cluster, for text the typeface cannot show. It carries no
// size: the size comes with each shaping or layout call. A cheap value; copies share the loaded
// face, which lives as long as any Font or cache refers to it. Main thread only.
#include "engine/text/face_instance.h"
#include "engine/text/font_variation.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Font;
class FontFace;

struct FontResult;

class Font {
 public:
  Font() = default;  // no face: shapes to nothing, measures zero
  explicit Font(std::shared_ptr<FontFace> face);

  static FontResult from_bytes(std::string bytes, int face_index = 0, std::string source = "font bytes");
  static FontResult from_file(const std::filesystem::path& path, int face_index = 0);

  bool valid() const { return _face != nullptr; }
  FontFace* face() const { return _face.get(); }
  const std::shared_ptr<FontFace>& shared_face() const { return _face; }
  std::string family() const;

  const FontVariation& variation() const { return _variation; }
  Font with_variation(const FontVariation& variation) const;
  Font with_weight(float weight) const;
  Font with_extra_spacing(float px) const;
  Font with_slant(float slant) const;

  // Tried in order for each cluster this font lacks; a fallback with no weight or slant of its
  // own takes this font's, so bold text stays bold in its symbols.
  const std::vector<Font>& fallbacks() const { return _fallbacks; }
  Font with_fallbacks(std::vector<Font> fallbacks) const;

  // The sized instance of this font's face and variation; null for an invalid font or size.
  FaceInstance* instance(float size_px) const;
  FaceMetrics metrics(float size_px) const;
  // Width of one line of text (no wrapping), fallbacks included.
  float text_width(std::string_view text, float size_px) const;

  bool operator==(const Font& other) const;

 private:
  std::shared_ptr<FontFace> _face;
  FontVariation _variation;
  std::vector<Font> _fallbacks;
};

struct FontResult {
  Font font;          // invalid on failure
  std::string error;  // why, for logs; empty on success
  bool ok() const { return font.valid(); }
};

}  // namespace engine
