#include "client/ui/menu_screen.h"

namespace nadrel {

MenuScreen::MenuScreen() : engine::Control("MenuScreen") {}

void MenuScreen::reset() { ++_resets; }

}  // namespace nadrel
