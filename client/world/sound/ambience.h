#pragma once
// Ambience will play the ambient soundscape of a map (brooks, birds, wind, the fountain) from
// the map's profile in the world tables. For now it is a silent placeholder: starting and
// stopping are recorded.
//
// Lifetime: one for the world screen's life, its direct child. Main thread only.
#include "engine/core/node.h"

#include <string>

namespace nadrel {

class MapView;
class WorldScreen;

class Ambience : public engine::Node {
 public:
  Ambience();

  void start(WorldScreen* world, const std::string& map_id, MapView* map);
  void stop();
  void tick(double delta_s, bool muffled, double night);
  bool running() const { return _running; }

 private:
  bool _running = false;
};

}  // namespace nadrel
