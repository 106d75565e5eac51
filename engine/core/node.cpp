/*
 * Keeps the node hierarchy consistent while hooks and signal handlers are free to change it.
 * Adding links the child first and then runs enter and ready over its subtree; removing runs the
 * exit pass first and unlinks afterwards. The walks that call hooks go over a snapshot of weak
 * handles and check after a call whether the node still exists and is still where they expect it.
 * Queued nodes wait in one shared list until free_queued_nodes() detaches and destroys them.
 */
#include "engine/core/node.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <algorithm>
#include <cassert>

namespace engine {
namespace {

// Nodes waiting for the end of the frame. Weak handles: a queued node may die some other way first.
std::vector<Weak<Node>>& free_queue() {
  static auto* q = new std::vector<Weak<Node>>;
  return *q;
}

// Empty parts are dropped, so "a//b/" gives "a" and "b".
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The last stamp handed out (main thread only, as are nodes).
std::uint64_t last_structure_stamp = 0;

}  // namespace

Node::Node(std::string name) : _name(std::move(name)), _structure_stamp(++last_structure_stamp) {}

void Node::structure_changed() {
  const std::uint64_t stamp = ++last_structure_stamp;
  // A change under /root/a gives a and root the same new stamp, while a sibling /root/b keeps its
  // own.
  for (Node* n = this; n; n = n->_parent) n->_structure_stamp = stamp;
}

Node::~Node() {
  // Handles read dead before the children go: their teardown must not call back into this node.
  retire_id();
  // Children go last to first, the mirror of how they were added.
  while (!_children.empty()) {
    std::unique_ptr<Node> child = std::move(_children.back());
    _children.pop_back();
    // The child is off the list and has no parent before it is destroyed, so its teardown cannot
    // reach this half-destroyed node through it.
    child->_parent = nullptr;
    child.reset();
  }
}

Node* Node::add_child(std::unique_ptr<Node> child) {
  assert(child && "add_child(nullptr)");
  assert(!child->_parent && "the node already has a parent");
  assert(child.get() != this && !child->is_ancestor_of(this) && "a node cannot contain itself");
  // The asserts disappear with NDEBUG, so the same conditions are tested again.
  if (!child || child->_parent || child.get() == this || child->is_ancestor_of(this)) return nullptr;
  Node* raw = child.get();
  Weak<Node> weak(raw);
  raw->_parent = this;
  _children.push_back(std::move(child));
  structure_changed();
  if (_tree) {
    // Hooks may move or free the child: check it before each step.
    raw->propagate_enter(_tree);
    if (weak && raw->_parent == this && raw->_tree) raw->propagate_ready();
  }
  if (weak && raw->_parent == this) child_added.emit(raw);
  // A hook may have moved the child to another parent: it is still returned then, but child_added
  // is not emitted here.
  return weak.get();
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  if (!child || child->_parent != this) return nullptr;
  if (child->_exiting) {
    // From the child's own exit hooks: it is already on its way out, and freeing it here would pull
    // it out from under the hook that is running.
    log_warning("remove_child on a node that is leaving the tree; use queue_free()", __FILE__, __LINE__,
                __func__);
    return nullptr;
  }
  if (child->_tree) {
    Weak<Node> weak(child);
    child->propagate_exit();
    // An exit hook may have moved or freed it already.
    if (!weak || child->_parent != this) return nullptr;
  }
  // Searched only now, because exit hooks may have added or removed siblings and shifted the
  // positions.
  auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it == _children.end()) return nullptr;
  std::unique_ptr<Node> out = std::move(*it);
  _children.erase(it);
  out->_parent = nullptr;
  structure_changed();
  child_removed.emit(out.get());
  return out;
}

void Node::move_child(Node* child, std::size_t index) {
  auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it == _children.end()) return;
  std::unique_ptr<Node> held = std::move(*it);
  _children.erase(it);
  // The index counts places with the child already taken out: moving a in [a, b, c] to 1 gives [b,
  // a, c], and too large an index puts it last.
  index = std::min(index, _children.size());
  _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(held));
  structure_changed();
}

Node* Node::child_at(std::size_t index) const {
  return index < _children.size() ? _children[index].get() : nullptr;
}

int Node::index_in_parent() const {
  if (!_parent) return -1;
  auto& siblings = _parent->_children;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

Node* Node::get_child(std::string_view name) const {
  for (auto& c : _children) {
    if (c->_name == name) return c.get();
  }
  return nullptr;
}

Node* Node::get_node(std::string_view path) const {
  Node* at = const_cast<Node*>(this);
  if (path.empty()) return nullptr;
  auto parts = split_path(path);
  std::size_t i = 0;
  if (path.front() == '/') {
    while (at->_parent) at = at->_parent;
    // "/" alone has no parts and finds nothing, although the top node exists.
    if (parts.empty() || parts[0] != at->_name) return nullptr;
    i = 1;
  }
  // The path is walked literally: "a/../b" fails when a is missing, even if b exists, and ".." at
  // the top node gives nullptr.
  for (; i < parts.size() && at; ++i) {
    if (parts[i] == ".") continue;
    at = parts[i] == ".." ? at->_parent : at->get_child(parts[i]);
  }
  return at;
}

Node* Node::find_child(std::string_view name) const {
  for (auto& c : _children) {
    if (c->_name == name) return c.get();
    if (Node* found = c->find_child(name)) return found;
  }
  return nullptr;
}

bool Node::is_ancestor_of(const Node* node) const {
  for (const Node* p = node ? node->_parent : nullptr; p; p = p->_parent) {
    if (p == this) return true;
  }
  return false;
}

std::string Node::get_path() const {
  std::vector<const Node*> chain;
  for (const Node* n = this; n; n = n->_parent) chain.push_back(n);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += '/';
    out += (*it)->_name;
  }
  return out;
}

