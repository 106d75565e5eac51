#include "client/world/world_screen.h"

namespace nadrel {

WorldScreen::WorldScreen() : engine::Control("WorldScreen") {}

}  // namespace nadrel
