/*
 * Checks easing curves and then tweens driven by frames of chosen length, so that each expected
 * value can be worked out by hand. A tween runs its steps in sequence, passes time left over from
 * one step to the next, writes through a pointer or setter, and stops when it is killed or its
 * owner dies. Frame lengths are in milliseconds and tween durations in seconds.
 */
#include "engine/core/ease.h"
#include "engine/core/tween.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::Ease;
using engine::Node;

namespace {

class TweenTest : public core_test::TreeTest {};

TEST(Ease, EndpointsAreExactAndShapesHold) {
  const Ease all[] = {Ease::LINEAR,     Ease::SINE_IN,      Ease::SINE_OUT,    Ease::SINE_IN_OUT,
                      Ease::QUAD_IN,    Ease::QUAD_OUT,     Ease::QUAD_IN_OUT, Ease::CUBIC_IN,
                      Ease::CUBIC_OUT,  Ease::CUBIC_IN_OUT, Ease::BACK_IN,     Ease::BACK_OUT,
                      Ease::BACK_IN_OUT};
  for (Ease e : all) {
    EXPECT_EQ(engine::apply_ease(e, 0.0), 0.0);
    EXPECT_EQ(engine::apply_ease(e, 1.0), 1.0);
    // Input outside 0 to 1 is clamped, so -3.0 gives exactly 0 and 7.0 exactly 1, even for the
    // BACK curves that leave this range in between.
    EXPECT_EQ(engine::apply_ease(e, -3.0), 0.0);
    EXPECT_EQ(engine::apply_ease(e, 7.0), 1.0);
  }
  for (Ease e : {Ease::SINE_IN_OUT, Ease::QUAD_IN_OUT, Ease::CUBIC_IN_OUT, Ease::BACK_IN_OUT}) {
    EXPECT_NEAR(engine::apply_ease(e, 0.5), 0.5, 1e-12);
  }
  EXPECT_NEAR(engine::apply_ease(Ease::QUAD_IN, 0.5), 0.25, 1e-12);
  // The out curve mirrors the in curve: 1 - 0.5 * 0.5 = 0.75.
  EXPECT_NEAR(engine::apply_ease(Ease::QUAD_OUT, 0.5), 0.75, 1e-12);
  EXPECT_NEAR(engine::apply_ease(Ease::CUBIC_IN, 0.5), 0.125, 1e-12);
  EXPECT_LT(engine::apply_ease(Ease::BACK_IN, 0.2), 0.0);   // pulls back first
  EXPECT_GT(engine::apply_ease(Ease::BACK_OUT, 0.8), 1.0);  // overshoots
  EXPECT_LT(engine::apply_ease(Ease::SINE_IN, 0.3), 0.3);
  EXPECT_GT(engine::apply_ease(Ease::SINE_OUT, 0.3), 0.3);
}

TEST_F(TweenTest, PropertyEndsExactlyOnItsTarget) {
  auto* n = root()->make_child<Node>();
  float alpha = 0.1f;
  double pos = 3.0;
  engine::tween_property(n, &alpha, 0.7f, 0.3, Ease::BACK_OUT);
  engine::tween_property<double>(
      n, [&](double v) { pos = v; }, [&] { return pos; }, -2.0, 0.3, Ease::SINE_IN_OUT);
  frame(100);
  EXPECT_GT(alpha, 0.1f);
  frame(100);
  frame(100);
  // Compared exactly and not with a tolerance: the last step has to land on the target itself,
  // without rounding left over from interpolation.
  EXPECT_EQ(alpha, 0.7f);
  EXPECT_EQ(pos, -2.0);
  frame(100);
  EXPECT_EQ(tree.tween_count(), 0u);
}

TEST_F(TweenTest, SequenceCarriesLeftoverTimeAndRunsCallbacksInOrder) {
  auto* n = root()->make_child<Node>();
  std::vector<std::string> log;
  float x = 0, y = 0;
  auto tw = engine::create_tween(n);
  tw->tween_property(&x, 10.f, 0.25);
  // Joins the step before it. At 0.25 s x is done while y is halfway, at 2 of 4, so the callback
  // waits until 0.5 s and sees y = 4.
  tw->parallel().tween_property(&y, 4.f, 0.5);  // the step lasts as long as its longest part
  tw->tween_callback([&] { log.push_back("after move " + std::to_string(int(y))); });
  tw->tween_interval(0.5);
  tw->tween_callback([&] { log.push_back("done"); });
  tw->finished.connect([&] { log.push_back("finished"); });
  frame(250);
  EXPECT_EQ(x, 10.f);
  EXPECT_FLOAT_EQ(y, 2.f);
  frame(250);
  EXPECT_EQ(log, std::vector<std::string>{"after move 4"});
  // 0.9 s have passed: the interval started at 0.5 s and ends at 1.0 s, so "done" is not due yet.
  frame(400);
  EXPECT_EQ(log.size(), 1u);
  frame(100);  // 0.5 + 0.5 s in total, to the millisecond
  EXPECT_EQ(log, (std::vector<std::string>{"after move 4", "done", "finished"}));
  EXPECT_TRUE(tw->is_finished());
}

TEST_F(TweenTest, OneLongFrameRunsTheWholeSequence) {
  float x = 0;
  std::vector<float> seen;
  auto tw = engine::create_tween(nullptr);
  tw->tween_property(&x, 1.f, 0.1);
  tw->tween_callback([&] { seen.push_back(x); });
  tw->tween_property(&x, 5.f, 0.1);
  tw->tween_callback([&] { seen.push_back(x); });
  // 5 s covers both 0.1 s moves. Each callback must still see x at its own step's target, 1 and
  // then 5, and not just the final value.
  frame(5000);
  EXPECT_EQ(seen, (std::vector<float>{1.f, 5.f}));
  EXPECT_EQ(x, 5.f);
}

TEST_F(TweenTest, KillAndOwnerDeathStopWritingAndPausePauses) {
  auto owner = std::make_unique<Node>();
  float a = 0;
  auto tw = engine::tween_property(owner.get(), &a, 1.f, 1.0);
  frame(100);
  const float at_death = a;
  owner.reset();  // a lives on here, but the tween must not write it any more
  frame(100);
  EXPECT_EQ(a, at_death);
  EXPECT_FALSE(tw->is_running());

  float b = 0;
  auto killed = engine::create_tween(nullptr);
  killed->tween_property(&b, 1.f, 1.0);
  // A finished signal would set b to -1, so the single comparison with at_kill below covers both
  // later steps and the signal.
  killed->finished.connect([&] { b = -1; });
  frame(100);
  killed->kill();
  const float at_kill = b;
  frame(2000);
  EXPECT_EQ(b, at_kill);  // no more steps, and no finished signal

  auto* paused = root()->make_child<Node>();
  float c = 0;
  engine::tween_property(paused, &c, 1.f, 1.0);
  tree.set_paused(true);
  frame(500);
  EXPECT_EQ(c, 0.f);
  // The owner's process mode decides whether its tween runs in a paused tree. The paused 500 ms do
  // not count, so the next 500 ms bring c to 0.5.
  paused->set_process_mode(engine::ProcessMode::ALWAYS);
  frame(500);
  EXPECT_FLOAT_EQ(c, 0.5f);
}

TEST_F(TweenTest, CallbackKillingItsTweenOrFreeingTheOwner) {
  auto owner = std::make_unique<Node>();
  float a = 0;
  auto tw = engine::create_tween(owner.get());
  // The owner dies while its own tween is running a callback. The step after it must not start,
  // though the 500 ms frame has ample time for it.
  tw->tween_callback([&] { owner.reset(); });
  tw->tween_property(&a, 1.f, 0.1);
  auto tw2 = engine::create_tween(nullptr);
  tw2->tween_callback([&] { tw2->kill(); });
  tw2->tween_property(&a, 2.f, 0.1);
  frame(500);
  EXPECT_EQ(a, 0.f);
  EXPECT_FALSE(tw->is_running());
  EXPECT_TRUE(tw2->is_killed());
}

// A node that starts a fade in its _process, once (as a hit starts its number).
class Starter : public Node {
 public:
  // Starts outside the fade's range of 1 to 0, so reading exactly 1 later proves that the tween
  // wrote its start value.
  float alpha = -1;
  bool ended = false;
  void _process(double) override {
    // _process runs on every frame; without this check each frame would start another fade.
    if (_done) return;
    _done = true;
    auto tw = engine::create_tween(this);
    tw->tween_method<float>([this](float a) { alpha = a; }, 1.f, 0.f, 0.9);
    tw->tween_callback([this] { ended = true; });
  }

 private:
  bool _done = false;
};

TEST_F(TweenTest, ATweenMadeInALongFrameBeginsAtItsStart) {
  // Frames of 0.85 s (a loaded machine): the fade is drawn first at its start, then moves by
  // each later frame's time, and ends on time.
  auto* n = root()->make_child<Starter>();
  n->set_process(true);
  frame(850);
  EXPECT_EQ(n->alpha, 1.f);
  EXPECT_FALSE(n->ended);
  // The 850 ms of the frame that made the tween are not charged to it, so 0.45 of 0.9 s gives 0.5
  // here and the next 450 ms end it.
  frame(450);
  EXPECT_FLOAT_EQ(n->alpha, 0.5f);
  frame(450);
  EXPECT_TRUE(n->ended);
  EXPECT_EQ(n->alpha, 0.f);
  // One made between frames moves by the whole next frame, as before.
  float x = 0;
  engine::tween_property(n, &x, 1.f, 1.0);
  frame(250);
  EXPECT_FLOAT_EQ(x, 0.25f);
}

}  // namespace
