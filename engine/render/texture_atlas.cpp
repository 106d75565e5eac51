/*
 * Copies pictures, each inside a ring of its repeated edge pixels, into shared page textures and
 * hands back where each one lies. add() looks for room in the open pages, opens another when there
 * is none, and ties the place to a hold whose deleter calls release(). Holds reach the shared
 * State weakly and name their page by index, so an entry of the page list may be emptied and
 * filled again but is never removed.
 */
#include "engine/render/texture_atlas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// The picture with a ring of `pad` pixels around it that repeats its edges.
Image padded(const Image& picture, int pad) {
  const int w = picture.width(), h = picture.height();
  Image out(w + 2 * pad, h + 2 * pad);
  // The page is premultiplied and write() needs matching alpha, so callers must pass a picture
  // that is premultiplied already.
  out.mark_premultiplied();
  const uint8_t* src = picture.pixels().data();
  uint8_t* dst = out.pixels().data();
  for (int y = 0; y < out.height(); ++y) {
    // Rows outside the picture take its nearest row: with h = 3 and pad = 1, y = 0 to 4 reads rows
    // 0, 0, 1, 2, 2.
    int sy = std::clamp(y - pad, 0, h - 1);
    const uint8_t* row = src + size_t(sy) * size_t(w) * 4;
    uint8_t* o = dst + size_t(y) * size_t(out.width()) * 4;
    for (int x = 0; x < pad; ++x) std::memcpy(o + size_t(x) * 4, row, 4);
    std::memcpy(o + size_t(pad) * 4, row, size_t(w) * 4);
    for (int x = 0; x < pad; ++x) std::memcpy(o + size_t(pad + w + x) * 4, row + size_t(w - 1) * 4, 4);
  }
  return out;
}

}  // namespace

TextureAtlas::TextureAtlas(int page_px, TextureFilter filter) : _state(std::make_shared<State>()) {
  _state->page_px = std::max(16, page_px);
  _state->filter = filter;
}

TextureAtlas::~TextureAtlas() = default;

int TextureAtlas::page_px() const { return _state->page_px; }
TextureFilter TextureAtlas::filter() const { return _state->filter; }
size_t TextureAtlas::picture_count() const { return _state->pictures; }
size_t TextureAtlas::page_slots() const { return _state->pages.size(); }

size_t TextureAtlas::page_count() const {
  return size_t(
      std::count_if(_state->pages.begin(), _state->pages.end(), [](const auto& p) { return p.has_value(); }));
}

std::shared_ptr<Texture> TextureAtlas::page_texture(size_t i) const {
  if (i >= _state->pages.size() || !_state->pages[i]) return nullptr;
  return _state->pages[i]->texture;
}

AtlasRegion TextureAtlas::add(const Image& picture) {
  if (picture.empty()) return {};
  State& st = *_state;
  const int pad = PADDING_PX;
  const int w = picture.width() + 2 * pad, h = picture.height() + 2 * pad;
  if (w > st.page_px || h > st.page_px) {
    // This region gets no hold and is not counted; its texture lives through the region's own
    // pointer.
    auto own = Texture::from_image(picture, st.filter);
    return {own, {{}, own->size()}};
  }
  // First page with room, else a new page in the first free slot.
  size_t page = st.pages.size();
  std::optional<ShelfPacker::Slot> slot;
  for (size_t i = 0; i < st.pages.size() && !slot; ++i) {
    if (!st.pages[i]) continue;
    slot = st.pages[i]->packer.insert(w, h);
    if (slot) page = i;
  }
  if (!slot) {
    // Emptied entries are reused first: with pages 0 and 2 open and 1 freed, the new page takes
    // index 1, and holds on 0 and 2 stay right.
    page = 0;
    while (page < st.pages.size() && st.pages[page]) ++page;
    if (page == st.pages.size()) st.pages.emplace_back();
    Image blank(st.page_px, st.page_px);
    blank.mark_premultiplied();
    st.pages[page].emplace(
        Page{Texture::from_image(std::move(blank), st.filter), ShelfPacker(st.page_px, st.page_px)});
    slot = st.pages[page]->packer.insert(w, h);
  }
  Page& p = *st.pages[page];
  if (picture.premultiplied()) {
    p.texture->write(slot->rect.x, slot->rect.y, padded(picture, pad));
  } else {
    Image copy = picture;
    copy.premultiply_alpha();
    p.texture->write(slot->rect.x, slot->rect.y, padded(copy, pad));
  }
  ++st.pictures;
  // The hold gives the place back when the last copy of the region goes.
  std::weak_ptr<State> weak = _state;
  ShelfPacker::Slot kept = *slot;
  // A shared_ptr runs its deleter even for a null pointer, so this one only counts the copies of
  // the region.
  std::shared_ptr<const void> hold(nullptr, [weak, page, kept](const void*) {
    if (auto state = weak.lock()) release(*state, page, kept);
  });
  // The ring is left out: a slot at (0, 0) gives a region starting at (1, 1).
  Rect2 region{float(slot->rect.x + pad), float(slot->rect.y + pad), float(picture.width()),
               float(picture.height())};
  return {p.texture, region, std::move(hold)};
}

void TextureAtlas::release(State& state, size_t page, const ShelfPacker::Slot& slot) {
  if (page >= state.pages.size() || !state.pages[page]) return;
  Page& p = *state.pages[page];
  p.packer.release(slot);
  if (state.pictures > 0) --state.pictures;
  if (p.packer.live() == 0) state.pages[page].reset();
}

}  // namespace engine
