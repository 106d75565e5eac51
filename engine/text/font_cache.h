#pragma once
// Loads each font file once and hands out Fonts that share it: the packaged fonts by name, any
// file by path, and fallback chains of system fonts by family names. A failed load is not
// remembered, so a later call tries again. The cache holds its faces until it dies; Fonts handed
// out keep their face alive beyond that. One thread at a time: the main thread, or start-up's font
// thread before the main thread first uses it.
#include "engine/text/font.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class FontCache {
 public:
  // The process's one cache, shared by the engine's fallback theme and the client's look, so a
  // font file or a system fallback is loaded once whoever asks for it first.
  static FontCache& shared();

  FontResult load(const std::filesystem::path& path, int face_index = 0);
  // A packaged font (FontFiles names), from next to the executable or the system copy.
  FontResult packaged(std::string_view file_name);
  // One Font for each of `families` the system has, in that order: a fallback chain.
  std::vector<Font> system_fallbacks(const std::vector<std::string>& families);
  size_t face_count() const { return _faces.size(); }

 private:
  std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>> _faces;
  // Fallback chains by the families asked for: fontconfig is asked once per list.
  std::map<std::vector<std::string>, std::vector<Font>> _chains;
};

}  // namespace engine
