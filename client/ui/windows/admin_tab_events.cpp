// The administrators' panel: the Chest and Schedule tabs.
#include "client/ui/windows/admin_window.h"

namespace nadrel {

engine::Task<void> AdminWindow::_tab_chest() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_schedule() {
  _not_built();
  co_return;
}

}  // namespace nadrel
