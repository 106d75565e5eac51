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

void PlotLayer::toggle_build() { StandInLog::record("PlotLayer.toggle_build"); }

}  // namespace nadrel
