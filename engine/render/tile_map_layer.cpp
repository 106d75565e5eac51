/*
 * Draws a grid of cells through chunk items that read the layer's sheet, tile size and cells when
 * they are recorded. Changing a cell queues a redraw of its chunk alone, while a new grid size or
 * tile size replaces all the chunks, so pointers from chunk() do not outlast set_size() or such a
 * set_sheet(). Culling only switches the visibility of chunks, from the view that was set or else
 * the last one the renderer gave.
 */
#include "engine/render/tile_map_layer.h"


#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Rectangles that merely touch do not overlap: a chunk ending at x = 512 is hidden from a view
// starting there.
bool overlaps(const Rect2& a, const Rect2& b) {
  return a.position.x < b.end().x && b.position.x < a.end().x && a.position.y < b.end().y &&
         b.position.y < a.end().y;
}

}  // namespace

TileMapChunk::TileMapChunk(TileMapLayer* layer, int cx, int cy)
    : CanvasItem("chunk"), _layer(layer), _cx(cx), _cy(cy) {
  set_use_parent_material(true);
  Vec2 t = layer->tile_size();
  float n = float(TileMapLayer::CHUNK_CELLS);
  // With 32-pixel tiles, chunk (1, 0) covers x 512 to 1024. The box is fixed here, which is why
  // another tile size needs new chunks.
  _bounds = {float(cx) * n * t.x, float(cy) * n * t.y, n * t.x, n * t.y};
  set_bounds_hint(_bounds);
}

void TileMapChunk::_draw(DrawList& list) {
  ++_recordings;
  const auto& sheet = _layer->_sheet;
  if (!sheet) return;
  Vec2 t = _layer->_tile;
  int x0 = _cx * TileMapLayer::CHUNK_CELLS, y0 = _cy * TileMapLayer::CHUNK_CELLS;
  // The last chunk may be cut short: in a layer 20 cells wide, chunk column 1 draws cells 16 to
  // 19.
  int x1 = std::min(x0 + TileMapLayer::CHUNK_CELLS, _layer->_width);
  int y1 = std::min(y0 + TileMapLayer::CHUNK_CELLS, _layer->_height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const TileMapLayer::Cell& c = _layer->_cells[std::size_t(y) * std::size_t(_layer->_width) + std::size_t(x)];
      if (c.empty()) continue;
      Rect2 src = _layer->tile_rect(c.column, c.row);
      // An empty source rectangle would show the whole sheet in the cell, so a tile outside the
      // sheet is skipped.
      if (src.size.x <= 0) continue;
      list.add_texture_rect(sheet, {float(x) * t.x, float(y) * t.y, t.x, t.y}, Color::white(), src);
    }
  }
}

TileMapLayer::TileMapLayer(std::string name) : CanvasItem(std::move(name)) {
  set_view_tracking(ViewTracking::on);
}

TileMapLayer::~TileMapLayer() = default;

void TileMapLayer::set_sheet(std::shared_ptr<Texture> texture, Vec2 tile_size, int margin, int spacing) {
  // Compared before _tile is overwritten below.
  bool resize = !(tile_size == _tile);
  _sheet = std::move(texture);
  if (tile_size.x > 0 && tile_size.y > 0) _tile = tile_size;
  _margin = std::max(0, margin);
  _spacing = std::max(0, spacing);
  if (resize && _width > 0) {
    // Chunk rectangles follow the tile size: make them again.
    std::vector<Cell> cells = _cells;
    // set_size() empties every cell, so the copy taken before it is put back after.
    set_size(_width, _height);
    _cells = std::move(cells);
  }
  for (TileMapChunk* c : _chunks) c->queue_redraw();
}

