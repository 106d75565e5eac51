// The world map window: its rules as tables (states, numerals, boss lines, road lines, pins,
// roads, the request path), and the window headless against a scripted server: the first
// selection, pins with their medal centred on the pin point, single and double presses with and
// without travel, one warp at a time, refusals and failures shown, and a load that fails.
#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/windows/world_map_window.h"
#include "tests/client/api_fake_http.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/rich_text_label.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using engine::Rect2;
using engine::Vec2;
using testing_support::FakeHttp;
using testing_support::http_failure;
using testing_support::http_reply;
using W = WorldMapWindow;

// One region as the server sends it. The town's name is derived from the region's, and an empty
// `dungeon` stands for a region without one.
Json region(const char* name, bool current, bool unlocked, bool cleared, const char* dungeon = "Crypt") {
  return Json{{"name", name}, {"current", current}, {"unlocked", unlocked}, {"cleared", cleared},
              {"town", std::string(name) + " Town"}, {"dungeon", dungeon}};
}

TEST(WorldMapRules, StatesNumeralsAndTexts) {
  struct StateCase {
    bool current, unlocked, cleared;
    W::State want;
  };
  // The rows fix the order of the checks: current wins over everything, then a region that is not
  // unlocked is locked even if marked cleared, and only then does cleared count.
  for (const StateCase& c : {StateCase{true, false, true, W::State::current}, StateCase{false, false, true, W::State::locked},
                             StateCase{false, true, true, W::State::cleared}, StateCase{false, true, false, W::State::open}})
    EXPECT_EQ(W::state_of(region("R", c.current, c.unlocked, c.cleared)), c.want);
  EXPECT_EQ(W::state_of(Json{{"current", "yes"}, {"unlocked", 1}}), W::State::locked) << "only true booleans count";
  // The argument is a zero-based index. Roman numerals run up to index 6, and from index 7 on
  // plain digits are used, so 7 gives "8".
  EXPECT_EQ(W::numeral(0), "I");
  EXPECT_EQ(W::numeral(6), "VII");
  EXPECT_EQ(W::numeral(7), "8");

  EXPECT_EQ(W::boss_region(Json{{"world_boss", {{"name", "X"}, {"region", 3}}}}), 3);
  // Anything without a usable region number gives -1, including a boss that is null or plain text.
  for (const Json& d : {Json::object(), Json{{"world_boss", nullptr}}, Json{{"world_boss", {{"name", "X"}}}},
                        Json{{"world_boss", {{"region", nullptr}}}}, Json{{"world_boss", "Frost"}}})
    EXPECT_EQ(W::boss_region(d), -1) << d.dump();
  EXPECT_EQ(W::boss_sprite("Shadow Revenant"), "025_2");
  EXPECT_EQ(W::boss_sprite("Nobody"), "");

  struct BossCase {
    Json t;
    const char* want;
  };
  // Seconds are rounded to the nearest minute but not below one: 200 / 60 = 3.33 gives 3, 90 gives
  // 2, and 20 gives 1 instead of 0. Zero or a missing time drops the suffix.
  for (const BossCase& c : {BossCase{20, " \u00b7 1 min left"}, BossCase{200, " \u00b7 3 min left"}, BossCase{0, ""},
                            BossCase{nullptr, ""}, BossCase{90, " \u00b7 2 min left"}}) {
    Json boss{{"name", "Magma Colossus"}};
    // A null in the table means the field is left out of the boss altogether.
    if (!c.t.is_null()) boss["time_remaining"] = c.t;
    EXPECT_EQ(W::boss_line(boss), std::string("\u2620 Magma Colossus \u2014 World boss") + c.want) << c.t.dump();
  }

  // A to E cover the cases of the road line: A has a dungeon with its own name, C has none, and E
  // is unlocked behind a locked D.
  const Json regions = Json::array({region("A", false, false, false, "Barrow"), region("B", false, false, false),
                                    region("C", true, true, false, ""), region("D", false, false, false),
                                    region("E", false, true, false)});
  EXPECT_EQ(W::road_line(regions, 0), "\U0001F512 Clear the previous dungeon to open the road.");
  // The dungeon to clear is that of the region before, so B names A's Barrow.
  EXPECT_EQ(W::road_line(regions, 1), "\U0001F512 Clear Barrow to open the road.");
  EXPECT_EQ(W::road_line(regions, 3), "\U0001F512 Clear the previous dungeon to open the road.") << "no dungeon before";
  // Only the region's own lock matters here: E is open, so it shows the travel hint although D
  // before it is locked.
  EXPECT_EQ(W::road_line(regions, 4),
            "\u2691 Travel from a town's fountain or bonfire \u2014 in Vadudadoz, the Duzuduzir Shrine.");
  EXPECT_EQ(W::journey_text(region("Ash", true, true, true), 1, true), "II   Ash   here   boss")
      << "a current region shows as current, cleared or not";
  // A cleared region shows a tick in place of its numeral, unless it is the current one.
  EXPECT_EQ(W::journey_text(region("Ash", false, true, true), 1, false), "\u2713   Ash");
  EXPECT_EQ(W::journey_text(region("Ash", false, true, false), 9, false), "10   Ash");

  EXPECT_EQ(W::map_path("ab12"), "/api/session/map?session_id=ab12");
  // Every character with a meaning in a query must be escaped, or the server would read a
  // different id. A space becomes %20, and a plus becomes %2B because a bare one can be read as a
  // space.
  EXPECT_EQ(W::map_path("a b&c=d/e#f+"), "/api/session/map?session_id=a%20b%26c%3Dd%2Fe%23f%2B");
}

