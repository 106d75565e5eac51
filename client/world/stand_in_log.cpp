/*
 * Keeps one process-wide list of text lines that record appends to and the other functions read,
 * search or empty.
 */
#include "client/world/stand_in_log.h"

#include <algorithm>

namespace nadrel {

namespace {
std::vector<std::string>& store() {
  static std::vector<std::string> lines;
  return lines;
}
}  // namespace

void StandInLog::record(std::string line) {
  auto& lines = store();
  // A full log loses its oldest 2048 lines at once, leaving 2049 after the append, so the costly
  // shift at the front happens rarely.
  if (lines.size() >= MAX_LINES) lines.erase(lines.begin(), lines.begin() + MAX_LINES / 2);
  lines.push_back(std::move(line));
}

const std::vector<std::string>& StandInLog::lines() { return store(); }

void StandInLog::clear() { store().clear(); }

std::vector<std::string> StandInLog::with_prefix(std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& l : store()) {
    if (std::string_view(l).substr(0, prefix.size()) == prefix) out.push_back(l);
  }
  return out;
}

std::size_t StandInLog::count(std::string_view line) {
  return std::size_t(std::count(store().begin(), store().end(), line));
}

}  // namespace nadrel
