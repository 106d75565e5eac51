#include "client/world/hud/events_widget.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

EventsWidget::EventsWidget() : engine::Control("EventsWidget") {
  set_mouse_filter(engine::MouseFilter::ignore);
  hide();
}

void EventsWidget::reopen() { StandInLog::record("hud.events.reopen"); }

}  // namespace nadrel
