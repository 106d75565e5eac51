#pragma once
// StandInLog is the shared record of what the world's placeholder layers were asked to do. The
// layers of the map, the HUD, the effects and the sound that are not built yet are small nodes
// with their final interfaces; each call that matters to the world screen (a set-up, a sound, a
// cover) appends one line here, so tests can check the order in which a map is put together
// and the frame loop keeps working while the real layers are missing.
//
// Lifetime: process-wide, main thread only. The log keeps its newest MAX_LINES lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel {

class StandInLog {
 public:
  static constexpr std::size_t MAX_LINES = 4096;

  static void record(std::string line);
  static const std::vector<std::string>& lines();
  static void clear();
  // Lines that begin with the prefix, in order.
  static std::vector<std::string> with_prefix(std::string_view prefix);
  static std::size_t count(std::string_view line);
};

}  // namespace nadrel
