/*
 * Takes a prop's atlas region from the map of the current world screen once, when make builds the
 * picture, and later draws that stored region scaled to its box without asking the map again.
 */
#include "client/ui/windows/prop_picture.h"

#include "client/ui/ui.h"
#include "client/world/map/map_view.h"
#include "client/world/world_screen.h"

#include "engine/render/draw_list.h"

#include <algorithm>
#include <utility>

namespace nadrel {

PropPicture::PropPicture(engine::AtlasRegion region, engine::Vec2 size) : _region(std::move(region)) {
  set_name("prop_picture");
  set_mouse_filter(engine::MouseFilter::ignore);
  set_custom_minimum_size(size);
}

engine::AtlasRegion PropPicture::of(std::string_view prop) {
  UI* ui = UI::inst();
  auto* world = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  if (!world || !world->map || prop.empty()) return {};
  return world->map->frame(prop);
}

std::unique_ptr<PropPicture> PropPicture::make(std::string_view prop, engine::Vec2 size) {
  UI* ui = UI::inst();
  auto* world = ui ? dynamic_cast<WorldScreen*>(ui->world.get()) : nullptr;
  if (!world || !world->map) return nullptr;
  return std::make_unique<PropPicture>(of(prop), size);
}

void PropPicture::_draw(engine::DrawList& list) {
  if (!_region.valid()) return;
  const engine::Vec2 s = get_size();
  const engine::Vec2 t = _region.size();
  if (t.x <= 0 || t.y <= 0) return;
  // The smaller ratio keeps the whole picture inside the box: a 32x64 region in a 48x48 box gets k
  // = min(1.5, 0.75) = 0.75, is drawn 24x48 and starts 12 from the left.
  const float k = std::min(s.x / t.x, s.y / t.y);
  const engine::Vec2 d = t * k;
  list.add_region(_region, {(s - d) * 0.5f, d});
}

}  // namespace nadrel
