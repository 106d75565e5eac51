#pragma once
// Fonts of the operating system, found through fontconfig by family name. fontconfig answers
// every question with its best substitute, so a match only counts when its family is one of the
// names asked for: a missing "Segoe UI Symbol" must not quietly become some unrelated sans. Static
// calls; fontconfig's configuration is loaded once and kept for the process. One thread at a time
// (start-up looks up the look's fonts on a thread of its own), but for load_config.
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct SystemFont {
  std::string path;
  int face_index = 0;
  std::string family;  // the family asked for that matched
};

class SystemFonts {
 public:
  // The first of `families`, in order, that the system has (its regular style).
  static std::optional<SystemFont> find(const std::vector<std::string>& families);
  // Every one of `families` the system has, in the order asked, each file once.
  static std::vector<SystemFont> find_each(const std::vector<std::string>& families);
  // Loads fontconfig's configuration and font list now, on any thread (once for the process): a
  // program starting up does it while it waits for its window, rather than at its first lookup.
  static void load_config();
};

}  // namespace engine
