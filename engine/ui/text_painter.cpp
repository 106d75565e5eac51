#include "engine/ui/text_painter.h"

namespace engine {

TextPainter& TextPainter::shared() {
  static TextPainter painter;
  return painter;
}

std::shared_ptr<Texture> TextPainter::page_texture(int page) {
  if (page < 0 || size_t(page) >= _atlas.page_count()) return nullptr;
  if (_pages_generation != _atlas.generation()) {
    _pages.clear();
    _pages_generation = _atlas.generation();
  }
  if (_pages.size() <= size_t(page)) _pages.resize(size_t(page) + 1);
  const AtlasPage& p = _atlas.page(size_t(page));
  auto& tex = _pages[size_t(page)];
  // A page that grew gets a texture of its new size; drawings recorded before keep the old one,
  // which still holds every glyph they use.
  if (!tex || tex->width() != p.width || tex->height() != p.height) {
    tex = Texture::zeroed(p.width, p.height, Alpha::premultiplied, TextureFilter::linear);
    // A second window or GL context in the same process gets the glyphs written so far, not an
    // empty page with only the glyphs added since.
    tex->set_restore([this, page, generation = _atlas.generation()](Texture& t) {
      if (_atlas.generation() != generation || size_t(page) >= _atlas.page_count()) return;
      const AtlasPage& written = _atlas.page(size_t(page));
      t.update_region(written.rgba, written.width, written.height,
                      {0, 0, written.width, written.shelf_y + written.shelf_h});
    });
  }
  PixelRect d = _atlas.take_dirty(size_t(page));
  if (!d.empty()) tex->update_region(p.rgba, p.width, p.height, {d.x, d.y, d.w, d.h});
  return tex;
}

void TextPainter::draw(DrawList& list, const TextLayout& layout, Vec2 origin, const TextStyle& style,
                       Color modulate) {
  if (layout.lines().empty()) return;
  std::vector<GlyphQuad> quads = layout.quads(_atlas, style);
  draw_quads(list, quads, origin, modulate);
}

void TextPainter::draw_quads(DrawList& list, std::span<const GlyphQuad> quads, Vec2 origin, Color modulate) {
  size_t i = 0;
  while (i < quads.size()) {
    const int page = quads[i].page;
    std::shared_ptr<Texture> tex = page_texture(page);
    size_t j = i;
    _scratch.clear();
    for (; j < quads.size() && quads[j].page == page; ++j) {
      if (!tex) continue;
      const GlyphQuad& q = quads[j];
      const float pw = float(tex->width()), ph = float(tex->height());
      TextRunQuad r;
      r.rect = {origin.x + q.dest.x, origin.y + q.dest.y, q.dest.w, q.dest.h};
      r.uv = {q.uv.x / pw, q.uv.y / ph, q.uv.w / pw, q.uv.h / ph};
      r.color = Color(q.color.r, q.color.g, q.color.b, q.color.a);
      _scratch.push_back(r);
    }
    if (tex && !_scratch.empty()) list.add_text_run(tex, _scratch, modulate);
    i = j;
  }
}

}  // namespace engine
