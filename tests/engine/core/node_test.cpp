/*
 * Drives a scene tree and checks the exact order of hooks, signals, processing and frees. Many of
 * the tests build probe nodes that append a line per hook to one global list, clear the list, then
 * make a change or run a frame and compare the whole list, so a missing, extra or misplaced event
 * fails the test. Later tests use a global signal, a node that removes itself, and structure
 * stamps to check lifetime and change tracking.
 */
#include "engine/core/node.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using engine::Node;
using engine::ProcessMode;
using engine::Weak;

namespace {

// Has to outlive every Probe, because ~Probe still appends to it. Nodes left in the tree when
// TearDown runs can log after it, so SetUp has to clear the list too.
std::vector<std::string> g_events;

struct Probe : Node {
  explicit Probe(std::string n) : Node(std::move(n)) {}
  // This body runs before the Node base is destroyed, so name() is still valid here, and a parent
  // logs its free before the children it owns log theirs.
  ~Probe() override { g_events.push_back("free " + name()); }
  void _enter_tree() override { g_events.push_back("enter " + name()); }
  void _ready() override { g_events.push_back("ready " + name()); }
  void _exit_tree() override { g_events.push_back("exit " + name()); }
  void _notification(int what) override {
    // Logged before on_note runs, so whatever the callback triggers shows up after this line in
    // the list.
    g_events.push_back(name() + " note " + std::to_string(what));
    if (on_note) on_note();
  }
  void _process(double) override {
    // Logged before the throw, so a throwing node still leaves proof that it was called.
    g_events.push_back("process " + name());
    if (throw_in_process) throw std::runtime_error("process failed");
  }
  bool throw_in_process = false;
  std::function<void()> on_note;
};

using Events = std::vector<std::string>;

class NodeTest : public core_test::TreeTest {
 protected:
  void SetUp() override { g_events.clear(); }
  void TearDown() override { g_events.clear(); }

  // A change, then what the next frame does.
  struct Step {
    // Runs outside the frame. Its own events are not compared.
    std::function<void()> change;
    Events then;
  };
  // Taking the array by reference lets N be deduced. Steps share one tree, so each starts from the
  // state the previous one left, and their order matters.
  template <std::size_t N>
  void play(const Step (&steps)[N]) {
    for (const Step& step : steps) {
      step.change();
      // Cleared after the change, so an enter or ready caused by the change itself is dropped and
      // only the events of frame() are compared with the step.
      g_events.clear();
      frame();
      EXPECT_EQ(g_events, step.then);
    }
  }
};

TEST_F(NodeTest, EnterReadyExitOrder) {
  auto a = std::make_unique<Probe>("a");
  a->make_child<Probe>("b")->make_child<Probe>("c");
  a->make_child<Probe>("d");
  EXPECT_TRUE(g_events.empty());  // outside the tree: no hooks
  root()->child_added.connect([](Node* c) { g_events.push_back("added " + c->name()); });
  root()->child_removed.connect([](Node* c) { g_events.push_back("removed " + c->name()); });
  // Entering runs parent before child (a, b, c, d), while ready runs child before parent (c, b, d,
  // a), so a node can rely on its children in _ready. The parent's child_added comes last, once
  // the whole subtree is ready.
  Node* a_raw = root()->add_child(std::move(a));
  EXPECT_EQ(g_events, (Events{"enter a", "enter b", "enter c", "enter d", "ready c", "ready b", "ready d",
                              "ready a", "added a"}));
  g_events.clear();

  // Exit is the exact reverse of enter: d, c, b, a. The returned pointer now owns the subtree, so
  // nothing is freed, and child_removed fires only after the last exit hook.
  auto taken = root()->remove_child(a_raw);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->is_inside_tree());
  EXPECT_EQ(g_events, (Events{"exit d", "exit c", "exit b", "exit a", "removed a"}));
  g_events.clear();

  root()->add_child(std::move(taken));  // re-entering does not ready again
  EXPECT_EQ(g_events, (Events{"enter a", "enter b", "enter c", "enter d", "added a"}));
}

