/*
 * Names nodes by their run-time type, counts them, and switches a node off and back on. Both
 * naming functions start from the demangled class name and split on the same test: a class
 * directly in the engine namespace is named as it is, while for others node_kind_name finds the
 * nearest known engine class and own_class_name gives the class's own name. NodeState records a
 * node's state when built, so it must be made before switch_off for restore to bring that state
 * back.
 */
#include "engine/ui/node_names.h"

#include "engine/render/camera_2d.h"
#include "engine/render/canvas_group.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/sprite.h"
#include "engine/render/tile_map_layer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/control.h"
#include "engine/ui/drag_handle.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/free_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/link_button.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/number_box.h"
#include "engine/ui/panel.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/popup_menu.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/separator.h"
#include "engine/ui/slider.h"
#include "engine/ui/stack_container.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace engine {
namespace {

// typeid on a reference to a polymorphic object gives the actual class, not Node. If demangling
// fails the raw name is returned; it lacks the engine prefix, so node_kind_name then goes by the
// table.
std::string demangled(const Node& node) {
  const char* raw = typeid(node).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it has to be released with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(raw);
}

template <class T>
bool is(const Node& n) {
  return dynamic_cast<const T*>(&n) != nullptr;
}

struct KindRow {
  const char* name;
  bool (*test)(const Node&);
};

// Classes built on others come before them.
const KindRow KINDS[] = {
    {"UiRoot", is<UiRoot>},
    {"CheckBox", is<CheckBox>},
    {"DropDown", is<DropDown>},
    {"LinkButton", is<LinkButton>},
    {"Button", is<Button>},
    {"NumberBox", is<NumberBox>},
    {"TextField", is<TextField>},
    {"TextBox", is<TextBox>},
    {"RichTextLabel", is<RichTextLabel>},
    {"Label", is<Label>},
    {"ScrollContainer", is<ScrollContainer>},
    {"BoxContainer", is<BoxContainer>},
    {"GridContainer", is<GridContainer>},
    {"FlowContainer", is<FlowContainer>},
    {"MarginContainer", is<MarginContainer>},
    {"CenterContainer", is<CenterContainer>},
    {"PanelContainer", is<PanelContainer>},
    {"StackContainer", is<StackContainer>},
    {"FreeContainer", is<FreeContainer>},
    {"Container", is<Container>},
    {"Panel", is<Panel>},
    {"ColorRect", is<ColorRect>},
    {"TextureRect", is<TextureRect>},
    {"ProgressBar", is<ProgressBar>},
    {"Slider", is<Slider>},
    {"Separator", is<Separator>},
    {"PopupMenu", is<PopupMenu>},
    {"DragHandle", is<DragHandle>},
    {"Control", is<Control>},
    {"Sprite", is<Sprite>},
    {"ParticleEmitter", is<ParticleEmitter>},
    {"TileMapLayer", is<TileMapLayer>},
    {"CanvasGroup", is<CanvasGroup>},
    {"Camera2D", is<Camera2D>},
    {"CanvasItem", is<CanvasItem>},
    {"CanvasLayer", is<CanvasLayer>},
    {"OffscreenCanvas", is<OffscreenCanvas>},
};

}  // namespace

std::string node_kind_name(const Node& node) {
  const std::string full = demangled(node);
  // 8 is the length of "engine::". A further "::" means a nested scope: "engine::Label" gives
  // "Label", but "engine::shop::Stall" goes on to the table.
  if (full.starts_with("engine::") && full.find("::", 8) == std::string::npos) return full.substr(8);
  // The first match wins, so a class derived from CheckBox is reported as CheckBox although it may
  // pass later tests too.
  for (const KindRow& k : KINDS)
    if (k.test(node)) return k.name;
  return "Node";
}

std::string own_class_name(const Node& node) {
  const std::string full = demangled(node);
  // Empty tells the caller that the class is the engine's own and node_kind_name already says it
  // all.
  if (full.starts_with("engine::") && full.find("::", 8) == std::string::npos) return "";
  const size_t colon = full.rfind("::");
  // "shop::Stall" gives "Stall"; a class in no namespace is returned whole.
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

std::size_t count_nodes(const Node& node) {
  // The node itself counts, so a node without children gives 1.
  std::size_t n = 1;
  for (const auto& c : node.children()) n += count_nodes(*c);
  return n;
}

NodeState::NodeState(Node* node) : _node(node) {
  if (!node) return;
  _mode = node->process_mode();
  _processing = node->is_processing();
  // Only canvas items have a visibility to record; for other nodes _can_hide keeps restore from
  // touching it.
  if (auto* ci = dynamic_cast<CanvasItem*>(node)) {
    _can_hide = true;
    _visible = ci->visible();
  }
}

void NodeState::switch_off() {
  Node* n = _node.get();
  // With no node to act on, this does nothing, and so does restore.
  if (!n) return;
  n->set_process_mode(ProcessMode::DISABLED);
  n->set_process(false);
  // Control is tried first so that a control goes through its own set_visible; restore keeps the
  // same order.
  if (auto* c = dynamic_cast<Control*>(n)) {
    c->set_visible(false);
  } else if (auto* ci = dynamic_cast<CanvasItem*>(n)) {
    ci->set_visible(false);
  }
}

void NodeState::restore() const {
  Node* n = _node.get();
  if (!n) return;
  // Puts back the values recorded at construction, so changes made to them since then are
  // overwritten. A node that was hidden or not processing before stays that way.
  n->set_process_mode(_mode);
  n->set_process(_processing);
  if (!_can_hide) return;
  if (auto* c = dynamic_cast<Control*>(n)) {
    c->set_visible(_visible);
  } else if (auto* ci = dynamic_cast<CanvasItem*>(n)) {
    ci->set_visible(_visible);
  }
}

}  // namespace engine
