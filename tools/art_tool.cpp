// Draws packaged pictures from their SVG sources, each at the drawing's own size:
//
//   art_tool <in.svg> <out.png> [<in.svg> <out.png> ...]
//
// The same source gives the same picture on every run (the rasteriser has no randomness and the
// PNG writer no time stamp), so the committed pictures can be checked against their sources.
#include "engine/render/svg_raster.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: art_tool <in.svg> <out.png> [<in.svg> <out.png> ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "art_tool: cannot read %s\n", argv[i]);
      return 1;
    }
    auto image = engine::SvgRaster::rasterize(text.str());
    if (!image || !image->save_png(argv[i + 1])) {
      std::fprintf(stderr, "art_tool: cannot draw %s into %s\n", argv[i], argv[i + 1]);
      return 1;
    }
    std::printf("%s -> %s (%dx%d)\n", argv[i], argv[i + 1], image->width(), image->height());
  }
  return 0;
}
