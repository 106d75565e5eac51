#pragma once
// EventsWidget lists the server's active events. For now it is an empty, hidden place at the
// bottom left that the HUD keeps clear of the chat dock; the list comes with its own work.
//
// Lifetime: the HUD's child for the whole run.
#include "engine/ui/control.h"

namespace nadrel {

class EventsWidget : public engine::Control {
 public:
  EventsWidget();
  void reopen();
};

}  // namespace nadrel
