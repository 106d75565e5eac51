#pragma once
// PropPicture: a prop's picture from the current map's prop atlas, shown in a box of a fixed size,
// keeping its aspect, centred, without smoothing. The trade windows show their wares and stations
// with it. When no world screen with a map shows, or the map does not know the prop, the box stays
// empty.
//
// Lifetime: an ordinary control; it holds the atlas region it draws (the region keeps its page).
// Main thread only.
#include "engine/render/texture.h"
#include "engine/ui/control.h"

#include <memory>
#include <string_view>

namespace nadrel {

class PropPicture : public engine::Control {
 public:
  PropPicture(engine::AtlasRegion region, engine::Vec2 size);

  // The prop's region from the map the world screen shows now; invalid without one.
  static engine::AtlasRegion of(std::string_view prop);
  // A picture of `size` for the prop, or null when there is no map to take it from.
  static std::unique_ptr<PropPicture> make(std::string_view prop, engine::Vec2 size);

  const engine::AtlasRegion& region() const { return _region; }

 protected:
  void _draw(engine::DrawList& list) override;

 private:
  engine::AtlasRegion _region;
};

}  // namespace nadrel
