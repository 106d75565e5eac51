// The achievements window: the tabs (Legacy only with a legacy definition), the unlocked count
// (unlocks no longer defined left out), capped progress with a target of at least 1, the title
// picker's states, and the window headless: cards per tab and a title chosen, refused titles
// disabled.
#include "client/ui/windows/achievements_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

// One reply body for the rules and the window alike. Its edge cases are deliberate: "kills" has a
// counter of 9 past its target of 5 but no unlock, "gone" is unlocked without a definition, and
// "zero" has a target of 0, no order and no title.
Json data(bool with_legacy) {
  Json defs{{"kills", {{"name", "Slayer"}, {"category", "Combat"}, {"order", 2}, {"stat", "kills"}, {"target", 5}, {"title", "Slayer"}}},
            {"first", {{"name", "First Blood"}, {"category", "Combat"}, {"order", 1}, {"title", "the Bold"}}},
            {"zero", {{"name", "Anything"}, {"category", "Misc"}, {"stat", "towns"}, {"target", 0}}}};
  if (with_legacy) defs["old"] = {{"name", "Founder"}, {"category", "Misc"}, {"legacy", true}, {"title", "the Founder"}};
  return Json{{"definitions", defs},
              {"unlocked", {{"first", "2026-11-02T10:20:00Z"}, {"gone", "2026-10-10"}}},
              {"stats", {{"kills", 9}, {"towns", 3}}},
              {"active_title", nullptr}};
}

TEST(AchievementRules, TabsCountsProgressAndPicker) {
  // Without a legacy definition "Titles" is the tenth and last tab. With one, "Legacy" takes index
  // 9, so code that wants the picker must count from the end.
  const auto ten = AchievementsWindow::tabs_for(data(false));
  EXPECT_EQ(ten.size(), 10u);
  EXPECT_EQ(std::find(ten.begin(), ten.end(), "Legacy"), ten.end());
  EXPECT_EQ(ten.back(), "Titles");
  const auto eleven = AchievementsWindow::tabs_for(data(true));
  EXPECT_EQ(eleven[9], "Legacy");
  EXPECT_TRUE(AchievementsWindow::belongs(data(true)["definitions"]["old"], "Legacy")) << "legacy, though filed under Misc";
  EXPECT_FALSE(AchievementsWindow::belongs(data(true)["definitions"]["kills"], "Legacy"));
  EXPECT_EQ(AchievementsWindow::unlocked_count(data(false)), 1) << "an unlock no longer defined is not counted";

  const Json d = data(false);
  // The counter is 9 and the target 5, so the value shown is cut to 5.
  const auto capped = AchievementsWindow::progress(d, d["definitions"]["kills"]);
  EXPECT_EQ(capped.value, 5);
  EXPECT_EQ(capped.target, 5);
  // The target is raised to 1 before the value is capped: 3 towns against a target of 0 give 1 of
  // 1.
  const auto zero = AchievementsWindow::progress(d, d["definitions"]["zero"]);
  EXPECT_EQ(zero.target, 1) << "a target of 0 counts as 1";
  EXPECT_EQ(zero.value, 1);
  EXPECT_EQ(AchievementsWindow::sorted_ids(d).front(), "zero") << "order 0 first";

  // One card for "(No title)" and one for each definition that carries a title. "zero" has none,
  // so three definitions give 1 + 2 cards.
  auto cards = AchievementsWindow::title_cards(d);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].text(), "(No title)\nRemoves your active title display    ✓ Active") << "null: no title is active";
  const auto slayer = std::find_if(cards.begin(), cards.end(), [](const auto& c) { return c.title == "Slayer"; });
  // The "unlocked" record decides this, not the counter: 9 kills are past the target of 5, yet the
  // title stays locked until the server lists "kills" as unlocked.
  EXPECT_TRUE(slayer->locked);
  EXPECT_EQ(slayer->text(), "Slayer\nFrom: Slayer    🔒 Locked");
  Json chosen = d;
  chosen["active_title"] = "the Bold";
  cards = AchievementsWindow::title_cards(chosen);
  EXPECT_FALSE(cards[0].active);
  const auto bold = std::find_if(cards.begin(), cards.end(), [](const auto& c) { return c.title == "the Bold"; });
  EXPECT_TRUE(bold->active);
  EXPECT_FALSE(bold->locked);
}

class AchievementsWindowTest : public test::HttpWindowFixture {
 protected:
  // The request must be out before it can be answered, hence setup, settle, then the reply. The ui
  // owns the window; the pointer returned is only borrowed.
  AchievementsWindow* open(const Json& d) {
    win = ui->open(std::make_unique<AchievementsWindow>(), "achievements");
    win->setup();
    settle();
    answer("/api/achievements", d);
    return win;
  }
  AchievementsWindow* win = nullptr;
};

TEST_F(AchievementsWindowTest, CardsPerTabAndATitleChosen) {
  open(data(true));
  // Four definitions count with the legacy one included. Two unlocks are in the data, but "gone"
  // has no definition, which leaves 1.
  EXPECT_EQ(win->progress_label()->text(), "1 / 4 unlocked");
  auto t = texts(win->body);
  EXPECT_NE(std::find(t.begin(), t.end(), "5/5"), t.end()) << "a counter past the target, not unlocked";
  EXPECT_NE(std::find(t.begin(), t.end(), "Title: the Bold"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "Unlocked 2026-11-02"), t.end());
  win->show_tab(1);  // Combat
  settle();
  t = texts(win->body);
  EXPECT_EQ(std::count(t.begin(), t.end(), std::string("Anything")), 0);

  win->show_tab(int(win->tabs.size()) - 1);
  settle();
  // Buttons are found by their whole text, so these lookups also pin the wording, the line break
  // and the state mark of each card.
  engine::Button* locked = button_named(win->body, "Slayer\nFrom: Slayer    🔒 Locked");
  ASSERT_TRUE(locked);
  EXPECT_TRUE(locked->is_disabled());
  engine::Button* bold = button_named(win->body, "the Bold\nFrom: First Blood");
  ASSERT_TRUE(bold);
  click(mid(bold));
  settle();
  // The whole list is compared, so a second request or an extra field in the body would fail here
  // too.
  EXPECT_EQ(bodies("/api/achievements/set-title"), (std::vector<Json>{{{"title", "the Bold"}}}));
  answer("/api/achievements/set-title", Json{{"ok", true}, {"active_title", "the Bold"}});
  EXPECT_TRUE(button_named(win->body, "the Bold\nFrom: First Blood    ✓ Active")) << "the picker is drawn again";
}

}  // namespace
}  // namespace nadrel
