#pragma once
// Walks a node tree once per frame and draws its canvas items (over a flat copy of the tree's
// order, made again only when nodes were added, removed or moved): items are grouped by canvas
// layer (in layer order), ordered by tree order with y-sorted children, then by z (stable,
// so equal z keeps tree order); the current camera sets the view of the main canvas and of
// layers that follow it; offscreen canvases are drawn into their targets first (canvases inside
// a canvas before it, up to MAX_CANVAS_DEPTH deep). An item whose
// drawing lies wholly outside the target (or its clip) adds nothing. With
// UnchangedFrames::skip it draws nothing at all when the frame would put the same picture on
// the window as the last one drawn: nothing moved, recorded anew, appeared or went, and no
// texture, material or shader global it uses changed. Keeps its buffers between frames; main
// thread only.

#include "engine/render/batcher.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class Camera2D;
class CanvasItem;
struct CanvasItemState;
class CanvasLayer;
class Material;
class Node;
class OffscreenCanvas;
class Renderer;

// What draw() does with a frame whose picture would be the one the window already shows.
enum class UnchangedFrames { draw, skip };

class CanvasRenderer {
 public:
  CanvasRenderer();
  ~CanvasRenderer();

  // Draws the tree under root into the window (screen_size pixels), after its offscreen
  // canvases. True when it drew into the window; false when the frame was skipped (see
  // set_unchanged_frames): the window's back buffer then holds nothing new, so the caller does
  // not swap, and the renderer draws the kept picture again for a capture.
  bool draw(Node* root, Renderer& renderer, Vec2 screen_size, std::optional<Color> clear = Color::black());
  // With skip, unchanged frames are not drawn; still at least every SAFETY_REDRAW_FRAMES frames
  // one is, in case something outside the engine's knowledge spoilt the window's picture.
  void set_unchanged_frames(UnchangedFrames mode) { _unchanged = mode; }
  UnchangedFrames unchanged_frames() const { return _unchanged; }
  // The next frame is drawn whatever it holds (the window was uncovered or restored).
  void redraw_next_frame() { _force_redraw = true; }
  // Whether the last draw() was skipped.
  bool last_frame_skipped() const { return _last_skipped; }
  static constexpr int SAFETY_REDRAW_FRAMES = 300;  // five seconds at 60 Hz
  // Off for a window that nothing outside can spoil (one drawn in memory only).
  void set_safety_redraws(bool on) { _safety_redraws = on; }
  // Fills `out` with the main canvas of the tree, without drawing; offscreen canvases found on
  // the way are listed in offscreen_canvases().
  void build(Node* root, Vec2 screen_size, Batcher& out);

  // The items in the order the last build drew them (tests and tools read it); items left
  // out because they lay outside the view are not listed.
  const std::vector<CanvasItem*>& draw_order() const { return _order; }
  const std::vector<OffscreenCanvas*>& offscreen_canvases() const { return _offscreen; }
  // The camera the last build used, or null.
  Camera2D* camera() const { return _camera; }
  // How many items with a drawing the last build visited, and how many of them it left out
  // because they lay outside the view.
  size_t visited_count() const { return _visited; }
  size_t culled_count() const { return _culled; }
  // Subtrees the last build skipped whole because their stated box lay outside the view.
  size_t skipped_subtree_count() const { return _skipped; }

 static constexpr size_t MAX_CANVAS_DEPTH = 4;

 private:
  // The items of one canvas layer are batched into the layer's own buffers while the tree is
  // walked; a run of items with one z is a segment, so that the layer's z order is kept by
  // putting its segments in order when the frame is put together.
  struct Segment {
    int z;
    uint32_t first_batch;  // in the bucket's batcher
    uint32_t first_item;   // in the bucket's order
  };
  struct Bucket {
    int layer;
    Transform2D view;
    bool identity = true;
    bool mixed_z = false;  // a segment follows one of a higher z
    Batcher batch;
    std::vector<CanvasItem*> order;
    std::vector<Segment> segments;
  };
  struct Context {
    Transform2D transform;  // to the coordinates of the canvas layer
    Color modulate;
    Material* material;
    // The canvas transform of the item whose material `material` is (it or an ancestor whose
    // material it inherits), for vertex stages; null when it draws with none.
    const Transform2D* owner;
    std::optional<Rect2> clip;  // target pixels
    int32_t clip_index;         // the same in _clips, or -1
    int z;
    size_t bucket;
  };
  struct SortKey {
    float y;
    uint32_t order;
    uint32_t begin, end;  // the child's subtree in the flat tree
  };