TEST_F(NodeTest, Paths) {
  Node* ui = root()->make_child<Node>("ui");
  Node* bar = ui->make_child<Node>("bar");
  Node* label = bar->make_child<Node>("label");
  Node* chat = root()->make_child<Node>("chat");
  EXPECT_EQ(root()->get_node("ui/bar/label"), label);
  // Three steps up from label pass bar and ui and reach the root, from which chat is a direct
  // child.
  EXPECT_EQ(label->get_node("../../../chat"), chat);
  EXPECT_EQ(label->get_node("/root/chat"), chat);
  EXPECT_EQ(label->get_node("./.."), bar);
  // An absolute path has to start with the root's own name, so "other" fails at its first part
  // instead of being searched for below the root.
  EXPECT_EQ(label->get_node("/other/chat"), nullptr);
  EXPECT_EQ(root()->get_node("ui/missing/label"), nullptr);
  // The root has no parent, so ".." yields null, and so does an empty path.
  EXPECT_EQ(root()->get_node("../x"), nullptr);
  EXPECT_EQ(root()->get_node(""), nullptr);
  // Unlike a path, find_child goes deeper than the direct children: label sits three levels down.
  EXPECT_EQ(root()->find_child("label"), label);
  EXPECT_EQ(label->get_path(), "/root/ui/bar/label");
  EXPECT_TRUE(ui->is_ancestor_of(label));
  EXPECT_FALSE(label->is_ancestor_of(ui));
}

TEST_F(NodeTest, QueueFreeInsideItsOwnSignalFreesAtTheEndOfTheFrame) {
  auto* node = root()->make_child<Probe>("n");
  Weak<Node> weak(node);
  engine::Signal<> clicked;
  bool after_free_call = false;
  // The connection is tied to node as its owner, though clicked lives outside it. That is why the
  // count drops to 0 once the node dies, without an explicit disconnect.
  clicked.connect(node, [&] {
    node->queue_free();
    node->queue_free();  // twice is once
    after_free_call = node->is_queued_for_deletion();
    node->tree_exiting.emit();  // the node is still whole inside the handler
  });
  g_events.clear();
  clicked.emit();
  EXPECT_TRUE(after_free_call);
  // Queueing only marks the node. It stays alive until the frame() below reaches its end, where
  // the free is the last event logged.
  EXPECT_TRUE(weak);
  frame();
  EXPECT_FALSE(weak);
  EXPECT_EQ(g_events.back(), "free n");
  EXPECT_EQ(clicked.connection_count(), 0u);
}

TEST_F(NodeTest, NodeFreedDirectlyInsideItsOwnEnterSignal) {
  auto owned = std::make_unique<Probe>("n");
  Probe* n = owned.get();
  n->make_child<Probe>("kid");
  int later_handler = 0;
  // Frees n while add_child is still entering it. Nothing may touch n after that: the second
  // handler is skipped, kid never enters and so has no exit, and add_child returns null rather
  // than a dangling pointer.
  n->tree_entered.connect([&] { n->get_parent()->remove_child(n).reset(); });
  n->tree_entered.connect([&] { ++later_handler; });
  g_events.clear();
  EXPECT_EQ(root()->add_child(std::move(owned)), nullptr);
  EXPECT_EQ(root()->child_count(), 0u);
  EXPECT_EQ(later_handler, 0);
  EXPECT_EQ(g_events, (Events{"enter n", "exit n", "free n", "free kid"}));
}

TEST_F(NodeTest, QueueFreeOfAParentAndChildAndOfADetachedNode) {
  auto* parent = root()->make_child<Probe>("p");
  auto* child = parent->make_child<Probe>("c");
  // The child is queued before its parent, so it exits and is freed first. When the parent's turn
  // comes the child is already gone, and each hook runs once.
  child->queue_free();
  parent->queue_free();
  auto loose = std::make_unique<Probe>("loose");
  loose->queue_free();  // nobody to take it from: it waits for a parent
  g_events.clear();
  frame();
  EXPECT_EQ(root()->child_count(), 0u);
  EXPECT_EQ(g_events, (Events{"exit c", "free c", "exit p", "free p"}));
  g_events.clear();
  Weak<Node> weak(loose.get());
  // The mark made while loose had no parent is still there, so the first frame after it joins the
  // tree frees it.
  root()->add_child(std::move(loose));
  frame();
  EXPECT_FALSE(weak);
}