TEST(WorldMapRules, PicturePinsAndRoads) {
  const Rect2 area{{10, 20}, {800, 400}};
  // The picture is scaled to fit without distortion: the height allows 400 / 640 = 0.625 and the
  // width 800 / 960 = 0.83, so the smaller is used and gives 600 x 400. The 200 px left over are
  // split, which puts x at 10 + 100 = 110.
  const Rect2 pic = W::img_rect(area, {960, 640});
  EXPECT_FLOAT_EQ(pic.size.x, 600);
  EXPECT_FLOAT_EQ(pic.size.y, 400);
  EXPECT_FLOAT_EQ(pic.position.x, 110);
  EXPECT_FLOAT_EQ(W::img_rect(area, {0, 0}).size.x, 800) << "no picture: the whole area";
  // Pins are stored as fractions of the picture, so they keep their place at any window size.
  const Vec2 p0 = W::pin_xy(pic, 0);
  EXPECT_FLOAT_EQ(p0.x, 110 + 0.52f * 600);
  EXPECT_FLOAT_EQ(p0.y, 20 + 0.28f * 400);
  // Index 9 lands on the exact middle of the picture.
  const Vec2 p9 = W::pin_xy(pic, 9);
  EXPECT_FLOAT_EQ(p9.x, 110 + 300);
  EXPECT_FLOAT_EQ(p9.y, 20 + 200);

  // A road from left to right: odd regions bow to the right of travel (down the screen), even up.
  const Vec2 a{0, 100}, b{200, 100};
  for (int i : {1, 2}) {
    const auto pts = W::road(a, b, i, 600);
    // Both ends are among the points. The checks below take index 12 as the middle, so they have
    // to change along with ROAD_POINTS.
    ASSERT_EQ(pts.size(), std::size_t(W::ROAD_POINTS));
    EXPECT_FLOAT_EQ(pts.front().x, 0);
    EXPECT_FLOAT_EQ(pts.back().x, 200);
    // bend = min(54, 36) = 36; the curve's middle lies half way to the control point.
    EXPECT_NEAR(pts[12].y, i == 1 ? 118 : 82, 1e-3) << i;
    EXPECT_NEAR(pts[12].x, 100, 1e-3);
  }
  // Start and end coincide, so there is no direction to bow away from. A division by the length
  // would give NaN and fail this comparison.
  const auto same = W::road(a, a, 1, 600);
  EXPECT_FLOAT_EQ(same[12].x, 0) << "a road of no length stays a point";
}

