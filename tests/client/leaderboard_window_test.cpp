// The leaderboard: the values each board shows (levels, grouped gold, written play time, duel
// results with a whole-number rate that rounds halves up), the place marks, the name fallback, and
// the window headless: loading, a failed load without tabs, the own row, the empty board.
#include "client/ui/windows/leaderboard_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

TEST(LeaderboardRules, ValuesPlacesAndNames) {
  // One row as the server sends it, the board it belongs to and the text expected for it.
  struct Case {
    const char* board;
    Json row;
    const char* shown;
  };
  // The rate leaves draws out: 2-1-5 is 2 of 3, so 67%, and 1 of 8 is 12.5, rounded up to 13%.
  // With draws alone there is nothing to divide by, hence the dash. Play time without its written
  // form falls back to the bare number.
  const Case cases[] = {
      {"level", Json{{"value", 48}}, "Lv 48"},
      {"gold", Json{{"value", 1234567}}, "1,234,567 g"},
      {"gold", Json::object(), "0 g"},
      {"playtime", Json{{"value", 5400}, {"value_fmt", "1h 30m"}}, "1h 30m"},
      {"playtime", Json{{"value", 5400}}, "5400"},
      {"pvp", Json{{"wins", 2}, {"losses", 1}, {"draws", 5}}, "⚔ 2 wins   2-1-5 · 67%"},
      {"pvp", Json{{"wins", 1}, {"losses", 7}}, "⚔ 1 wins   1-7-0 · 13%"},
      {"pvp", Json{{"draws", 3}}, "⚔ 0 wins   0-0-3 · —"},
      {"pvp", Json{{"wins", 1}, {"losses", 1}}, "⚔ 1 wins   1-1-0 · 50%"},
  };
  for (const Case& c : cases) EXPECT_EQ(LeaderboardWindow::value_text(c.board, c.row), c.shown) << c.row.dump();
  EXPECT_EQ(LeaderboardWindow::pvp_rate(1, 2), "33%");
  EXPECT_EQ(LeaderboardWindow::pvp_rate(2, 1), "67%");
  // Places count from 0, so 2 is the third medal and 3 is the first to be written as a number.
  EXPECT_EQ(LeaderboardWindow::place_text(0), "🥇");
  EXPECT_EQ(LeaderboardWindow::place_text(2), "🥉");
  EXPECT_EQ(LeaderboardWindow::place_text(3), "4.");
  EXPECT_EQ(LeaderboardWindow::name_of(Json{{"username", "nameless"}}), "nameless");
  EXPECT_EQ(LeaderboardWindow::name_of(Json{{"username", "u"}, {"char_name", "Aria"}}), "Aria");
}

class LeaderboardWindowTest : public test::HttpWindowFixture {
 protected:
  // The UI takes ownership of the window, and `win` only points at it. The load that setup starts
  // stays unanswered until the test calls answer or answer_text.
  LeaderboardWindow* open() {
    win = ui->open(std::make_unique<LeaderboardWindow>(), "leaderboard");
    win->setup();
    settle();
    return win;
  }
  LeaderboardWindow* win = nullptr;
};

TEST_F(LeaderboardWindowTest, BoardsFromOneLoad) {
  open();
  EXPECT_EQ(texts(win->body), std::vector<std::string>{LeaderboardWindow::LOADING_TEXT});
  // Only the level board is in the reply; the other three are left out on purpose.
  answer("/api/leaderboard", Json{{"level", Json::array({Json{{"char_name", "Elira"}, {"value", 48}},
                                                         Json{{"username", "me"}, {"account", ""}, {"me", true}, {"value", 12}}})}});
  ASSERT_EQ(win->tab_buttons().size(), 4u);
  EXPECT_EQ(texts(win->body), (std::vector<std::string>{"🥇", "Elira", "Lv 48", "🥈", "me", "Lv 12"}))
      << "an empty account shows no second line";
  // Tab 3 is the last of four. Its board was not in the reply, and it must read as empty, not as a
  // failed load.
  win->show_tab(3);
  settle();
  EXPECT_EQ(texts(win->body), std::vector<std::string>{LeaderboardWindow::EMPTY_TEXT}) << "a missing board";
  EXPECT_EQ(bodies("/api/leaderboard").size(), 1u) << "switching tabs asks nothing";
}

TEST_F(LeaderboardWindowTest, AFailedLoadSaysSoWithoutTabs) {
  open();
  // The body is not JSON either, so neither the status nor the content offers a board to show.
  answer_text("/api/leaderboard", 502, "<html>");
  EXPECT_EQ(texts(win->body), std::vector<std::string>{LeaderboardWindow::FAILED_TEXT});
  EXPECT_TRUE(win->tab_buttons().empty());
}

}  // namespace
}  // namespace nadrel
