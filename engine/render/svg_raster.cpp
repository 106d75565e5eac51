/*
 * Parses SVG text with librsvg, draws it through cairo into a memory surface and copies the result
 * out as straight-alpha RGBA. Both entry points open the document first, since stretching it over
 * the target needs its own size; they differ in where the pixel size comes from.
 */
#include "engine/render/svg_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Owns the handle, so early returns release it too. Pass it by reference: a copy would drop the
// same reference twice.
struct Document {
  RsvgHandle* handle = nullptr;
  double width = 0;
  double height = 0;
  ~Document() {
    if (handle) g_object_unref(handle);
  }
};

bool open_document(std::string_view svg, Document& doc) {
  if (svg.empty()) return false;
  GError* error = nullptr;
  doc.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!doc.handle) {
    if (error) g_error_free(error);
    return false;
  }
  if (!rsvg_handle_get_intrinsic_size_in_pixels(doc.handle, &doc.width, &doc.height)) {
    // Only a view box: take its size as pixels.
    gboolean has_w, has_h, has_box;
    RsvgLength w, h;
    RsvgRectangle box;
    rsvg_handle_get_intrinsic_dimensions(doc.handle, &has_w, &w, &has_h, &h, &has_box, &box);
    if (!has_box) return false;
    doc.width = box.width;
    doc.height = box.height;
  }
  // render divides by both sizes, so zero must not get past here.
  return doc.width > 0 && doc.height > 0;
}

std::optional<Image> render(Document& doc, int width, int height) {
  // The product is taken in 64 bits, where two ints cannot overflow it.
  if (width <= 0 || height <= 0 || width > Image::MAX_SIDE_PX || height > Image::MAX_SIDE_PX ||
      uint64_t(width) * uint64_t(height) > Image::MAX_PIXELS)
    return std::nullopt;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, double(width), double(height)};
  GError* error = nullptr;
  // Stretch the document's own box over the whole target.
  cairo_scale(cr, width / doc.width, height / doc.height);
  // The viewport stays in document units because the scale already maps them to pixels: a 24 x 24
  // drawing on 48 x 48 pixels has a 24 x 24 viewport under a scale of 2.
  viewport.width = doc.width;
  viewport.height = doc.height;
  bool ok = rsvg_handle_render_document(doc.handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  std::optional<Image> out;
  if (ok) {
    // Cairo may hold drawing back; the flush completes it before the memory is read directly.
    cairo_surface_flush(surface);
    Image img(width, height);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, which may exceed width * 4.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x = 0; x < width; ++x) {
        // Cairo keeps premultiplied ARGB in native words; undo the premultiplication.
        uint32_t v = row[x];
        unsigned a = v >> 24, r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
        uint8_t* p = img.pixels().data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        // This case also keeps the divisions below from dividing by zero.
        if (a == 0) {
          p[0] = p[1] = p[2] = p[3] = 0;
          continue;
        }
        // Adding a / 2 rounds to nearest: r 64 at a 128 gives (16320 + 64) / 128 = 128. The min
        // caps a channel that exceeds its alpha.
        p[0] = static_cast<uint8_t>(std::min(255u, (r * 255 + a / 2) / a));
        p[1] = static_cast<uint8_t>(std::min(255u, (g * 255 + a / 2) / a));
        p[2] = static_cast<uint8_t>(std::min(255u, (b * 255 + a / 2) / a));
        p[3] = static_cast<uint8_t>(a);
      }
    }
    out = std::move(img);
  }
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace

std::optional<Image> SvgRaster::rasterize(std::string_view svg, float scale) {
  // Written as a negation so that NaN is refused as well.
  if (!(scale > 0.0f)) return std::nullopt;
  Document doc;
  if (!open_document(svg, doc)) return std::nullopt;
  // The small subtraction keeps float noise from adding a pixel: 10 at scale 1.1f is about
  // 11.0000002, which ceil alone would turn into 12.
  double w = std::ceil(doc.width * scale - 1e-4), h = std::ceil(doc.height * scale - 1e-4);
  // Compared as doubles, before the casts, since converting a value too large for int is
  // undefined.
  if (w > Image::MAX_SIDE_PX || h > Image::MAX_SIDE_PX || w * h > double(Image::MAX_PIXELS))
    return std::nullopt;
  return render(doc, int(w), int(h));
}

std::optional<Image> SvgRaster::rasterize_to_size(std::string_view svg, int width, int height) {
  Document doc;
  if (!open_document(svg, doc)) return std::nullopt;
  return render(doc, width, height);
}

}  // namespace engine
