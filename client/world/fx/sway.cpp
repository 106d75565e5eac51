#include "client/world/fx/sway.h"

#include "client/world/map/relief.h"
#include "engine/render/canvas_item.h"
#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

namespace nadrel {

const std::map<std::string, float, std::less<>> Sway::SWAY = {
    {"pine_huge", 4.5f},   {"pine_a", 3.2f},       {"pine_b", 3.4f},        {"pine_c", 3.0f},
    {"pine_d", 2.8f},      {"pine_small", 2.0f},   {"pine_snow_a", 3.0f},   {"pine_snow_b", 3.0f},
    {"cherry_a", 3.2f},    {"cherry_b", 3.0f},     {"tree_round", 2.4f},    {"tree_slim_a", 1.8f},
    {"tree_slim_b", 2.2f}, {"dead_tree", 1.1f},    {"bush_a", 1.2f},        {"bush_b", 1.2f},
    {"bush_c", 1.2f},      {"bush_d", 1.2f},       {"ferns", 1.6f},         {"flowers_a", 1.4f},
    {"flowers_b", 1.4f},   {"grass_tuft", 1.7f},   {"hay", 0.5f},           {"palm_a", 3.6f},
    {"palm_b", 3.4f},      {"palm_c", 3.8f},       {"palm_d", 4.2f},        {"desert_tree", 2.4f},
    {"dead_tree_desert", 1.1f}, {"agave", 0.9f},   {"dry_bush", 1.2f},      {"cattail_a", 1.8f},
    {"cattail_b", 1.8f},   {"reeds_a", 1.7f},      {"reeds_b", 1.7f},       {"tree_swamp", 1.4f},
    {"pine_swamp", 2.8f},  {"mangrove", 1.6f},     {"tree_charred", 0.6f},  {"pine_charred", 1.0f},
    {"tree_blight", 0.7f}, {"tree_blight_b", 0.8f},
};

float Sway::amp_of(std::string_view prop) {
  auto it = SWAY.find(prop);
  return it == SWAY.end() ? 0.0f : it->second;
}

void Sway::ensure_globals() {
  auto& g = engine::ShaderGlobals::instance();
  if (!g.has("g_time")) g.set("g_time", 0.0f);
  if (!g.has("g_wind")) g.set("g_wind", 0.6f);
  if (!g.has("g_view")) g.set("g_view", engine::Vec2{0.0f, 0.0f});
  if (!g.has("g_lean_h")) g.set("g_lean_h", LEAN_H);
  _globals = true;
}

void Sway::apply(engine::CanvasItem* item, float top_y, float bottom_y, float elev, float amp, float width,
                 std::optional<float> anchor_dx, float elev_bottom, bool relief) {
  (void)top_y, (void)bottom_y, (void)elev, (void)amp, (void)width, (void)anchor_dx, (void)elev_bottom;
  ensure_globals();
  Relief::ensure_globals();
  if (!item) return;
  // Until wind and lean arrive every item stands still: atlas pictures get the relief sprite
  // material, anything else one plain shared material that its children can inherit.
  static std::shared_ptr<engine::Material> plain = engine::Material::create(nullptr);
  item->set_material(relief ? Relief::sprite_material() : plain);
}

}  // namespace nadrel
