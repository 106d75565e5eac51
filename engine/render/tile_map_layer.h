#pragma once
// A layer of cells drawn from one tile sheet: every cell shows one sheet tile (or nothing), and
// the layer draws with its own material (set_material), which its chunks share. Cells are kept in
// chunks of CHUNK_CELLS x CHUNK_CELLS; each chunk is a child item with its own draw list, recorded
// again only when one of its cells changes, and a chunk outside the view is hidden, so it records
// and draws nothing.
//
// The view: set_view_rect() gives it in the layer's coordinates; without one, the layer follows the
// view the canvas renderer hands it every frame it is drawn. Each chunk also states its box
// beforehand, so the renderer leaves out a chunk off screen without recording it.
//
// Owned by its parent like every node; main thread only.

#include "engine/render/canvas_item.h"
#include "engine/render/texture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class TileMapLayer;

// One chunk of a tile-map layer; made and owned by the layer.
class TileMapChunk : public CanvasItem {
 public:
  TileMapChunk(TileMapLayer* layer, int cx, int cy);
  int chunk_x() const { return _cx; }
  int chunk_y() const { return _cy; }
  // The chunk's rectangle in the layer's coordinates.
  Rect2 bounds() const { return _bounds; }
  // How often its draw list was recorded.
  uint64_t recordings() const { return _recordings; }

 protected:
  void _draw(DrawList& list) override;

 private:
  TileMapLayer* _layer;
  int _cx, _cy;
  Rect2 _bounds;
  uint64_t _recordings = 0;
};

class TileMapLayer : public CanvasItem {
 public:
  static constexpr int CHUNK_CELLS = 16;

  struct Cell {
    int16_t column = -1;  // sheet column and row; -1: empty
    int16_t row = -1;
    bool empty() const { return column < 0; }
    bool operator==(const Cell&) const = default;
  };

  explicit TileMapLayer(std::string name = {});
  ~TileMapLayer() override;

  // The sheet: tiles of tile_size pixels, the first `margin` pixels in from the top-left edge,
  // `spacing` pixels apart. Redraws every chunk.
  void set_sheet(std::shared_ptr<Texture> texture, Vec2 tile_size, int margin = 0, int spacing = 0);
  const std::shared_ptr<Texture>& sheet() const { return _sheet; }
  Vec2 tile_size() const { return _tile; }
  // The sheet pixels of the tile at (column, row); a tile outside the sheet draws nothing.
  Rect2 tile_rect(int column, int row) const;

  // Size in cells; every cell empty.
  void set_size(int width, int height);
  int width() const { return _width; }
  int height() const { return _height; }
  // Cells outside the layer are ignored; setting a cell to its value changes nothing.
  void set_cell(int x, int y, int column, int row);
  void clear_cell(int x, int y);
  Cell cell(int x, int y) const;
  // Fills cells from a row-by-row list of sheet tiles (a shorter list fills what it has).
  void set_cells(const std::vector<Cell>& cells);

  // The view in the layer's coordinates; nothing: the renderer's, as said above.
  void set_view_rect(std::optional<Rect2> rect);
  const std::optional<Rect2>& view_rect() const { return _view; }
  // Shows the chunks that meet the view and hides the others, now (every chunk before any view).
  void update_culling();

  int chunk_columns() const { return _chunks_x; }
  int chunk_rows() const { return _chunks_y; }
  TileMapChunk* chunk(int cx, int cy) const;
  int visible_chunk_count() const;

 protected:
  void _view_changed(const CanvasView& view) override;

 private:
  friend class TileMapChunk;
  void _mark(int x, int y);

  std::shared_ptr<Texture> _sheet;
  Vec2 _tile{32, 32};
  int _margin = 0;
  int _spacing = 0;
  int _width = 0, _height = 0;
  std::vector<Cell> _cells;
  int _chunks_x = 0, _chunks_y = 0;
  std::vector<TileMapChunk*> _chunks;
  std::optional<Rect2> _view;
  std::optional<Rect2> _seen;  // the renderer's last view, in the layer's coordinates
};

}  // namespace engine
