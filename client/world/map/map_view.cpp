#include "client/world/map/map_view.h"

#include "engine/render/image.h"
#include "engine/render/sprite.h"
#include "engine/render/tile_map_layer.h"
#include "engine/ui/control.h"

namespace nadrel {

const std::map<std::string, std::string, std::less<>> MapView::KIND = {};
const std::map<std::string, uint32_t, std::less<>> MapView::FILL = {};

const engine::Json& MapObject::property(std::string_view) const {
  static const engine::Json null_value;
  return null_value;
}
bool MapObject::deco() const { return false; }
MapObject MapObject::from_json(const engine::Json&) { return {}; }

std::optional<MapDocument> MapDocument::parse(const engine::Json&) { return std::nullopt; }
const engine::Json& MapDocument::property(std::string_view) const {
  static const engine::Json null_value;
  return null_value;
}

float PropMeta::ground_line() const { return h; }
PropMeta PropMeta::from_json(const engine::Json&) { return {}; }

std::string MapMeta::id_text() const { return {}; }
MapMeta MapMeta::from_json(const engine::Json&) { return {}; }

SignNode::SignNode() : engine::CanvasItem("sign") {}

MapView::MapView() : engine::CanvasItem("map") {}
MapView::~MapView() = default;

engine::Future<bool> MapView::build(engine::Json) {
  engine::Promise<bool> p;
  p.set_value(false);
  _built = true;
  return p.get_future();
}

const std::vector<std::string>& MapView::terrain_grid() {
  if (!_grid) _grid.emplace();
  return *_grid;
}
std::shared_ptr<engine::Texture> MapView::kind_mask(std::string_view) { return nullptr; }
std::vector<uint8_t> MapView::kind_mask_bytes(std::string_view) { return {}; }
std::vector<MapLight> MapView::bonfires() const { return {}; }
std::vector<MapLight> MapView::beacons() const { return {}; }
engine::AtlasRegion MapView::frame(std::string_view) { return {}; }
engine::Sprite* MapView::add_sprite(std::string_view, float, float, float) { return nullptr; }
std::unique_ptr<engine::Sprite> MapView::_glow(engine::Color, float) { return std::make_unique<engine::Sprite>(); }
void MapView::set_torches(bool, float) {}
std::shared_ptr<engine::Texture> MapView::torch_off_texture() { return nullptr; }
engine::Image MapView::make_torch_off(const engine::Image& lit) { return lit; }
std::shared_ptr<engine::Texture> MapView::halo_texture() { return nullptr; }
void MapView::animate(double dt) { _t += dt; }
void MapView::_process(double dt) { animate(dt); }

}  // namespace nadrel
