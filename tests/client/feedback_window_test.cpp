// The feedback window: the cuts and bodies of a report, the heading's escapes and looks, the
// up-vote state, and the window headless: an empty title refused, one report at a time, fields
// emptied and the list reloaded after a success, a failed list said as a failure, a vote toggled.
#include "client/ui/windows/feedback_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

TEST(FeedbackRules, CutsBodiesHeadingsAndVotes) {
  // Trimming comes before cutting: the 253 characters shrink to 250 and then to 200. Cutting first
  // would spend two of the 200 on the leading spaces.
  EXPECT_EQ(FeedbackWindow::cut("  " + std::string(250, 'a') + " ", 200), std::string(200, 'a'));
  EXPECT_EQ(FeedbackWindow::cut("   ", 200), "");
  EXPECT_EQ(FeedbackWindow::cut("ééé", 2), "éé") << "characters, not bytes";
  const Json bug = FeedbackWindow::report_body("bug", "T", std::string(3000, 'd'), "high");
  EXPECT_EQ(bug["description"].get<std::string>().size(), 2000u);
  EXPECT_EQ(bug["severity"], "high");
  // A feature request ignores the severity passed in and is sent as medium.
  EXPECT_EQ(FeedbackWindow::report_body("feature", "T", "", "critical"),
            (Json{{"title", "T"}, {"description", ""}, {"report_type", "feature"}, {"severity", "medium"}}));

  struct Case {
    Json row;
    bool bugs;
    const char* plain;
  };
  // An unknown or missing status reads as Open, while an unknown severity gets no badge at all.
  // The last row is not a bug, so its high severity is left out, and the brackets in its title
  // must show as typed instead of turning into bold text.
  const Case cases[] = {
      {Json{{"title", "Door"}, {"status", "resolved"}, {"severity", "low"}}, true, "Door  [✓ Done]  🟢 Low"},
      {Json{{"title", "Door"}, {"status", "triaged"}, {"severity", "cosmetic"}}, true, "Door  [Open]"},
      {Json{{"title", "Door"}}, true, "Door  [Open]"},
      {Json{{"title", "Shows [b]bold[/b]"}, {"status", "wont_fix"}, {"severity", "high"}}, false, "Shows [b]bold[/b]  [Won't Fix]"},
  };
  for (const Case& c : cases) {
    engine::RichTextLabel l;
    // The markup goes through a real label, so the check is on what the player reads and not on
    // the tags.
    l.set_text(FeedbackWindow::heading_markup(BugReport::from(c.row), c.bugs));
    EXPECT_EQ(l.get_parsed_text(), c.plain) << c.row.dump();
  }
  // Colours are lost in the parsed text, so this one is looked for in the raw markup.
  EXPECT_NE(FeedbackWindow::heading_markup(BugReport::from(Json{{"status", "resolved"}}), true).find("#44cc77"), std::string::npos);
  EXPECT_EQ(FeedbackWindow::vote_color(true), engine::Color::hex("#00ff96"));
  EXPECT_EQ(FeedbackWindow::vote_text(3), "👍 3");
}

class FeedbackWindowTest : public test::HttpWindowFixture {
 protected:
  FeedbackWindow* open() {
    // The window is handed over to the UI, which owns it from here on; the test keeps a plain
    // pointer.
    win = ui->open(std::make_unique<FeedbackWindow>(), "feedback");
    win->setup();
    settle();
    return win;
  }
  FeedbackWindow* win = nullptr;
};

TEST_F(FeedbackWindowTest, OneReportAtATimeThenTheListReloads) {
  open();
  EXPECT_EQ(win->title_label->text(), "REPORT A BUG");
  answer("/api/bug/bugs", Json{{"bugs", Json::array()}});
  EXPECT_EQ(texts(win->list()), std::vector<std::string>{"No bugs reported yet!"});

  // A title of blanks counts as empty, and the refusal happens before any request is sent.
  win->title_field()->set_text("   ");
  click(mid(win->submit_button()));
  settle();
  EXPECT_EQ(win->message()->text(), FeedbackWindow::EMPTY_TITLE_TEXT);
  EXPECT_TRUE(bodies("/api/bug/report").empty());

  win->title_field()->set_text("Door sticks");
  win->description_field()->set_text("In the inn.");
  click(mid(win->submit_button()));
  settle();
  EXPECT_TRUE(win->submit_button()->is_disabled()) << "no second report while one is on its way";
  // Calling submit directly goes around the disabled button, so the method itself has to refuse a
  // second report.
  win->submit();
  settle();
  ASSERT_EQ(bodies("/api/bug/report").size(), 1u);
  EXPECT_EQ(bodies("/api/bug/report")[0],
            (Json{{"title", "Door sticks"}, {"description", "In the inn."}, {"report_type", "bug"}, {"severity", "medium"}}));
  // A refused report shows the server's own words and frees the button, so the same text can be
  // sent again without retyping.
  answer("/api/bug/report", Json{{"error", "Too many reports today."}}, 429);
  EXPECT_EQ(win->message()->text(), "Too many reports today.");
  EXPECT_EQ(win->title_field()->text(), "Door sticks") << "the fields keep their text";
  EXPECT_FALSE(win->submit_button()->is_disabled());

  click(mid(win->submit_button()));
  settle();
  answer("/api/bug/report", Json{{"ok", true}, {"id", 7}});
  EXPECT_EQ(win->message()->text(), "Bug reported — thank you!");
  EXPECT_EQ(win->title_field()->text(), "");
  EXPECT_EQ(win->description_field()->text(), "");
  // The successful report has started a new list request. Its failure must replace the list with
  // the failure text, since an empty list would wrongly say that nothing was reported.
  answer_text("/api/bug/bugs", 500, "<html>");
  EXPECT_EQ(texts(win->list()), std::vector<std::string>{FeedbackWindow::LIST_FAILED_TEXT}) << "not the empty-list text";
}

TEST_F(FeedbackWindowTest, AVoteComesBackAsTheServerCountsIt) {
  open();
  win->show_tab(1);
  settle();
  EXPECT_EQ(win->title_label->text(), "FEATURE REQUESTS");
  answer("/api/bug/features", Json{{"features", Json::array({Json{{"id", 21}, {"title", "Banners"}, {"upvotes", 1}, {"i_upvoted", true}}})}});
  // This pointer is used through both votes, so a vote has to update the button in place;
  // rebuilding the list would leave it dangling.
  auto* vote = button_named(win->list(), "👍 1");
  ASSERT_TRUE(vote);
  EXPECT_EQ(vote->theme_color("font_color"), FeedbackWindow::vote_color(true));
  click(mid(vote));
  settle();
  // The new count and colour come from the reply: one vote less, and no longer voted.
  answer("/api/bug/21/upvote", Json{{"success", true}, {"upvotes", 0}, {"voted", false}});
  EXPECT_EQ(vote->text(), "👍 0");
  EXPECT_EQ(vote->theme_color("font_color"), FeedbackWindow::vote_color(false));
  click(mid(vote));
  settle();
  // This reply holds an error and no count, so the text from the previous vote must stay.
  answer("/api/bug/21/upvote", Json{{"error", "slow down"}});
  EXPECT_EQ(vote->text(), "👍 0") << "a failed vote changes nothing";
}

}  // namespace
}  // namespace nadrel
