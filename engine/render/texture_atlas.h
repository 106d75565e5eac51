#pragma once
// A runtime atlas of small pictures (character part frames, item and skill icons, monster
// pictures): each is copied into a shared page texture, so that items showing different
// pictures still batch into one draw call. Pages are square and packed in shelves; a ring of
// padding around each picture repeats its edge pixels, so filtering never reads a neighbour.
// A picture larger than a page allows gets a texture of its own. Pictures are stored
// premultiplied, so pages of any mix blend and filter correctly.
//
// Lifetime: the region add() returns holds its place. When the last copy of every region of a
// page is gone, the page is freed (its texture lives on only in draw lists that still name it)
// and a later picture opens a new page in its slot. Regions may outlive the atlas. Main thread
// only.

#include "engine/render/image.h"
#include "engine/render/shelf_packer.h"
#include "engine/render/texture.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class TextureAtlas {
 public:
  static constexpr int DEFAULT_PAGE_PX = 2048;
  static constexpr int PADDING_PX = 1;

  explicit TextureAtlas(int page_px = DEFAULT_PAGE_PX, TextureFilter filter = TextureFilter::linear);
  ~TextureAtlas();
  TextureAtlas(const TextureAtlas&) = delete;
  TextureAtlas& operator=(const TextureAtlas&) = delete;

  // The picture's region in a page (or in a texture of its own when it is too large for one);
  // an invalid region for an empty picture.
  AtlasRegion add(const Image& picture);

  int page_px() const;
  TextureFilter filter() const;
  // Pages holding at least one picture.
  size_t page_count() const;
  // Pictures held in pages (not those with a texture of their own).
  size_t picture_count() const;
  // The texture of page slot i, or null when that slot holds no page now (tests and tools).
  std::shared_ptr<Texture> page_texture(size_t i) const;
  size_t page_slots() const;

 private:
  struct Page {
    std::shared_ptr<Texture> texture;
    ShelfPacker packer;
  };
  struct State {
    int page_px = DEFAULT_PAGE_PX;
    TextureFilter filter = TextureFilter::linear;
    std::vector<std::optional<Page>> pages;
    size_t pictures = 0;
  };
  static void release(State& state, size_t page, const ShelfPacker::Slot& slot);

  std::shared_ptr<State> _state;
};

}  // namespace engine
