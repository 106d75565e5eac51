#pragma once
// The value of a named shader parameter, as materials and the global registry hold it.

#include "engine/render/color.h"
#include "engine/render/geometry.h"
#include "engine/render/texture.h"

#include <array>
#include <memory>
#include <variant>

namespace engine {

using Vec3 = std::array<float, 3>;
using ShaderValue = std::variant<float, int, Vec2, Vec3, Color, std::shared_ptr<Texture>>;

}  // namespace engine
