#pragma once
// Names for nodes as a person reading a dump of the tree wants them: the kind of node (the
// engine class it is, or the nearest one it is built on) and the name of its own class when a
// program made one for it. Plus a saved processing and visibility state that can be put back,
// for tools that switch parts of a tree off for a while. Main thread only.

#include "engine/core/node.h"

#include <string>

namespace engine {

// The engine class the node is ("Button", "Sprite", "Node"), or the nearest engine class its own
// class is built on.
std::string node_kind_name(const Node& node);
// The name of the node's class, without its namespace, when it is not one of the engine's own
// classes ("MobEnt"); "" for a plain engine node.
std::string own_class_name(const Node& node);
// The number of nodes in the subtree, the node included.
std::size_t count_nodes(const Node& node);

// A node's process mode, whether it processes, and its visibility when it can be hidden.
class NodeState {
 public:
  explicit NodeState(Node* node);
  // Switches all its processing off and hides it when it can be hidden.
  void switch_off();
  // Puts back what was saved; nothing when the node is gone.
  void restore() const;
  Node* node() const { return _node.get(); }

 private:
  Weak<Node> _node;
  ProcessMode _mode = ProcessMode::INHERIT;
  bool _processing = false;
  bool _can_hide = false;
  bool _visible = true;
};

}  // namespace engine