void Node::queue_free() {
  if (_queued_free) return;
  if (_tree && _tree->root() == this) {
    log_warning("queue_free on the root node is ignored; use SceneTree::quit()", __FILE__, __LINE__,
                __func__);
    return;
  }
  _queued_free = true;
  free_queue().push_back(Weak<Node>(this));
}

void Node::set_process(bool enabled) {
  // Without this check, a repeated call with the same value would change the counter and cost the
  // tree its cached list of processing nodes.
  if (enabled == _process_enabled) return;
  _process_enabled = enabled;
  ++_process_switches;
}

void Node::set_process_mode(ProcessMode mode) {
  if (mode == _process_mode) return;
  _process_mode = mode;
  ++_process_switches;
}

// The nearest explicit mode on the way up decides, so an ALWAYS node below a DISABLED one still
// processes. The switch set by set_process() is not looked at here.
bool Node::can_process() const {
  const Node* n = this;
  while (n && n->_process_mode == ProcessMode::INHERIT) n = n->_parent;
  ProcessMode mode = n ? n->_process_mode : ProcessMode::PAUSABLE;
  switch (mode) {
    case ProcessMode::ALWAYS:
      return true;
    case ProcessMode::DISABLED:
      return false;
    default:
      return !(_tree && _tree->is_paused());
  }
}

void Node::propagate_notification(int what) {
  Weak<Node> self(this);
  _notification(what);
  if (!self) return;
  // The snapshot fixes who is visited: a child added by another child's handler is not notified in
  // this walk, and one that was moved away is skipped.
  for (auto& child : child_handles()) {
    if (Node* c = child.get(); c && c->_parent == this) c->propagate_notification(what);
    if (!self) return;
  }
}

std::size_t Node::free_queued_nodes() {
  std::size_t freed = 0;
  std::vector<Weak<Node>> waiting;  // parentless: owned by a unique_ptr elsewhere, freed once parented
  // Exit hooks of freed nodes may queue more; those go in the same call. The bound only keeps a node
  // that queues others forever from hanging the frame.
  for (int pass = 0; pass < 64; ++pass) {
    std::vector<Weak<Node>> batch;
    // Hooks that queue more nodes append to the emptied list, so the batch does not change while
    // it is walked; the next pass takes them.
    batch.swap(free_queue());
    if (batch.empty()) break;
    for (auto& weak : batch) {
      Node* n = weak.get();
      // The handle is dead when the node went earlier in the batch, for example along with its
      // queued parent.
      if (!n || !n->_queued_free) continue;
      if (!n->_parent) {
        waiting.push_back(weak);
        continue;
      }
      std::unique_ptr<Node> owned = n->_parent->remove_child(n);
      if (owned) {
        owned.reset();
        ++freed;
      } else if (weak && weak->_queued_free) {
        waiting.push_back(weak);  // an exit hook moved it elsewhere: next time
      }
    }
  }
  // Put back only after the last pass; otherwise a parentless node would come round in every pass
  // up to the bound.
  free_queue().insert(free_queue().end(), waiting.begin(), waiting.end());
  return freed;
}

void Node::propagate_enter(SceneTree* tree) {
  Weak<Node> self(this);
  _tree = tree;
  _enter_tree();
  if (!self) return;
  tree_entered.emit();
  if (!self || _tree != tree) return;
  for (auto& child : child_handles()) {
    Node* c = child.get();
    // A child that already has a tree was added by a hook during this walk, and its own
    // add_child() ran its enter hooks.
    if (c && c->_parent == this && !c->_tree) c->propagate_enter(tree);
    if (!self || _tree != tree) return;
  }
}

void Node::propagate_ready() {
  Weak<Node> self(this);
  for (auto& child : child_handles()) {
    Node* c = child.get();
    if (c && c->_parent == this && c->_tree) c->propagate_ready();
    if (!self || !_tree) return;
  }
  // Tested after the children, so a node that returns to the tree with new children still readies
  // those without running its own _ready() again.
  if (_ready_done) return;
  // Set before the hook, so that a ready pass started from inside _ready() does not call it a
  // second time.
  _ready_done = true;
  _ready();
  if (!self) return;
  ready.emit();
}

void Node::propagate_exit() {
  if (_exiting) return;
  Weak<Node> self(this);
  _exiting = true;
  // Clears the flag on every way out, through a weak handle because a hook may have freed the
  // node.
  struct Done {
    Weak<Node> self;
    ~Done() {
      if (Node* n = self.get()) n->_exiting = false;
    }
  } done{self};
  auto kids = child_handles();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    Node* c = it->get();
    if (c && c->_parent == this && c->_tree) c->propagate_exit();
    if (!self) return;
  }
  if (!_tree) return;
  _exit_tree();
  if (!self) return;
  tree_exiting.emit();
  if (!self) return;
  // Cleared last, so that _exit_tree() and the tree_exiting handlers can still reach the tree.
  _tree = nullptr;
}

std::vector<Weak<Node>> Node::child_handles() const {
  std::vector<Weak<Node>> out;
  out.reserve(_children.size());
  for (auto& c : _children) out.emplace_back(c.get());
  return out;
}

}  // namespace engine