Rect2 TileMapLayer::tile_rect(int column, int row) const {
  if (!_sheet || column < 0 || row < 0) return {};
  // With margin 1, spacing 2 and 32-pixel tiles, column 3 starts at 1 + 3 * 34 = 103. A tile that
  // only partly fits on the sheet counts as outside.
  float x = float(_margin) + float(column) * (_tile.x + float(_spacing));
  float y = float(_margin) + float(row) * (_tile.y + float(_spacing));
  if (x + _tile.x > float(_sheet->width()) || y + _tile.y > float(_sheet->height())) return {};
  return {x, y, _tile.x, _tile.y};
}

void TileMapLayer::set_size(int width, int height) {
  for (TileMapChunk* c : _chunks) remove_child(c);  // the returned owner frees it here
  _chunks.clear();
  _width = std::max(0, width);
  _height = std::max(0, height);
  _cells.assign(std::size_t(_width) * std::size_t(_height), Cell{});
  // Rounds up so that a partial chunk is made: 33 cells give 48 / 16 = 3 chunks, 0 cells give
  // none.
  _chunks_x = (_width + CHUNK_CELLS - 1) / CHUNK_CELLS;
  _chunks_y = (_height + CHUNK_CELLS - 1) / CHUNK_CELLS;
  _chunks.reserve(std::size_t(_chunks_x) * std::size_t(_chunks_y));
  // Made row by row, the order chunk() relies on for its index.
  for (int cy = 0; cy < _chunks_y; ++cy)
    for (int cx = 0; cx < _chunks_x; ++cx) _chunks.push_back(make_child<TileMapChunk>(this, cx, cy));
  update_culling();
}

void TileMapLayer::_mark(int x, int y) {
  if (TileMapChunk* c = chunk(x / CHUNK_CELLS, y / CHUNK_CELLS)) c->queue_redraw();
}

void TileMapLayer::set_cell(int x, int y, int column, int row) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  Cell v;
  // A negative or too large column or row leaves v empty, which is how clear_cell() works.
  if (column >= 0 && row >= 0 && column <= INT16_MAX && row <= INT16_MAX) v = {int16_t(column), int16_t(row)};
  Cell& c = _cells[std::size_t(y) * std::size_t(_width) + std::size_t(x)];
  if (c == v) return;
  c = v;
  _mark(x, y);
}

void TileMapLayer::clear_cell(int x, int y) { set_cell(x, y, -1, -1); }

TileMapLayer::Cell TileMapLayer::cell(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return {};
  return _cells[std::size_t(y) * std::size_t(_width) + std::size_t(x)];
}

void TileMapLayer::set_cells(const std::vector<Cell>& cells) {
  // Cells past the end of a shorter list keep their values, and extra entries are ignored. A layer
  // without cells gives n = 0, so the division by _width is never reached.
  std::size_t n = std::min(cells.size(), _cells.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (_cells[i] == cells[i]) continue;
    _cells[i] = cells[i];
    _mark(int(i % std::size_t(_width)), int(i / std::size_t(_width)));
  }
}

TileMapChunk* TileMapLayer::chunk(int cx, int cy) const {
  if (cx < 0 || cy < 0 || cx >= _chunks_x || cy >= _chunks_y) return nullptr;
  return _chunks[std::size_t(cy) * std::size_t(_chunks_x) + std::size_t(cx)];
}

int TileMapLayer::visible_chunk_count() const {
  int n = 0;
  for (TileMapChunk* c : _chunks) n += c->visible() ? 1 : 0;
  return n;
}

void TileMapLayer::set_view_rect(std::optional<Rect2> rect) {
  _view = rect;
  update_culling();
}

void TileMapLayer::update_culling() {
  std::optional<Rect2> view = _view ? _view : _seen;
  for (TileMapChunk* c : _chunks) c->set_visible(!view || overlaps(c->bounds(), *view));
}

void TileMapLayer::_view_changed(const CanvasView& view) {
  // Kept even while a set view takes precedence, so that clearing that view has one to fall back
  // on.
  _seen = view.local_rect;
  if (!_view) update_culling();
}

}  // namespace engine
