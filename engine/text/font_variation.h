#pragma once
// How a typeface is drawn: weight on the font's own weight axis, a synthetic slant and extra
// spacing after every glyph cluster. A plain value that a Font carries; zero means "the face's
// default" for each field.
namespace engine {

struct FontVariation {
  float weight = 0.0f;            // OpenType weight (100..900); 0 keeps the face's default
  float slant = 0.0f;             // horizontal shear per pixel of height; 0.2 leans about 11 degrees
  float extra_spacing_px = 0.0f;  // added after each cluster, in pixels

  bool operator==(const FontVariation&) const = default;
};

}  // namespace engine
