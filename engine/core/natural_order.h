#pragma once
// Orders names the way a reader does: runs of digits compare by their value, so "npc2" comes
// before "npc10". Everything else compares byte by byte; equal values with different spellings
// ("npc02", "npc2") fall back to the plain order so that distinct names never tie.
#include <cstddef>
#include <string_view>

namespace engine {

inline int natural_compare(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      // Leading zeros carry no value.
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      const std::size_t il = ie - is, jl = je - js;
      if (il != jl) return il < jl ? -1 : 1;
      if (const int c = a.substr(is, il).compare(b.substr(js, jl)); c != 0) return c < 0 ? -1 : 1;
      i = ie, j = je;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i, ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// For ordered containers keyed by names: std::map<std::string, T, NaturalLess>.
struct NaturalLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return natural_compare(a, b) < 0; }
};

}  // namespace engine