TEST_F(NodeTest, NotificationsGoFromTheRootDownAndSurviveAFreeDuringTheBroadcast) {
  auto* a = root()->make_child<Probe>("a");
  a->make_child<Probe>("a1");
  auto* b = root()->make_child<Probe>("b");
  b->make_child<Probe>("b1");
  auto* c = root()->make_child<Probe>("c");
  g_events.clear();
  // Each node is told before its children, and one sibling's subtree is finished before the next
  // sibling starts.
  tree.notify(engine::NOTIFICATION_THEME_CHANGED);
  const std::string w = std::to_string(engine::NOTIFICATION_THEME_CHANGED);
  EXPECT_EQ(g_events, (Events{"a note " + w, "a1 note " + w, "b note " + w, "b1 note " + w, "c note " + w}));

  // A handler that frees its next sibling outright: the broadcast skips it and goes on.
  a->on_note = [&] { root()->remove_child(b).reset(); };
  g_events.clear();
  // While a is handling the note, b leaves (b1 exits before b) and is freed with its child. The
  // walk then has to resume at a1 and reach c without touching the dead b or b1, which therefore
  // log no note.
  tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  const std::string q = std::to_string(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  EXPECT_EQ(g_events,
            (Events{"a note " + q, "exit b1", "exit b", "free b", "free b1", "a1 note " + q, "c note " + q}));
  (void)c;
}

TEST_F(NodeTest, ProcessOrderPauseAndModes) {
  auto* a = root()->make_child<Probe>("a");
  auto* a1 = a->make_child<Probe>("a1");
  auto* b = root()->make_child<Probe>("b");
  // Processing is off by default, so this node must not show up in any of the lists below.
  auto* idle = root()->make_child<Probe>("idle");  // processing not enabled
  for (Probe* p : {a, a1, b}) p->set_process(true);
  (void)idle;
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (Events{"process a", "process a1", "process b"}));

  // Paused: only ALWAYS (and what inherits it) runs.
  a->set_process_mode(ProcessMode::ALWAYS);
  tree.set_paused(true);
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (Events{"process a", "process a1"}));
  EXPECT_TRUE(a1->can_process());
  EXPECT_FALSE(b->can_process());

  // A PAUSABLE child under an ALWAYS parent stops; DISABLED never runs.
  a1->set_process_mode(ProcessMode::PAUSABLE);
  // The tree is still paused here. The mode set on a1 itself wins over the ALWAYS it inherited
  // until now, so only a is left.
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (Events{"process a"}));
  tree.set_paused(false);
  b->set_process_mode(ProcessMode::DISABLED);
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (Events{"process a", "process a1"}));
}

// A disabled subtree is left out of the frame altogether, but for what sets ALWAYS under it; a node
// disabled during the pass stops at once.
TEST_F(NodeTest, ADisabledSubtreeStopsButWhatRunsAlwaysUnderItGoesOn) {
  struct Setter : Node {
    std::function<void()> fn;
    void _process(double) override {
      // fn stays empty for the first steps, and calling an empty std::function would throw.
      if (fn) fn();
    }
  };
  // Made first, so it stands before a and b in the processing order. Modes it changes therefore
  // take effect before those nodes are reached in the same pass.
  auto* setter = root()->make_child<Setter>();
  setter->set_process(true);
  auto* a = root()->make_child<Probe>("a");
  auto* a1 = a->make_child<Probe>("a1");
  auto* a2 = a->make_child<Probe>("a2");
  auto* a21 = a2->make_child<Probe>("a21");
  auto* b = root()->make_child<Probe>("b");
  for (Probe* p : {a, a1, a2, a21, b}) p->set_process(true);
  // Only a2 gets a mode of its own and a21 inherits it. Both survive disabling a and pausing the
  // tree, while a1 follows a.
  a2->set_process_mode(ProcessMode::ALWAYS);
  const Step steps[] = {
      {[] {}, {"process a", "process a1", "process a2", "process a21", "process b"}},
      {[&] { a->set_process_mode(ProcessMode::DISABLED); }, {"process a2", "process a21", "process b"}},
      {[&] { tree.set_paused(true); }, {"process a2", "process a21"}},
      {[&] { a2->set_process_mode(ProcessMode::INHERIT); }, {}},
      {[&] { tree.set_paused(false); }, {"process b"}},
      {[&] { a->set_process_mode(ProcessMode::INHERIT); },
       {"process a", "process a1", "process a2", "process a21", "process b"}},
      {[&] { setter->fn = [&] { b->set_process_mode(ProcessMode::DISABLED); }; },
       {"process a", "process a1", "process a2", "process a21"}},
      {[&] {
         // When this pass begins, b is still disabled from the step before, so enabling it here
         // comes too late for this frame. Disabling a acts at once and takes a1, a2 and a21 along,
         // as a2 is back to INHERIT. Hence the empty list. In the next frame fn sets the same
         // modes again and b, enabled since the last pass, runs.
         setter->fn = [&] {
           b->set_process_mode(ProcessMode::INHERIT);
           a->set_process_mode(ProcessMode::DISABLED);
         };
       },
       {}},
      // Like a node switched on during the pass, one enabled during it runs from the next frame.
      {[] {}, {"process b"}},
  };
  play(steps);
}