  // The tree below a root in walk order (parents before children), kept while the root's
  // structure stamp stays the same; each entry knows where its subtree ends, so that a hidden
  // or culled subtree is stepped over and a y-sorted item's children are found without
  // reading the nodes' own child lists.
  struct FlatNode {
    Node* node;
    const CanvasItemState* state;  // an item's slot (see CanvasItemSlots), else null
    uint32_t kind;
    uint32_t end;  // one past the last entry of its subtree
  };
  struct FlatTree {
    Node* root = nullptr;
    uint64_t stamp = 0;
    uint64_t used = 0;  // the build that last read it
    std::vector<FlatNode> nodes;
  };
  static constexpr size_t MAX_FLAT_TREES = 16;
  static constexpr uint64_t FLAT_TREE_IDLE_BUILDS = 1000;

  const FlatTree& flatten(Node* root);
  // Walks entries [begin, end) of the flat tree, which are whole subtrees, under `ctx`.
  void walk(const FlatNode* nodes, uint32_t begin, uint32_t end, const Context& ctx);
  // Whether entry i is a leaf that draws one rectangle of its own with no material, tint, clip or
  // view of its own and nothing to record, as most sprites are.
  static bool plain_leaf(const FlatNode& f, uint32_t i, const Context& ctx);
  // Walks the plain leaves from entry i on, up to the first other entry or `end`; that entry.
  uint32_t walk_plain_leaves(const FlatNode* nodes, uint32_t i, uint32_t end, const Context& ctx);
  // An item's own state and drawing; false when its subtree is not walked.
  bool visit_item(CanvasItem* item, const FlatNode& f, const Context& ctx, Context& c);
  void walk_sorted(const FlatNode* nodes, uint32_t begin, uint32_t end, const Context& ctx);
  // Whether user code run by the walk (a drawing recorded, a view handed over) changed the
  // tree being walked: the walk then stops, its copy being stale.
  bool tree_changed() const;
  Camera2D* find_camera(Node* root) const;
  void collect(Node* root, Transform2D view);
  void emit(Batcher& out);
  void draw_canvas(OffscreenCanvas* canvas, Renderer& renderer, size_t depth);
  Bucket& open_bucket(int layer, const Transform2D& view);
  // A run of items of another z starts.
  static void open_segment(Bucket& bucket, int z);
  void add_item(Bucket& bucket, CanvasItem* item, const CanvasItemState& s, const Transform2D& full,
                const Context& c);
  // The stamps of everything the batches read besides their vertices (see render_stamp.h).
  static void stamp_inputs(const Batcher& batch, std::vector<uint64_t>& out);
  bool same_picture(const Batcher& batch, Vec2 screen_size, const std::optional<Color>& clear) const;
  // Whether the frame would be the picture the window shows, told without building it: the tree,
  // everything its items set (canvas_changes.h) and what the last drawn frame read are the same.
  bool nothing_changed(Node* root, Vec2 screen_size, const std::optional<Color>& clear);
  bool safety_redraw_due() const { return _safety_redraws && _skipped_in_row + 1 >= SAFETY_REDRAW_FRAMES; }

  std::vector<FlatTree> _flat;
  uint64_t _builds = 0;
  Node* _walk_root = nullptr;
  uint64_t _walk_stamp = 0;
  bool _walk_stopped = false;
  std::vector<Bucket> _buckets;
  size_t _bucket_count = 0;
  std::vector<CanvasItem*> _order;
  std::vector<OffscreenCanvas*> _offscreen;
  Camera2D* _camera = nullptr;
  Vec2 _screen;
  // The batch being built and the one the window shows (kept for comparison and captures).
  std::shared_ptr<Batcher> _main_batch;
  std::shared_ptr<Batcher> _shown_batch;
  std::vector<uint64_t> _stamps;        // of the frame being drawn
  std::vector<uint64_t> _shown_stamps;  // of the picture the window shows
  Vec2 _shown_size;
  std::optional<Color> _shown_clear;
  bool _shown = false;
  // What the last build read: its root, the root's structure stamp and the change count.
  Node* _built_root = nullptr;
  uint64_t _built_structure = 0;
  uint64_t _built_changes = 0;
  UnchangedFrames _unchanged = UnchangedFrames::draw;
  bool _force_redraw = false;
  bool _last_skipped = false;
  int _skipped_in_row = 0;
  bool _safety_redraws = true;
  std::vector<std::unique_ptr<Batcher>> _sub_batches;  // one per depth of nesting
  std::vector<SortKey> _sort_scratch;
  std::vector<size_t> _bucket_order;
  std::vector<uint32_t> _segment_order;
  std::vector<Rect2i> _clips;
  size_t _visited = 0;
  size_t _culled = 0;
  size_t _skipped = 0;
};

}  // namespace engine
