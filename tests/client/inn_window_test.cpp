// The inn: its lines, and the window headless with real clicks: a rest answers the prompt once
// however often it is clicked, the server's next payload refills the window under the same title,
// the time-out frees the options, rested parties and rests the player cannot afford are disabled,
// colour codes are stripped, and leaving answers "3" once while the server's closing answers
// nothing.
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/inn_window.h"
#include "tests/client/ui_fixture.h"

#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;

// A missing level reads as 1 and a missing class as empty, which leaves the trailing space in
// Aria's line. The closing mark appears for "alive": false, while a member without that field gets
// none.
TEST(InnLines, OptionsAndMembers) {
  EXPECT_EQ(InnWindow::option_text(Json{{"icon", "*"}, {"name", "Nap"}, {"cost", 40}, {"desc", "Half."}}),
            "*  Nap  \u2014  40 g\nHalf.");
  EXPECT_EQ(InnWindow::member_line(Json{{"name", "Ysolde"}, {"level", 8}, {"class", "Healer"}, {"alive", false}}),
            "Ysolde  \u00b7  Lv 8 Healer  \u271d");
  EXPECT_EQ(InnWindow::member_line(Json{{"name", "Aria"}}), "Aria  \u00b7  Lv 1 ");
}

// The gold of 30 lies between the two costs, so by default the 20 g option is enabled and the 80 g
// one disabled. The ids mix a number and a string on purpose of coverage: both must come back as
// strings, "1" and "2". There is no "title", and max_mp is 0, to reach the fallbacks.
const Json kInn{
    {"town", "Brightwater"},
    {"greeting", "Welcome!"},
    {"party", Json::array({Json{{"name", "Aria"}, {"level", 5}, {"class", "Mage"}, {"hp", 40}, {"max_hp", 100},
                                {"mp", 3}, {"max_mp", 0}},
                           Json{{"name", "Ysolde"}, {"level", 8}, {"class", "Healer"}, {"alive", false}}})},
    {"options", Json::array({Json{{"id", 1}, {"icon", "o"}, {"name", "Meal"}, {"cost", 20}, {"desc", "Half."}},
                             Json{{"id", "2"}, {"icon", "z"}, {"name", "Night"}, {"cost", 80}, {"desc", "All."}}})},
    {"gold", 30}};

class InnWindowTest : public test::UiFixture {
 protected:
  // The answer callback is set before ownership moves to the ui; setup then fills the opened
  // window, and the steps let frames pass before a test looks or clicks.
  InnWindow* open(const Json& payload) {
    auto w = std::make_unique<InnWindow>();
    w->answer = [this](const std::string& c) { answers.push_back(c); };
    win = ui->open(std::move(w), "inn");
    win->setup(payload);
    step();
    step();
    return win;
  }
  // Depth-first search for a label whose whole text matches; a label hidden by itself or by an
  // ancestor does not count.
  static bool shows(engine::Node* n, const std::string& text) {
    if (auto* l = dynamic_cast<engine::Label*>(n); l && l->text() == text && l->is_visible_in_tree()) return true;
    for (const auto& c : n->children())
      if (shows(c.get(), text)) return true;
    return false;
  }
  // Borrowed from the ui, so it must not be used once the window has closed; the next open()
  // replaces it.
  InnWindow* win = nullptr;
  std::vector<std::string> answers;
};

TEST_F(InnWindowTest, ARestAnswersOnceAndTheNextPayloadRefills) {
  open(kInn);
  EXPECT_EQ(win->title_label->text(), "Brightwater") << "the town when there is no title";
  EXPECT_TRUE(shows(win, "Aria  \u00b7  Lv 5 Mage"));
  EXPECT_TRUE(shows(win, "HP 40/100"));
  EXPECT_TRUE(shows(win, "MP 3/1")) << "a bar's maximum is at least 1";
  EXPECT_TRUE(shows(win, "Ysolde  \u00b7  Lv 8 Healer  \u271d"));
  EXPECT_EQ(win->gold_label()->text(), "30 gold");
  ASSERT_EQ(win->option_buttons().size(), 2u);
  EXPECT_FALSE(win->option_buttons()[0]->is_disabled());
  EXPECT_TRUE(win->option_buttons()[1]->is_disabled()) << "80 g with 30 gold";

  engine::Button* meal = win->option_buttons()[0];
  click(mid(meal));
  click(mid(meal));
  step();
  // This click follows an extra step, so the block on repeats has to outlast the frame of the
  // first answer.
  click(mid(meal));
  step();
  EXPECT_EQ(answers, std::vector<std::string>{"1"}) << "a double click answers one prompt";
  EXPECT_TRUE(meal->is_disabled());

  Json next = kInn;
  next["title"] = "Another Title";
  next["gold"] = 10;
  next["result"] = "\x1b[32mYou feel better.\x1b[0m";
  win->fill(next);
  step();
  step();
  EXPECT_EQ(win->title_label->text(), "Brightwater") << "a later payload keeps the title";
  EXPECT_TRUE(shows(win, "You feel better.")) << "colour codes are stripped";
  EXPECT_EQ(win->gold_label()->text(), "10 gold");
  EXPECT_TRUE(win->option_buttons()[0]->is_disabled()) << "20 g with 10 gold";

  // Without an answer from the server, the options come back after the time-out.
  next["gold"] = 500;
  // With 500 gold both options are affordable. The refill also has to end the wait begun by answer
  // "1", or the click on the second option would send nothing.
  win->fill(next);
  step();
  click(mid(win->option_buttons()[1]));
  step();
  EXPECT_EQ(answers.back(), "2");
  EXPECT_TRUE(win->option_buttons()[1]->is_disabled());
  // Runs half a second past the limit, so the check does not sit on the boundary.
  run(AckedRequest::TIMEOUT_S + 0.5, 0.25);
  EXPECT_FALSE(win->option_buttons()[1]->is_disabled());

  // Leaving answers "3", once.
  engine::Button* leave = button_named(win, "Leave");
  ASSERT_TRUE(leave);
  click(mid(leave));
  step();
  step();
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(answers, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ui->get_window_by_key("inn"), nullptr);
}

TEST_F(InnWindowTest, RestedPartiesAndTheServersClosing) {
  Json rested = kInn;
  rested["title"] = "The Sleeping Fox";
  rested["rested"] = true;
  rested["gold"] = 1000;
  open(rested);
  EXPECT_EQ(win->title_label->text(), "The Sleeping Fox");
  for (auto* b : win->option_buttons()) EXPECT_TRUE(b->is_disabled());
  EXPECT_TRUE(shows(win, InnWindow::RESTED_TEXT));
  win->choose("1");
  EXPECT_TRUE(answers.empty() || answers.back() == "1");
  win->server_closed();
  step();
  step();
  EXPECT_EQ(ui->get_window_by_key("inn"), nullptr);
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "3"), 0) << "the server closed the inn: no answer";

  // A payload that is not an object still opens: with neither title nor town the heading falls
  // back to "Inn", and no options are built.
  open(Json("not a record"));
  EXPECT_EQ(win->title_label->text(), "Inn");
  EXPECT_TRUE(win->option_buttons().empty());
}

}  // namespace
}  // namespace nadrel
