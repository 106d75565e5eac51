// Writes the packaged water data from the development server's map documents:
//
//   water_tool <world folder> <out folder>
//
// reads <world folder>/maps/*.json (the folder the devserver's world script makes) and writes, for
// every map with liquid tile layers, <out>/<map>.json and its mask pictures. The out folder is
// emptied first, so the output is the same on every run.
#include "client/world/map/water_masks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: water_tool <world folder> <out folder>\n");
    return 2;
  }
  const fs::path maps = fs::path(argv[1]) / "maps";
  const fs::path out = argv[2];
  std::error_code ec;
  if (!fs::is_directory(maps, ec)) {
    std::fprintf(stderr, "water_tool: %s is no folder\n", maps.string().c_str());
    return 1;
  }
  std::vector<fs::path> docs;
  for (const auto& e : fs::directory_iterator(maps))
    if (e.path().extension() == ".json") docs.push_back(e.path());
  std::sort(docs.begin(), docs.end());
  fs::remove_all(out, ec);
  fs::create_directories(out);
  int written = 0;
  for (const fs::path& file : docs) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const engine::Json j = engine::Json::parse(text.str(), nullptr, false);
    const auto doc = nadrel::MapDocument::parse(j);
    if (!doc) {
      std::fprintf(stderr, "water_tool: %s is no map document\n", file.string().c_str());
      return 1;
    }
    const std::string base = file.stem().string();
    // The tile sheet the document names, in the world folder's tiles folder.
    std::optional<nadrel::water_masks::Sheet> sheet;
    if (j.contains("tilesets") && j["tilesets"].is_array() && !j["tilesets"].empty() && j["tilesets"][0].is_object()) {
      const engine::Json& ts = j["tilesets"][0];
      const std::string name = ts.value("image", "");
      if (auto img = engine::Image::load_file((fs::path(argv[1]) / "tiles" / name).string())) {
        sheet = nadrel::water_masks::Sheet{std::move(*img), ts.value("firstgid", 1), ts.value("columns", 1),
                                           ts.value("margin", 0), ts.value("spacing", 0)};
      } else {
        std::fprintf(stderr, "water_tool: no tile sheet %s for %s; whole tiles count\n", name.c_str(), base.c_str());
      }
    }
    const auto chunks = nadrel::water_masks::chunks_of(*doc, base, sheet ? &*sheet : nullptr);
    if (chunks.empty()) continue;
    for (const auto& c : chunks) {
      if (!c.mask.save_png((out / c.file).string())) {
        std::fprintf(stderr, "water_tool: could not write %s\n", (out / c.file).string().c_str());
        return 1;
      }
    }
    std::ofstream index(out / (base + ".json"), std::ios::binary);
    index << nadrel::water_masks::index_of(chunks).dump(1) << "\n";
    ++written;
  }
  std::ofstream(out / "stamp") << written << "\n";
  std::printf("water_tool: %d maps with liquids in %s\n", written, out.string().c_str());
  return 0;
}