// Puts a Game and an Api in the tree beside the UI and plays the server by hand: a request stays
// open until the test answers it, which allows checks while one is still in flight.
class WorldMapWindowTest : public test::UiFixture {
 protected:
  WorldMapWindowTest() {
    game = tree->root()->make_child<Game>();
    // The slash and the space are there so that the tests notice if the id is put into a URL
    // unescaped.
    game->session_id = "s/1 2";
    api = tree->root()->make_child<Api>();
    api->base = "https://play.test";
    step();
  }
  // Waits for the worker threads before each frame, so that their results are there when the frame
  // runs. Several rounds are needed because one result can lead to further work.
  void settle(int n = 4) {
    for (int i = 0; i < n; ++i) {
      engine::WorkerPool::shared().wait_idle();
      step();
    }
  }
  // Skips answered and cancelled calls, so repeated requests to one URL can be answered one after
  // the other with the same `part`.
  std::shared_ptr<testing_support::FakeHttpCall> waiting(const std::string& part) {
    for (auto& c : http.calls)
      if (!c->answered && !c->cancelled() && c->request.url.find(part) != std::string::npos) return c;
    return nullptr;
  }
  void answer(const std::string& part, engine::HttpResponse r) {
    auto c = waiting(part);
    // A failed assertion here leaves only this helper; the test itself goes on.
    ASSERT_TRUE(c) << "no request for " << part;
    c->answer(std::move(r));
    settle();
  }
  void answer_json(const std::string& part, const Json& body) {
    answer(part, http_reply(200, {"Content-Type: application/json"}, body.dump()));
  }
  // Regions 0 to 2 are unlocked and region 0 is cleared. With `current` at -1 no region is the
  // current one.
  static Json five(int current = 0) {
    Json regions = Json::array();
    const char* names[] = {"Vale", "Plains", "Pass", "Coast", "Waste"};
    for (int i = 0; i < 5; ++i) regions.push_back(region(names[i], i == current, i < 3, i < 1, i == 0 ? "Barrow" : "Crypt"));
    return Json{{"regions", regions}, {"world_boss", {{"name", "Frostwyrm Specter"}, {"region", 2}, {"time_remaining", 200}}}};
  }
  WorldMapWindow* open(bool travel, const Json& data) {
    auto* w = ui->open(std::make_unique<WorldMapWindow>(), "map");
    w->setup(travel);
    settle();
    // The picture is refused, so the window lays out its pins over the whole area, which the pin
    // test relies on.
    answer(W::PICTURE_PATH, http_reply(404));
    answer_json("/api/session/map", data);
    settle();
    return w;
  }
  std::vector<engine::Control*> pins(WorldMapWindow* w) {
    std::vector<engine::Control*> out;
    for (std::size_t i = 0; i < w->pins->child_count(); ++i) out.push_back(static_cast<engine::Control*>(w->pins->child_at(i)));
    return out;
  }
  // Searches depth first for a label of that name below `under`, not counting `under` itself. An
  // empty result can mean either a missing label or one without text.
  static std::string text_of(engine::Node* under, const std::string& name) {
    for (std::size_t i = 0; i < under->child_count(); ++i) {
      engine::Node* c = under->child_at(i);
      if (auto* l = dynamic_cast<engine::Label*>(c); l && c->name() == name) return l->text();
      if (std::string t = text_of(c, name); !t.empty()) return t;
    }
    return {};
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (engine::Control* p : ui->toast_panels()) out.push_back(text_of_any(p));
    return out;
  }
  // Gives the first text found in a subtree, whichever kind of label holds it; the rich label is
  // read without its markup.
  static std::string text_of_any(engine::Node* n) {
    if (auto* l = dynamic_cast<engine::Label*>(n)) return l->text();
    if (auto* l = dynamic_cast<engine::RichTextLabel*>(n)) return l->get_parsed_text();
    for (std::size_t i = 0; i < n->child_count(); ++i)
      if (std::string t = text_of_any(n->child_at(i)); !t.empty()) return t;
    return {};
  }
  // Counts warp requests whether answered or not, so a second one sent too early shows at once.
  std::size_t warps() const { return http.calls_to("/api/session/warp").size(); }

