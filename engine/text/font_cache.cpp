/*
 * Keeps loaded faces by path and index, and fallback chains by list of family names. packaged and
 * system_fallbacks both go through load, so a file reached by either route under the same path
 * shares one face.
 */
#include "engine/text/font_cache.h"

#include "engine/text/font_face.h"
#include "engine/text/font_files.h"
#include "engine/text/system_fonts.h"

namespace engine {

FontCache& FontCache::shared() {
  static FontCache cache;
  return cache;
}

FontResult FontCache::load(const std::filesystem::path& path, int face_index) {
  // The path is tidied as text only: "a/../b.ttf" and "b.ttf" share a key, while a symlink to the
  // same file gets its own entry.
  auto key = std::make_pair(path.lexically_normal().string(), face_index);
  auto it = _faces.find(key);
  if (it != _faces.end()) return {Font(it->second), {}};
  FontResult r = Font::from_file(path, face_index);
  if (r.ok()) _faces.emplace(key, r.font.shared_face());
  return r;
}

FontResult FontCache::packaged(std::string_view file_name) {
  auto path = FontFiles::resolve(file_name);
  if (path.empty()) return {Font(), std::string(file_name) + ": not next to the executable nor installed"};
  return load(path);
}

std::vector<Font> FontCache::system_fallbacks(const std::vector<std::string>& families) {
  auto it = _chains.find(families);
  if (it != _chains.end()) return it->second;
  std::vector<Font> out;
  for (const SystemFont& sf : SystemFonts::find_each(families)) {
    FontResult r = load(sf.path, sf.face_index);
    // A family whose file fails to load is skipped, and the others keep their order.
    if (r.ok()) out.push_back(r.font);
  }
  // Only a chain that found something is kept: a system without those fonts is asked again.
  if (!out.empty()) _chains.emplace(families, out);
  return out;
}

}  // namespace engine
