#pragma once
// The effect layer's painting: the pixels of its generated textures, and the strokes of its
// own records (arcs, bolts, cracks, slashes, rings) and of the projectiles, drawn each frame.
// Main thread only.
#include "client/world/fx/vfx.h"
#include "engine/render/draw_list.h"
#include "engine/render/image.h"

namespace nadrel::vfx_paint {

// The white picture with alpha of one texture.
engine::Image paint(VfxTex t);
// Appends the records that drawer `which` (0 additive, 1 normal, 2 ground normal, 3 ground
// additive) draws after its particles and sprites.
void records(const Vfx& vfx, int which, engine::DrawList& list);
// One textured quad of a generated texture at `at`, scaled, turned by `angle` and anchored at
// `origin` (fractions of its size), tinted.
void quad(engine::DrawList& list, VfxTex t, engine::Vec2 at, engine::Vec2 scale, float angle, engine::Vec2 origin,
          engine::Color col);

}  // namespace nadrel::vfx_paint
