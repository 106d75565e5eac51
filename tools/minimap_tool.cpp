// Writes the packaged minimap pictures from the development server's map documents:
//
//   minimap_tool <world folder> <out folder> <map id>...
//
// reads <world folder>/maps/<id>.json and the tile sheet it names (in <world folder>/tiles) and
// writes, for every map id given, <out>/<id>.webp (lossless, 3 pixels a tile: each tile of every
// visible tile layer shrunk from the sheet and laid over the ones below, wall tiles darkened) and
// one <out>/index.json naming the pictures with their torch points (the feet of the "torch"
// props, in picture pixels). The out folder is emptied first, so the output is the same on
// every run.
#include "client/world/map/map_view.h"

#include "engine/render/image.h"

#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using engine::Color;
using engine::Image;
using engine::Json;

namespace {

constexpr int PX = 3;
constexpr int TILE = 32;
constexpr uint32_t GID_MASK = 0x1fffffffu;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Sheet {
  Image img;
  int firstgid = 1, columns = 1, margin = 0, spacing = 0;
  std::map<uint32_t, Image> small;

  // The tile shrunk to PX × PX (transparent when the sheet has no such tile).
  const Image& tile(uint32_t gid) {
    auto it = small.find(gid);
    if (it != small.end()) return it->second;
    Image out(PX, PX);
    const long long i = (long long)gid - firstgid;
    if (i >= 0 && columns > 0) {
      const int cx = int(i % columns), cy = int(i / columns);
      const int x = margin + cx * (TILE + spacing), y = margin + cy * (TILE + spacing);
      if (x + TILE <= img.width() && y + TILE <= img.height())
        out = img.cropped({x, y, TILE, TILE}).resized(PX, PX, engine::Interpolation::bilinear);
    }
    return small.emplace(gid, std::move(out)).first->second;
  }
};

bool write_webp(const Image& img, const fs::path& path) {
  uint8_t* out = nullptr;
  const size_t n = WebPEncodeLosslessRGBA(img.pixels().data(), img.width(), img.height(), img.width() * 4, &out);
  if (n == 0 || !out) return false;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out), std::streamsize(n));
  WebPFree(out);
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: minimap_tool <world folder> <out folder> <map id>...\n");
    return 2;
  }
  const fs::path world = argv[1];
  const fs::path out = argv[2];
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  Json index = Json::object();
  for (int a = 3; a < argc; ++a) {
    const std::string id = argv[a];
    const Json j = Json::parse(read_text(world / "maps" / (id + ".json")), nullptr, false);
    const auto doc = nadrel::MapDocument::parse(j);
    if (!doc) {
      std::fprintf(stderr, "minimap_tool: %s is no map document\n", id.c_str());
      return 1;
    }
    Sheet sheet;
    if (j.contains("tilesets") && j["tilesets"].is_array() && !j["tilesets"].empty() && j["tilesets"][0].is_object()) {
      const Json& ts = j["tilesets"][0];
      if (auto img = Image::load_file((world / "tiles" / ts.value("image", "")).string())) {
        sheet.img = std::move(*img);
        sheet.firstgid = ts.value("firstgid", 1);
        sheet.columns = ts.value("columns", 1);
        sheet.margin = ts.value("margin", 0);
        sheet.spacing = ts.value("spacing", 0);
      }
    }
    if (sheet.img.empty()) {
      std::fprintf(stderr, "minimap_tool: no tile sheet for %s\n", id.c_str());
      return 1;
    }
    const int w = doc->width, h = doc->height;
    Image pic(w * PX, h * PX, Color::hex("#3d5a32"));
    for (const nadrel::MapLayer& layer : doc->layers) {
      if (layer.type != "tilelayer" || !layer.visible) continue;
      const std::size_t n = std::min(doc->cells(), layer.data.size());
      for (std::size_t i = 0; i < n; ++i) {
        const uint32_t gid = layer.data[i] & GID_MASK;
        if (gid == 0) continue;
        const Image& t = sheet.tile(gid);
        pic.blend_rect(t, {0, 0, PX, PX}, int(i % std::size_t(w)) * PX, int(i / std::size_t(w)) * PX);
      }
    }
    // Walls (houses, trees, cliffs) a little darker, so paths read at a glance.
    const Json& grid = doc->property("collision");
    if (grid.is_string()) {
      const std::string g = grid.get<std::string>();
      for (std::size_t i = 0; i < std::min(g.size(), doc->cells()); ++i) {
        if (g[i] != '1') continue;
        const int x0 = int(i % std::size_t(w)) * PX, y0 = int(i / std::size_t(w)) * PX;
        for (int y = y0; y < y0 + PX; ++y)
          for (int x = x0; x < x0 + PX; ++x) {
            Color c = pic.get_pixel(x, y);
            pic.set_pixel(x, y, Color{c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, 1});
          }
      }
    }
    for (int y = 0; y < pic.height(); ++y)
      for (int x = 0; x < pic.width(); ++x) {
        Color c = pic.get_pixel(x, y);
        c.a = 1;
        pic.set_pixel(x, y, c);
      }
    Json torches = Json::array();
    for (const nadrel::MapLayer& layer : doc->layers)
      for (const nadrel::MapObject& o : layer.objects)
        if (o.name == "torch") {
          const double fx = (o.x + o.width.value_or(0) / 2.0) / TILE * PX, fy = (o.y + o.height.value_or(0)) / TILE * PX;
          torches.push_back(Json::array({std::round(fx * 10) / 10, std::round(fy * 10) / 10}));
        }
    const std::string file = id + ".webp";
    if (!write_webp(pic, out / file)) {
      std::fprintf(stderr, "minimap_tool: could not write %s\n", (out / file).string().c_str());
      return 1;
    }
    index[id] = Json{{"file", file}, {"torches", torches}};
  }
  std::ofstream(out / "index.json", std::ios::binary) << index.dump(1) << "\n";
  std::printf("minimap_tool: %d pictures in %s\n", argc - 3, out.string().c_str());
  return 0;
}
