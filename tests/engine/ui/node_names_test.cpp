// What a dump of the tree says about a node (its kind and its own class), the control under the
// pointer across roots, and switching a node off for a while and back as it was.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/render/canvas_layer.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/label.h"
#include "engine/ui/node_names.h"
#include "engine/ui/panel_container.h"

namespace engine::test {
namespace {

// Adds nothing to Label on purpose: the dump must name the nearest engine kind, "Label", and give
// "Gauge" as the own class.
struct Gauge : Label {};
struct Spinner : Sprite {};

TEST_F(UiTest, KindsAndOwnClassNames) {
  struct Case {
    std::unique_ptr<Node> node;
    const char* kind;
    const char* own;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<Node>(), "Node", ""});
  cases.push_back({std::make_unique<Button>(), "Button", ""});
  cases.push_back({std::make_unique<CheckBox>(), "CheckBox", ""});
  cases.push_back({std::make_unique<PanelContainer>(), "PanelContainer", ""});
  cases.push_back({std::make_unique<Gauge>(), "Label", "Gauge"});
  cases.push_back({std::make_unique<Spinner>(), "Sprite", "Spinner"});
  for (const Case& c : cases) {
    EXPECT_EQ(node_kind_name(*c.node), c.kind) << c.kind;
    // An empty own name means that the node's class is the kind itself, so there is nothing more
    // to say.
    EXPECT_EQ(own_class_name(*c.node), c.own) << c.kind;
  }
  Node top;
  top.make_child<Node>()->make_child<Node>();
  top.make_child<Node>();
  // The count takes in the node it starts from: top, its two children and one grandchild make 4.
  EXPECT_EQ(count_nodes(top), 4u);
}

TEST_F(UiTest, HoveredControlOfTheTopmostRoot) {
  auto* under = root->make_child<Button>("under");
  under->set_rect({0, 0, 300, 300});
  auto* layer = tree.root()->make_child<CanvasLayer>(10);
  auto* top = layer->make_child<UiRoot>("top");
  top->set_viewport_size({800, 600});
  auto* box = top->make_child<PanelContainer>("box");
  box->set_rect({0, 0, 100, 100});
  auto* label = box->make_child<Label>();
  label->set_name("text");
  label->set_mouse_filter(MouseFilter::pass);
  step();
  UiRoot::route(InputEvent::mouse_motion(50, 50));
  ASSERT_TRUE(UiRoot::hovered_control());
  std::vector<std::string> chain;
  // The walk goes up through Control parents and has to end at "top", whose parent is the canvas
  // layer, without reaching the lower root.
  for (Control* c = UiRoot::hovered_control(); c; c = c->get_parent_control()) chain.push_back(c->name());
  EXPECT_EQ(chain, (std::vector<std::string>{"text", "box", "top"}));
  // (200, 200) is outside the 100x100 box but inside the 300x300 button. The top root's own
  // 800x600 area must not count as a hit, or it would hide the button.
  UiRoot::route(InputEvent::mouse_motion(200, 200));
  EXPECT_EQ(UiRoot::hovered_control(), under) << "outside the top root's controls, the lower root's";
  UiRoot::route(InputEvent::mouse_motion(700, 500));
  EXPECT_EQ(UiRoot::hovered_control(), nullptr);
}

TEST_F(UiTest, NodeStateSwitchesOffAndRestores) {
  auto* shown = root->make_child<Label>("shown");
  shown->set_process(true);
  auto* hidden = root->make_child<Label>("hidden");
  hidden->set_visible(false);
  hidden->set_process_mode(ProcessMode::ALWAYS);
  auto* plain = root->make_child<Node>("plain");
  plain->set_process(true);
  // States are taken before anything is switched off, because restore() brings back what was
  // recorded here. The plain Node covers a node without visibility.
  std::vector<NodeState> saved{NodeState(shown), NodeState(hidden), NodeState(plain)};
  for (NodeState& s : saved) s.switch_off();
  EXPECT_FALSE(shown->visible());
  EXPECT_FALSE(shown->is_processing());
  EXPECT_EQ(hidden->process_mode(), ProcessMode::DISABLED);
  EXPECT_FALSE(plain->is_processing());
  // The step after queue_free lets the node go while its saved state still exists, so restore()
  // must not reach through a stale pointer.
  plain->queue_free();
  step();
  for (const NodeState& s : saved) s.restore();  // the freed one is skipped
  EXPECT_TRUE(shown->visible());
  EXPECT_TRUE(shown->is_processing());
  EXPECT_EQ(shown->process_mode(), ProcessMode::INHERIT);
  EXPECT_FALSE(hidden->visible()) << "a hidden node stays hidden";
  EXPECT_EQ(hidden->process_mode(), ProcessMode::ALWAYS);
}

}  // namespace
}  // namespace engine::test
