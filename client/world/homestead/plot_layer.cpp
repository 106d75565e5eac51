#include "client/world/homestead/plot_layer.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

PlotLayer::PlotLayer() : engine::CanvasItem("PlotLayer") {}

void PlotLayer::setup(WorldScreen* world, MapView* map, const engine::Json& plot) {
  (void)world, (void)map, (void)plot;
  StandInLog::record("PlotLayer.setup");
}

void PlotLayer::apply(const engine::Json& msg) {
  (void)msg;
  StandInLog::record("PlotLayer.apply");
}

void PlotLayer::toggle_build() { toggle_build(!building); }

void PlotLayer::toggle_build(bool on) {
  building = on;
  StandInLog::record(std::string("PlotLayer.toggle_build ") + (on ? "on" : "off"));
}

bool PlotLayer::build_click(const engine::InputEvent& e) {
  if (!building || e.type != engine::InputEventType::mouse_button) return false;
  StandInLog::record("PlotLayer.build_click");
  return true;
}

void PlotLayer::flip_carry() { StandInLog::record("PlotLayer.flip_carry"); }

void PlotLayer::discard_hovered() { StandInLog::record("PlotLayer.discard_hovered"); }

}  // namespace nadrel