  FakeHttp http;
  Game* game = nullptr;
  Api* api = nullptr;
};

TEST_F(WorldMapWindowTest, PinsCardsAndTheFirstSelection) {
  WorldMapWindow* w = open(false, five(1));
  ASSERT_EQ(http.calls_to("/api/session/map?session_id=s%2F1%202").size(), 1u) << "the session id is encoded";
  EXPECT_EQ(w->selected, 1) << "the current region is selected first";
  auto ps = pins(w);
  ASSERT_EQ(ps.size(), 5u);
  EXPECT_EQ(text_of(ps[1], "Glyph"), "II") << "current and cleared shows its numeral";
  EXPECT_EQ(text_of(ps[0], "Glyph"), "\u2713");
  EXPECT_EQ(text_of(ps[3], "Glyph"), "\U0001F512");
  // dynamic_cast passes a null on, so the assertion below covers both a missing node and one of
  // the wrong type.
  const auto* lock = dynamic_cast<engine::TextureRect*>(ps[3]->find_child("Lock"));
  ASSERT_TRUE(lock) << "a locked medal draws the padlock";
  EXPECT_TRUE(lock->texture());
  EXPECT_FALSE(ps[0]->find_child("Lock"));
  EXPECT_EQ(text_of(ps[1], "Here"), "You are here");
  EXPECT_EQ(ps[2]->child_at(0)->name(), "Portrait") << "the boss region's pin starts with the portrait";

  // Every medal's centre lies on its pin point.
  const Rect2 pic = W::img_rect(Rect2{{0, 0}, w->area->get_size()}, {0, 0});
  for (int i = 0; i < 5; ++i) {
    // Pin 2 is the boss region's, where the portrait comes first and moves the medal to child 1.
    auto* medal = static_cast<engine::Control*>(ps[std::size_t(i)]->child_at(i == 2 ? 1 : 0));
    const Rect2 m = medal->get_root_rect();
    // pin_xy is relative to the area, while the medal's rectangle is in root coordinates, so the
    // area's position is added.
    const Vec2 want = w->area->get_root_rect().position + W::pin_xy(pic, i);
    EXPECT_NEAR(m.position.x + m.size.x / 2, want.x, 1.0) << i;
    EXPECT_NEAR(m.position.y + m.size.y / 2, want.y, 1.0) << i;
  }
  EXPECT_EQ(text_of(w->progress, "Count"), "1/5");
  EXPECT_EQ(text_of(w->side, "State"), "You are here");
  EXPECT_EQ(text_of(w->side, "Last"), "\u2691 You are here");

  w->pin_pressed(3, false);
  EXPECT_EQ(w->selected, 3);
  // Region 3 is locked, and the dungeon named is that of region 2 before it.
  EXPECT_EQ(text_of(w->side, "Last"), "\U0001F512 Clear Crypt to open the road.");
  w->pin_pressed(2, true);
  EXPECT_EQ(w->selected, 2) << "without travel a double click only selects";
  EXPECT_EQ(warps(), 0u);
  EXPECT_EQ(text_of(w->side, "Boss"), "\u2620 Frostwyrm Specter \u2014 World boss \u00b7 3 min left");
  EXPECT_TRUE(text_of(w->side, "Hint").starts_with("Click a region to inspect it \u00b7 travel from"));
  // Gives the replaced pins time to leave the tree; any left behind would raise the count above
  // five.
  settle();
  EXPECT_EQ(pins(w).size(), 5u) << "a render replaces the pins";
}

