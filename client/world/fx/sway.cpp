#include "client/world/fx/sway.h"

#include "engine/render/canvas_item.h"

namespace nadrel {

const std::map<std::string, float, std::less<>> Sway::SWAY = {};
float Sway::amp_of(std::string_view) { return 0; }
void Sway::ensure_globals() { _globals = true; }
void Sway::apply(engine::CanvasItem*, float, float, float, float, float, std::optional<float>, float, bool) {}

}  // namespace nadrel
