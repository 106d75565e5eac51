#pragma once
// Makes the packaged water data of one map: for every liquid tile layer ("Lava" and the layers
// whose names begin with "Water") the chunks of 32 x 32 tiles that hold liquid, each with a mask
// picture K times smaller than the chunk: red 255 on liquid, green the distance to the shore
// divided by 96 px (0 to 255) on liquid, blue 255 on the dry band within SHORE_PX of the water;
// alpha is always 255. The same document always gives the same bytes.
//
// Pure functions; safe from any thread. Used by tools/water_tool.
#include "client/world/map/map_view.h"
#include "engine/platform/json.h"
#include "engine/render/image.h"

#include <string>
#include <string_view>
#include <vector>

namespace nadrel::water_masks {

constexpr int K = 4;              // map pixels per mask pixel
constexpr int CHUNK_TILES = 32;   // a chunk's side in tiles
constexpr float DEPTH_PX = 96.0f; // the distance that reads as full depth
constexpr float SHORE_PX = 6.0f;  // the wet band outside the water

bool liquid_layer(std::string_view name);

struct Chunk {
  std::string file, layer;
  int x = 0, y = 0, w = 0, h = 0;  // map pixels
  engine::Image mask;
};

// The tile sheet the document's layers draw with: where a liquid tile is transparent (the shore
// corners of an edge tile) there is no liquid.
struct Sheet {
  engine::Image image;
  int firstgid = 1, columns = 1, margin = 0, spacing = 0;
};

// The chunks of every liquid layer of the document, layer by layer, row by row; file names are
// "<base>_<layer>_<column>_<row>.png". Without a sheet every liquid tile is liquid throughout.
std::vector<Chunk> chunks_of(const MapDocument& doc, const std::string& base, const Sheet* sheet = nullptr);
// The index document that lists them.
engine::Json index_of(const std::vector<Chunk>& chunks);

}  // namespace nadrel::water_masks
