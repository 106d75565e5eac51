// The administrators' panel: the Changes and Items tabs.
#include "client/ui/windows/admin_window.h"

namespace nadrel {

engine::Task<void> AdminWindow::_tab_changes() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_items() {
  _not_built();
  co_return;
}

}  // namespace nadrel
