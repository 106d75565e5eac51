#pragma once
// EventsWidget is the small "ACTIVE EVENTS" panel at the bottom left of the HUD: the server-wide
// events running now (experience and gold boosts, double drops, custom events), each with a live
// countdown to its end. It asks GET "/api/events/active" when a game starts, every 60 s and on
// `reopen`; the player may close it, and it stays closed until `reopen` whatever later fetches
// bring. A failed fetch, or a reply that is no record, leaves the rows as they were.
//
// Lifetime: the HUD's child for the whole run; the HUD docks, scales and lifts it. Each fetch
// waits for its reply without blocking frames and is dropped when the widget is gone. Main thread.
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/ui/panel_container.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class BoxContainer;
class Button;
class Label;
}  // namespace engine

namespace nadrel {

class EventsWidget : public engine::PanelContainer {
 public:
  static constexpr double FETCH_EVERY_S = 60.0;
  static constexpr float MIN_WIDTH_PX = 240.0f;

  EventsWidget();

  // The icon of an event type ("⚡" for a type it does not know).
  static std::string_view icon(std::string_view event_type);
  // The end of an "YYYY-MM-DDTHH:MM:SS..." UTC time in Unix milliseconds (only the first 19
  // characters count); -1 when it does not parse.
  static std::int64_t parse_end_ms(std::string_view end_time);
  // The countdown of an end against `now_ms` (Unix milliseconds): "1h 30m remaining",
  // "2m 5s remaining", "40s remaining" or "Ending…"; "" for an end that does not parse.
  static std::string time_left(std::string_view end_time, std::int64_t now_ms);
  // The same against the wall clock of the widget's tree.
  std::string time_left(std::string_view end_time) const;

  void reopen();
  void fetch();
  void close_pressed();

  engine::Json events = engine::Json::array();
  bool user_closed = false;

  engine::Button* close_button = nullptr;
  engine::BoxContainer* rows = nullptr;

 protected:
  void _enter_tree() override;
  void _process(double delta_s) override;

 private:
  struct Countdown {
    engine::Label* label = nullptr;
    std::string end_time;
  };
  engine::Task<void> _fetch();
  void _rebuild();
  void _tick_countdowns();
  std::int64_t _now_ms() const;

  std::vector<Countdown> _countdowns;
  double _since_fetch_s = 0;
  bool _hooked = false;
};

}  // namespace nadrel
