#pragma once
// Node is the unit of the scene tree: a named Object with an owning list of children and a raw pointer
// to its parent. A node is "in the tree" when its topmost ancestor is a SceneTree's root; entering and
// leaving run the hooks (_enter_tree parent first, _ready children first and only the first time,
// _exit_tree children first) and emit tree_entered / tree_exiting.
//
// Lifetime: the parent owns its children (std::unique_ptr). remove_child() hands ownership back to the
// caller after the subtree left the tree. queue_free() is the normal way to destroy a node: it is freed
// at the end of the frame, after every dispatch, so a node may queue itself inside its own handlers.
// Anything that refers to a node later holds a Weak<Node>. Main thread only.
#include "engine/core/object.h"
#include "engine/core/signal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class SceneTree;

// Broadcast from the root down with SceneTree::notify(). Values of our own choosing; client code may
// define more from NOTIFICATION_USER_BASE up.
inline constexpr int NOTIFICATION_WM_CLOSE_REQUEST = 1;
inline constexpr int NOTIFICATION_WM_FOCUS_IN = 2;
inline constexpr int NOTIFICATION_WM_FOCUS_OUT = 3;
inline constexpr int NOTIFICATION_WM_SIZE_CHANGED = 4;
inline constexpr int NOTIFICATION_APP_PAUSED = 5;
inline constexpr int NOTIFICATION_APP_RESUMED = 6;
inline constexpr int NOTIFICATION_THEME_CHANGED = 7;
inline constexpr int NOTIFICATION_TRANSLATION_CHANGED = 8;
inline constexpr int NOTIFICATION_USER_BASE = 1000;

// Whether a node's _process runs while the tree is paused. INHERIT takes the parent's mode (PAUSABLE at
// the root); DISABLED never processes.
enum class ProcessMode { INHERIT, PAUSABLE, ALWAYS, DISABLED };

class Node : public Object {
 public:
  explicit Node(std::string name = {});
  ~Node() override;

  const std::string& name() const { return _name; }
  // Names are not made unique: get_child() finds the first child with the name.
  void set_name(std::string name) { _name = std::move(name); }

  Node* get_parent() const { return _parent; }
  // Takes ownership; returns the child (nullptr if its enter hooks freed it). The child must have
  // no parent.
  Node* add_child(std::unique_ptr<Node> child);
  template <class T, class... A>
  T* make_child(A&&... args) {
    return static_cast<T*>(add_child(std::make_unique<T>(std::forward<A>(args)...)));
  }
  // Detaches the child (its subtree leaves the tree first) and gives it back; nullptr if not a child.
  std::unique_ptr<Node> remove_child(Node* child);
  // Moves a child to a new index among its siblings (clamped).
  void move_child(Node* child, std::size_t index);

  std::size_t child_count() const { return _children.size(); }
  Node* child_at(std::size_t index) const;
  // Index among the parent's children, or -1 without a parent.
  int index_in_parent() const;
  const std::vector<std::unique_ptr<Node>>& children() const { return _children; }

  Node* get_child(std::string_view name) const;
  template <class T>
  T* get_child_as(std::string_view name) const {
    return dynamic_cast<T*>(get_child(name));
  }
  // Paths: "a/b" from this node, "../c" through the parent, "/root/x" from the top of this node's
  // hierarchy (whose name is the first part), "." for this node. nullptr when any part is missing.
  Node* get_node(std::string_view path) const;
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  // First descendant (depth first, parent before children) with the name.
  Node* find_child(std::string_view name) const;
  template <class T>
  T* find_child_of_type() const {
    for (auto& c : _children) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
      if (auto* t = c->find_child_of_type<T>()) return t;
    }
    return nullptr;
  }
  bool is_ancestor_of(const Node* node) const;
  // "/root/a/b" for a node in a hierarchy whose top is "root".
  std::string get_path() const;

  bool is_inside_tree() const { return _tree != nullptr; }
  SceneTree* get_tree() const { return _tree; }
  bool is_ready() const { return _ready_done; }

  // Frees the node (and its subtree) at the end of the frame. A node without a parent cannot be freed
  // this way (whoever holds its unique_ptr owns it): it stays marked and goes when it gets a parent.
  void queue_free();
  bool is_queued_for_deletion() const { return _queued_free; }

  void set_process(bool enabled);
  bool is_processing() const { return _process_enabled; }
  // Changes whenever any node switches its processing on or off or changes its process mode: the
  // scene tree keeps its list of processing nodes while this and its root's structure stamp stay
  // the same.
  static uint64_t process_switches() { return _process_switches; }
  // DISABLED stops the node and every descendant that inherits its mode; the tree's list of
  // processing nodes then leaves them out altogether, so a disabled subtree costs nothing a frame.
  void set_process_mode(ProcessMode mode);
  ProcessMode process_mode() const { return _process_mode; }
  // Whether _process would run now, given the tree's pause flag and the inherited process mode.
  bool can_process() const;

  // Calls _notification(what) on this node, then on its subtree (parent before children).
  void propagate_notification(int what);

  // Bits an engine area sets on the node classes it defines, so that a walk over many nodes
  // every frame (the canvas renderer's) tells kinds apart without runtime type checks.
  uint32_t kind_bits() const { return _kind_bits; }
  // Changes whenever a node is added to, removed from or moved within this node's subtree, to a
  // value no node made before had: a walk that keeps a flat copy of a subtree's order keeps it
  // while the stamp of the subtree's top is the same (a later node at its address has another).
  uint64_t structure_stamp() const { return _structure_stamp; }

  // Frees every queued node whose parent exists; the scene tree calls this at the end of a frame.
  // Returns how many subtrees were freed.
  static std::size_t free_queued_nodes();

  Signal<> tree_entered;
  Signal<> ready;
  Signal<> tree_exiting;
  // On the parent: after a child was added (and entered and readied, in the tree), and after one was
  // detached by remove_child() (still alive: the caller holds it). For containers that lay out children.
  Signal<Node*> child_added;
  Signal<Node*> child_removed;

 protected:
  virtual void _enter_tree() {}
  virtual void _ready() {}
  virtual void _exit_tree() {}
  virtual void _process(double delta_s) { (void)delta_s; }
  virtual void _notification(int what) { (void)what; }
  void add_kind_bits(uint32_t bits) { _kind_bits |= bits; }

 private:
  friend class SceneTree;

  void propagate_enter(SceneTree* tree);
  void propagate_ready();
  void propagate_exit();
  std::vector<Weak<Node>> child_handles() const;
  // A new stamp for this node and every ancestor.
  void structure_changed();

  std::string _name;
  Node* _parent = nullptr;
  std::vector<std::unique_ptr<Node>> _children;
  SceneTree* _tree = nullptr;
  ProcessMode _process_mode = ProcessMode::INHERIT;
  bool _process_enabled = false;
  bool _ready_done = false;
  bool _queued_free = false;
  bool _exiting = false;  // inside its exit hooks: removing it again would recurse
  uint32_t _kind_bits = 0;
  uint64_t _structure_stamp;
  static inline uint64_t _process_switches = 0;
};

}  // namespace engine
