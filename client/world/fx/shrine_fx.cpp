#include "client/world/fx/shrine_fx.h"

#include "client/world/stand_in_log.h"

#include <algorithm>

namespace nadrel {

const std::vector<std::string> ShrineFx::SHARD_COLS{"#9be86a", "#f5c86a", "#9fdcff", "#5fe8d4",
                                                    "#ff7a3a", "#b98cff", "#fff6e0"};

ShrineFx::ShrineFx() : engine::CanvasItem("ShrineFx") {}

bool ShrineFx::setup(WorldScreen* world, MapView* map, const engine::Json& entry) {
  (void)world, (void)map;
  for (const auto& door : engine::jarr(entry, "doors")) {
    if (engine::jstr(door, "k") != "shrine") continue;
    set_position({float(engine::jnum(door, "x") + engine::jnum(door, "w") / 2.0),
                  float(engine::jnum(door, "y") + 5.0)});
    set_story(engine::jobj(entry, "story"));
    StandInLog::record("ShrineFx.setup");
    return true;
  }
  return false;
}

void ShrineFx::set_story(const engine::Json& story) {
  restored.clear();
  for (const auto& r : engine::jarr(story, "restored")) {
    if (r.is_number()) restored.push_back(int(r.get<double>()));
  }
  carrying = !engine::jarr(story, "carrying").empty();
  whole = engine::jbool(story, "whole");
}

void ShrineFx::ceremony(int region) {
  if (std::find(restored.begin(), restored.end(), region) == restored.end()) restored.push_back(region);
  StandInLog::record("ShrineFx.ceremony " + std::to_string(region));
}

void ShrineFx::whole_ceremony() {
  whole = true;
  StandInLog::record("ShrineFx.whole_ceremony");
}

void ShrineFx::beam(const std::string& col) { StandInLog::record("ShrineFx.beam " + col); }

}  // namespace nadrel