TEST_F(WorldMapWindowTest, TravelSendsOneWarpAtATimeAndShowsRefusals) {
  Json data = five(-1);
  WorldMapWindow* w = open(true, data);
  EXPECT_EQ(w->selected, 0) << "no current region: region I";
  w->pin_pressed(3, true);
  w->pin_pressed(0, true);  // open, not current: travels
  EXPECT_EQ(warps(), 1u) << "a locked region only selects";
  w->pin_pressed(2, true);
  // Called directly as well, to show that the guard sits in the warp itself and not only in the
  // pin's press handler.
  w->_warp(1);
  settle();
  ASSERT_EQ(warps(), 1u) << "one warp at a time";
  const Json sent = *engine::json_parse(http.calls_to("/api/session/warp")[0]->request.body);
  // In the JSON body the session id goes out as it is, unlike in the URL.
  EXPECT_EQ(sent, (Json{{"session_id", "s/1 2"}, {"region_index", 0}}));

  answer_json("/api/session/warp", {{"ok", false}, {"error", "The road is flooded."}});
  EXPECT_FALSE(w->is_closing());
  // Also shows that a refusal frees the window for another warp: without a new request the answer
  // below would find nothing to answer.
  w->_warp(1);
  settle();
  answer("/api/session/warp", http_failure(engine::HttpFailure::connect));
  w->_warp(1);
  settle();
  // A refusal without an error text must not close the window either.
  answer_json("/api/session/warp", {{"ok", false}});
  const auto t = toasts();
  EXPECT_NE(std::find(t.begin(), t.end(), "\u26a0 The road is flooded."), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "\u26a0 Couldn't reach the server."), t.end());
  EXPECT_FALSE(w->is_closing());

  // Selecting only fills the side panel; the warp comes from the button there.
  w->_select(1);
  auto* travel = button_named(w->side, "Travel to Plains");
  ASSERT_TRUE(travel);
  click(mid(travel));
  settle();
  answer_json("/api/session/warp", {{"ok", true}});
  // The window may be gone already or still be closing; both count as closed.
  EXPECT_FALSE(ui->get_window_by_key("map") && !ui->get_window_by_key("map")->is_closing());
}

TEST_F(WorldMapWindowTest, ALoadThatFailsSaysWhyAndShowsNoPins) {
  struct Case {
    engine::HttpResponse reply;
    const char* want;
  };
  // The first reply carries regions beside its error, and the error must win, so no pin appears.
  // The last is valid JSON but not an object, and is treated like a server that cannot be reached.
  const Case cases[] = {
      {http_reply(200, {"Content-Type: application/json"}, R"({"error":"That game session has ended.","regions":[{}]})"),
       "That game session has ended."},
      {http_failure(engine::HttpFailure::connect), W::NO_SERVER_TEXT},
      {http_reply(200, {"Content-Type: application/json"}, "[1]"), W::NO_SERVER_TEXT},
  };
  for (const Case& c : cases) {
    auto* w = ui->open(std::make_unique<WorldMapWindow>(), "map");
    w->setup(true);
    settle();
    answer(W::PICTURE_PATH, http_reply(503));  // a passing failure: asked again by the next window
    answer("/api/session/map", c.reply);
    EXPECT_TRUE(pins(w).empty()) << c.want;
    EXPECT_EQ(w->side->child_count(), 0u);
    EXPECT_TRUE(w->message->visible());
    EXPECT_EQ(w->message->text(), c.want);
    // Each row opens its window under the same key, so the old one is closed and settled before
    // the next.
    w->close();
    settle();
  }
}

}  // namespace
}  // namespace nadrel
