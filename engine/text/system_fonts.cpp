#include "engine/text/system_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig 2.14 loses a few bytes while it parses its configuration files, once per process,
// out of our reach; so does the D-Bus library that SDL's X11 video driver opens (one buffer it
// never frees at exit). Silence those reports in sanitizer builds so real leaks still fail tests.
// This object file is linked exactly when fontconfig is used (the one definition of the hook).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

namespace engine {

namespace {

FcConfig* config() {
  static FcConfig* cfg = FcInitLoadConfigAndFonts();
  return cfg;
}

bool same_family(const std::string& a, const char* b) {
  std::string bb = b;
  if (a.size() != bb.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(bb[i])))
      return false;
  }
  return true;
}

std::optional<SystemFont> lookup(const std::string& family) {
  FcConfig* cfg = config();
  if (!cfg || family.empty()) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(cfg, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(cfg, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return std::nullopt;
  std::optional<SystemFont> found;
  // A face may have several family names (say "DejaVu Sans" and "DejaVu Sans Condensed").
  bool family_ok = false;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (same_family(family, reinterpret_cast<const char*>(name))) family_ok = true;
  }
  FcChar8* file = nullptr;
  int index = 0;
  if (family_ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    found = SystemFont{reinterpret_cast<const char*>(file), index, family};
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace

void SystemFonts::load_config() { config(); }

std::optional<SystemFont> SystemFonts::find(const std::vector<std::string>& families) {
  for (const std::string& f : families) {
    if (auto hit = lookup(f)) return hit;
  }
  return std::nullopt;
}

std::vector<SystemFont> SystemFonts::find_each(const std::vector<std::string>& families) {
  std::vector<SystemFont> out;
  for (const std::string& f : families) {
    auto hit = lookup(f);
    if (!hit) continue;
    const bool seen = std::any_of(out.begin(), out.end(), [&](const SystemFont& s) {
      return s.path == hit->path && s.face_index == hit->face_index;
    });
    if (!seen) out.push_back(*hit);
  }
  return out;
}

}  // namespace engine
