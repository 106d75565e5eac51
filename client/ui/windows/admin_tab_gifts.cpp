// The administrators' panel: the Gifts and ✉ Mail tabs.
#include "client/ui/windows/admin_window.h"

namespace nadrel {

engine::Task<void> AdminWindow::_tab_gifts() {
  _not_built();
  co_return;
}

engine::Task<void> AdminWindow::_tab_mail() {
  _not_built();
  co_return;
}

}  // namespace nadrel