// The tree keeps its list of processing nodes between frames: every change to who processes or
// where they stand shows in the next frame.
TEST_F(NodeTest, WhoProcessesFollowsEveryChangeBetweenFrames) {
  auto* a = root()->make_child<Probe>("a");
  auto* b = root()->make_child<Probe>("b");
  a->set_process(true);
  b->set_process(true);
  g_events.clear();
  frame();
  // The second frame runs with nothing changed in between, so it has to give the same order again.
  frame();
  EXPECT_EQ(g_events, (Events{"process a", "process b", "process a", "process b"}));

  // Both variables outlive the single steps: one step creates c, the next moves its ownership into
  // held, and a later one hands it to a.
  Probe* c = nullptr;
  std::unique_ptr<Node> held;
  const Step steps[] = {
      {[&] { a->set_process(false); }, {"process b"}},
      {[&] { a->set_process(true); }, {"process a", "process b"}},
      {[&] { root()->move_child(b, 0); }, {"process b", "process a"}},
      {[&] {
         // A child processes right after its parent and before the parent's next sibling, so c
         // lands between b and a.
         c = b->make_child<Probe>("c");
         c->set_process(true);
       },
       {"process b", "process c", "process a"}},
      {[&] { held = b->remove_child(c); }, {"process b", "process a"}},
      {[&] { a->add_child(std::move(held)); }, {"process b", "process a", "process c"}},
      // A queued node no longer processes; its child does until both are freed at the frame's end.
      {[&] { a->queue_free(); }, {"process b", "process c", "exit c", "exit a", "free a", "free c"}},
      {[] {}, {"process b"}},
  };
  // After this a and c are freed, so their pointers must not be used again. Of the earlier nodes
  // only b is left.
  play(steps);

  // Switched on, or added, during the pass: from the next frame.
  auto* late = root()->make_child<Probe>("late");
  struct Starter : Node {
    std::function<void()> fn;
    // fn has to be set before the first frame, since there is no check for an empty function here.
    void _process(double) override { fn(); }
  };
  auto* starter = root()->make_child<Starter>();
  starter->set_process(true);
  // Starter comes last in the order. It switches itself off, so the next frame neither repeats
  // this nor makes a second newcomer. That frame runs late before newcomer, following their places
  // under the root.
  starter->fn = [&] {
    late->set_process(true);
    root()->make_child<Probe>("newcomer")->set_process(true);
    starter->set_process(false);
  };
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (Events{"process b", "enter newcomer", "ready newcomer"}));
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (Events{"process b", "process late", "process newcomer"}));
}

TEST_F(NodeTest, AThrowingProcessDoesNotStopTheFrame) {
  core_test::LogCapture logs;
  // Silences the console only. The LogCapture still collects errors, which the check at the end
  // relies on. The setting is global, so it is switched back on after each quiet part.
  engine::set_console_log(engine::ConsoleLog::OFF);
  auto* a = root()->make_child<Probe>("a");
  auto* b = root()->make_child<Probe>("b");
  a->set_process(true);
  b->set_process(true);
  a->throw_in_process = true;
  // Being queued takes a out of processing before it can throw, so this first frame adds no error.
  // The single error counted at the end comes from a2.
  a->queue_free();
  g_events.clear();
  EXPECT_NO_THROW(frame());
  engine::set_console_log(engine::ConsoleLog::ON);
  // a is queued: it no longer processes; b does; a is still freed at the end.
  EXPECT_EQ(g_events, (Events{"process b", "exit a", "free a"}));
  a = root()->make_child<Probe>("a2");
  a->set_process(true);
  a->throw_in_process = true;
  b->set_process(true);
  g_events.clear();
  engine::set_console_log(engine::ConsoleLog::OFF);
  EXPECT_NO_THROW(frame());
  engine::set_console_log(engine::ConsoleLog::ON);
  EXPECT_EQ(g_events, (Events{"process b", "process a2"}));
  ASSERT_EQ(logs.errors.size(), 1u);
  EXPECT_NE(logs.errors[0].find("process failed"), std::string::npos);
}

