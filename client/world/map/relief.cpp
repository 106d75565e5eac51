#include "client/world/map/relief.h"

#include "client/world/map/map_view.h"
#include "engine/render/canvas_item.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

namespace nadrel {

const std::map<std::string, float, std::less<>> Relief::KIND_H = {};
float Relief::kind_height(std::string_view) { return 0.5f; }
void Relief::ensure_globals() { _globals = true; }
void Relief::set_props_normals(std::shared_ptr<engine::Texture>) {}
const std::shared_ptr<engine::Texture>& Relief::flat_normals() {
  static std::shared_ptr<engine::Texture> t;
  return t;
}
bool Relief::on() { return true; }
engine::Vec3 Relief::sun_dir(float) { return {0, 0.447f, 0.894f}; }
void Relief::tick(float, float, bool, bool) {}
float Relief::sun_term(engine::Vec3, engine::Vec3) { return 0; }
std::unique_ptr<engine::CanvasItem> Relief::terrain_quad(MapView&) { return nullptr; }
std::vector<uint8_t> Relief::height_bytes(const std::vector<std::string>&) { return {}; }
std::shared_ptr<engine::Material> Relief::tile_material(const std::shared_ptr<engine::Texture>&) { return nullptr; }
std::shared_ptr<engine::Material> Relief::sprite_material() { return nullptr; }
const std::shared_ptr<engine::Shader>& Relief::tile_shader() {
  static std::shared_ptr<engine::Shader> s;
  return s;
}
const std::shared_ptr<engine::Shader>& Relief::sprite_shader() { return tile_shader(); }
const std::shared_ptr<engine::Shader>& Relief::terrain_shader() { return tile_shader(); }

}  // namespace nadrel
