// The shared quantity dialog: start value clamped, the max button, the total line following the
// number, OK handing over the number, and an owner closing it without an answer.
#include "client/ui/windows/quantity_dialog.h"
#include "tests/client/ui_fixture.h"

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

class QuantityDialogTest : public test::UiFixture {};

TEST_F(QuantityDialogTest, MaxTotalAndOk) {
  std::vector<std::int64_t> got;
  QuantityOptions o;
  o.title = "DEPOSIT";
  o.start = 50;
  o.max = 12;
  o.max_label = "All 12";
  // The line is computed anew from the current number: 12 × 25 = 300 at the start, 3 × 25 = 75
  // after the change.
  o.total = [](std::int64_t n) { return "Total: " + std::to_string(n * 25) + "g"; };
  QuantityDialog* d = QuantityDialog::open(o, [&got](std::int64_t n) { got.push_back(n); });
  ASSERT_TRUE(d);
  step();
  EXPECT_EQ(d->value(), 12) << "the start value is clamped to the maximum";
  EXPECT_EQ(d->max_button->text(), "All 12");
  EXPECT_EQ(d->total_line->text(), "Total: 300g");
  d->set_value(3);
  EXPECT_EQ(d->total_line->text(), "Total: 75g");
  // Values set later are held to the range too; anything below 1 becomes 1.
  d->set_value(-4);
  EXPECT_EQ(d->value(), 1);
  click(mid(d->max_button));
  step();
  EXPECT_EQ(d->value(), 12);
  click(mid(button_named(d, "OK")));
  step();
  // A single entry shows that OK answers once and that moving the number or pressing the max
  // button answers nothing.
  EXPECT_EQ(got, std::vector<std::int64_t>{12});
  EXPECT_TRUE(d == nullptr || ui->open_windows().empty());

  // With a maximum of 0 open() returns null, so a caller has to test the pointer before using it.
  o.max = 0;
  EXPECT_FALSE(QuantityDialog::open(o, [&got](std::int64_t n) { got.push_back(n); })) << "nothing to choose";
  o.max = 5;
  // Without a total function the dialog has no total line at all, and the pointer to it stays
  // null.
  o.total = {};
  o.max_place = MaxPlace::below;
  QuantityDialog* plain = QuantityDialog::open(o, {});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->total_line);
}

TEST_F(QuantityDialogTest, ClosingTheOwnerClosesItWithoutAnAnswer) {
  bool answered = false;
  GameWindow* owner = ui->open(window("SHOP"));
  QuantityOptions o;
  o.max = 3;
  QuantityDialog* d = QuantityDialog::open(o, [&answered](std::int64_t) { answered = true; }, owner);
  ASSERT_TRUE(d);
  // The dialog may be freed while the frames run, so it is watched through a weak pointer; the raw
  // one must not be read afterwards. Being gone and being about to close both count as closed.
  engine::Weak<QuantityDialog> weak(d);
  owner->close();
  run(0.5);
  EXPECT_TRUE(!weak.get() || weak.get()->is_closing());
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace nadrel