TEST_F(NodeTest, TreeDestructionRunsExitHooksThenFrees) {
  g_events.clear();
  {
    engine::ManualClock c;
    // Constructing a second tree makes it the current one, and destroying it has to make the
    // fixture's tree current again.
    engine::SceneTree t(c);
    EXPECT_EQ(engine::SceneTree::current(), &t);
    t.root()->make_child<Probe>("x")->make_child<Probe>("y");
    // Drops the enter and ready events, so the list holds only what the destructor causes: exits
    // from the child up, then frees from the parent down.
    g_events.clear();
  }
  EXPECT_EQ(engine::SceneTree::current(), &tree);
  EXPECT_EQ(g_events, (Events{"exit y", "exit x", "free x", "free y"}));
}

}  // namespace

namespace {

// Global, so that a node's destructor can emit on it without holding any reference to the
// listeners.
engine::Signal<> g_bus;

struct Noisy : engine::Node {
  ~Noisy() override { g_bus.emit(); }
};

struct Panel : engine::Node {
  Panel(int& hits) : hits(hits) {
    // The callback reads a member of Panel through this, so it must not run once ~Panel has
    // finished, even though the Node base is still being destroyed.
    g_bus.connect(this, [this] { ++this->hits; });
  }
  int& hits;
};

TEST(NodeLifetime, AParentIsDeadToCallbacksWhileItsChildrenAreTornDown) {
  int hits = 0;
  auto panel = std::make_unique<Panel>(hits);
  panel->make_child<Noisy>();
  g_bus.emit();
  EXPECT_EQ(hits, 1);
  // The Panel part is destroyed first, then the Node base tears down the Noisy child, whose
  // destructor emits. The connection has to count as dead by then, so hits stays at 1.
  panel.reset();  // the child's destructor emits while the panel is half gone
  EXPECT_EQ(hits, 1);
  // The bus outlives this test, so it is emptied here to carry no connection over.
  g_bus.disconnect_all();
}

}  // namespace

namespace {

struct SelfRemover : engine::Node {
  void _exit_tree() override {
    ++exits;
    get_parent()->remove_child(this).reset();  // must be refused, not recurse or free mid-hook
  }
  int exits = 0;
};

TEST(NodeLifetime, RemovingANodeFromItsOwnExitHookIsRefused) {
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  engine::set_console_log(engine::ConsoleLog::OFF);
  auto* n = tree.root()->make_child<SelfRemover>();
  // The exit hook calls remove_child again for the same node while this call is still running. The
  // inner call has to hand back an empty pointer, whose reset() does nothing. If it returned the
  // node, reset() would free it and the reads of n below would touch dead memory.
  auto taken = tree.root()->remove_child(n);
  engine::set_console_log(engine::ConsoleLog::ON);
  ASSERT_EQ(taken.get(), n);
  EXPECT_EQ(n->exits, 1);
  EXPECT_FALSE(n->is_inside_tree());
  EXPECT_EQ(tree.root()->child_count(), 0u);
}

}  // namespace

// The structure stamp of a node moves whenever its subtree gains, loses or reorders a node,
// however deep, and only then; a node made later has a stamp of its own.
TEST(NodeStructure, StampMovesWithEveryChangeBelowAndOnlyThen) {
  // These nodes are never put in a SceneTree, so the stamps have to work on detached nodes too.
  Node top("top");
  Node* left = top.make_child<Node>("left");
  Node* right = top.make_child<Node>("right");
  Node* deep = left->make_child<Node>("deep");

  struct Step {
    const char* what;
    std::function<void()> change;
    // Whether each node's stamp should change. Reordering the children of top moves only top,
    // since nothing below left changed. Carrying extra from deep to right moves both, as left
    // loses a node.
    bool top_moves, left_moves;
  };
  Node* extra = nullptr;
  const Step steps[] = {
      {"a child added deep down", [&] { extra = deep->make_child<Node>("extra"); }, true, true},
      {"moved among its siblings", [&] { top.move_child(right, 0); }, true, false},
      {"carried from one side to the other", [&] { right->add_child(deep->remove_child(extra)); }, true, true},
      {"freed", [&] { right->remove_child(extra).reset(); }, true, false},
      {"renamed", [&] { deep->set_name("renamed"); }, false, false},
  };
  for (const Step& step : steps) {
    // Only a difference is tested, so the stamp's actual values and the size of its steps stay
    // free to change.
    const auto top_before = top.structure_stamp(), left_before = left->structure_stamp();
    step.change();
    EXPECT_EQ(top.structure_stamp() != top_before, step.top_moves) << step.what;
    EXPECT_EQ(left->structure_stamp() != left_before, step.left_moves) << step.what;
  }
  const Node later("later");
  for (const Node* n : {&top, left, right, deep}) EXPECT_NE(later.structure_stamp(), n->structure_stamp());
}
