// The administrators' panel: the 💎 Shop tab.
#include "client/ui/windows/admin_window.h"

namespace nadrel {

engine::Task<void> AdminWindow::_tab_shop() {
  _not_built();
  co_return;
}

}  // namespace nadrel
