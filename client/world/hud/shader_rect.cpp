/*
 * Draws a control as one white quad, which gives its material's shader the pixels to colour.
 */
#include "client/world/hud/shader_rect.h"

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

#include <array>
#include <cstdint>

namespace nadrel {

const std::shared_ptr<engine::Texture>& white_px() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    std::array<std::uint8_t, 4 * 4 * 4> px;
    px.fill(255);
    return engine::Texture::from_rgba(4, 4, px, engine::Alpha::straight);
  }();
  return tex;
}

ShaderRect::ShaderRect(std::string name, std::string size) : engine::Control(std::move(name)), size_param(std::move(size)) {}

void ShaderRect::_draw(engine::DrawList& list) {
  // The size is handed over at every drawing, so a resized control needs no extra step; without a
  // material the rectangle is plain white.
  if (auto* m = material().get(); m && !size_param.empty()) m->set_param(size_param, get_size());
  list.add_texture_rect(white_px(), {{0, 0}, get_size()});
}

}  // namespace nadrel
