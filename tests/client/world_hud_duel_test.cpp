// The duel display and the channel picker on the real world screen and HUD, on a hand-stepped
// clock, with the server's replies coming back over the (fake) socket.
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_world::WorldFixture;

// Duel tests feed duel_state events and read the labels; picker tests also answer the client's own
// requests through ack().
class WorldHudDuelTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    hud = world->hud;
  }
  void run(double s) {
    // Durations round up to whole 0.016 s frames, so the checks keep some distance from each time
    // limit.
    for (double t = 0; t < s - 1e-9; t += 0.016) frames(1);
  }
  // A hidden label and an empty one both read as "", so tests need not care which way the text was
  // cleared.
  std::string big() const { return hud->duel_big()->visible() ? hud->duel_big()->text() : ""; }
  // Answers the last acknowledged event the client sent under that name.
  void ack(const std::string& name, const std::string& reply) {
    std::string id;
    // A Socket.IO event with an acknowledgement reads 42, then the id, then the array: 4217["x"]
    // gives id 17. The loop runs to the end so that the newest request wins. The quotes in the
    // search keep "world_channel" from matching "world_channels".
    for (const std::string& t : sockets.last()->sent_texts())
      if (t.starts_with("42") && t.find("\"" + name + "\"") != std::string::npos) id = t.substr(2, t.find('[') - 2);
    // The id stays empty when the event was never sent or went out without an id. The ASSERT
    // leaves only this helper, so the test itself goes on.
    ASSERT_FALSE(id.empty()) << name << " was not sent with an acknowledgement";
    // Packet 43 answers the request with the same id. The reply is raw JSON and becomes the single
    // element of the argument array.
    sockets.last()->push_text("43" + id + "[" + reply + "]");
    frames(3);
  }
  std::vector<engine::Button*> channel_buttons() {
    std::vector<engine::Button*> out;
    std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
      if (auto* b = dynamic_cast<engine::Button*>(n)) out.push_back(b);
      for (const auto& c : n->children()) walk(c.get());
    };
    // Without an open popup the list stays empty.
    if (auto* p = ui->current_popup()) walk(p);
    return out;
  }
  WorldHud* hud = nullptr;
};

TEST_F(WorldHudDuelTest, ACountdownCountsToOneAndHoldsUntilTheFight) {
  enter("field");
  // No foe_lv is sent, so the title falls back to level 1. The clock shows the full time, 300 s as
  // 5:00.
  event("duel_state", {{"state", "countdown"}, {"id", 7}, {"in", 3}, {"time", 300}, {"foe_name", "Bran"}});
  EXPECT_TRUE(hud->duel_panel()->visible());
  EXPECT_EQ(hud->duel_vs()->text(), "\u2694 Duel vs Bran \u00b7 Lv 1");
  EXPECT_EQ(big(), "3");
  EXPECT_EQ(hud->duel_clock()->text(), "5:00");
  run(1.0);
  EXPECT_EQ(big(), "2");
  run(1.0);
  EXPECT_EQ(big(), "1");
  // This runs a second past the announced start without a fight event, which is the case where a
  // plain countdown would reach 0.
  run(2.0);
  EXPECT_EQ(big(), "1") << "it never counts below 1";
  EXPECT_EQ(hud->duel_clock()->text(), "5:00") << "the clock stands still until the fight";
  event("duel_state", {{"state", "fight"}, {"id", 8}, {"left", 300}});
  EXPECT_EQ(big(), "1") << "another duel's fight is ignored";
  // 299 of 300 s left means the fight began a second ago, past the 0.9 s in which FIGHT! shows.
  event("duel_state", {{"state", "fight"}, {"id", 7}, {"left", 299}});
  EXPECT_EQ(big(), "") << "a fight more than 0.9 s late shows no FIGHT!";
  // Fractions are dropped: slightly less than 299 s reads 4:58.
  EXPECT_EQ(hud->duel_clock()->text(), "4:58");
}

TEST_F(WorldHudDuelTest, AnEarlyFightShowsFightUntilItsComputedStartAndAnEndClearsAfterFourSeconds) {
  enter("field");
  // The id is a string here and a number in the test above; both have to match their own later
  // events.
  event("duel_state", {{"state", "countdown"}, {"id", "d1"}, {"in", 1}, {"time", 90}, {"foe_name", "Bran"}, {"foe_lv", 9}});
  run(0.5);
  // The event comes half a second before the start announced by the countdown.
  event("duel_state", {{"state", "fight"}, {"id", "d1"}, {"left", 90}});
  EXPECT_EQ(big(), "FIGHT!");
  EXPECT_EQ(hud->duel_big()->theme_color("font_color"), engine::Color::hex("#ff6a4a"));
  // About 1.7 s after the countdown began, FIGHT! is still up. Counted from the event's arrival at
  // 0.5 s, its 0.9 s would have ended at 1.4 s; counted from the start at 1.0 s they end at 1.9 s.
  run(1.2);
  EXPECT_EQ(big(), "FIGHT!");
  run(0.3);
  EXPECT_EQ(big(), "");
  // Around one second of the 90 has passed since the start, so slightly under 89 s reads 1:28.
  EXPECT_EQ(hud->duel_clock()->text(), "1:28");

  event("duel_state", {{"state", "end"}, {"id", "d1"}, {"result", "lose"}, {"reason", "left"}});
  EXPECT_EQ(big(), "DEFEAT");
  EXPECT_EQ(hud->duel_clock()->text(), "");
  // The result stays for four seconds: still shown at 3.9 s, cleared by 4.2 s together with the
  // duel itself.
  run(3.9);
  EXPECT_TRUE(hud->duel_panel()->visible());
  run(0.3);
  EXPECT_FALSE(hud->duel_panel()->visible());
  EXPECT_EQ(big(), "");
  EXPECT_FALSE(hud->duel);
  event("duel_state", {{"state", "end"}, {"id", "d1"}, {"result", "win"}});
  EXPECT_FALSE(hud->duel) << "an end with no duel is ignored";
}

TEST_F(WorldHudDuelTest, EndTextsByResultAndReason) {
  struct Case {
    Json end;
    std::string big, second;
    engine::Color col;
  };
  // "left" is told from the player's side: a win means the foe left, a loss means you did. A
  // result that is neither win nor lose, even a number, reads as a draw, and an unknown or missing
  // reason leaves the second line empty.
  const std::vector<Case> cases = {
      {{{"result", "win"}, {"reason", "left"}}, "VICTORY", "Bran left the fight", Style::ACCENT_LIGHT},
      {{{"result", "lose"}, {"reason", "left"}}, "DEFEAT", "You left the fight", Style::DANGER},
      {{{"result", "draw"}, {"reason", "time"}}, "DRAW", "Time's up", Style::TEXT},
      {{{"result", 3}, {"reason", "knockout"}}, "DRAW", "", Style::TEXT},
      {{{"result", "win"}}, "VICTORY", "", Style::ACCENT_LIGHT},
  };
  for (const Case& c : cases) {
    WorldHud::Duel d;
    d.d = Json{{"state", "end"}, {"foe_name", "Bran"}};
    // The end fields are laid over a duel that already knows the foe's name, because the end rows
    // do not carry it.
    for (auto it = c.end.begin(); it != c.end.end(); ++it) d.d[it.key()] = it.value();
    const WorldHud::DuelView v = WorldHud::duel_view(d, 10);
    EXPECT_EQ(v.big, c.big) << engine::json_dump(c.end);
    EXPECT_EQ(v.second, c.second) << engine::json_dump(c.end);
    EXPECT_EQ(v.big_color, c.col) << engine::json_dump(c.end);
    EXPECT_EQ(v.clock, "");
  }
}

TEST_F(WorldHudDuelTest, ChannelButtonsTellTheirLoad) {
  // Expected colours are the base colours moved 30% towards white.
  const engine::Color orange = engine::Color::hex("#e8913a").lerp(engine::Color::white(), 0.3f);
  const engine::Color accent = Style::ACCENT.lerp(engine::Color::white(), 0.3f);
  const engine::Color danger = Style::DANGER.lerp(engine::Color::white(), 0.3f);
  // No cap is given, so 70 applies. The players of channels 2 and 3 lie on either side of three
  // quarters.
  const auto got = WorldHud::channel_choices(Json{
      {"channels", Json::array({{{"ch", 1}, {"players", 70}, {"full", true}},
                                {{"ch", 2}, {"players", 53}},
                                {{"ch", 3}, {"players", 52}, {"current", true}}})}});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "Channel 1     70/70");
  EXPECT_EQ(got[0].color, danger);
  EXPECT_EQ(got[1].color, orange) << "53 of 70 is 76%";
  EXPECT_EQ(got[2].color, accent) << "52 of 70 is 74%";
  EXPECT_EQ(got[2].text, "Channel 3     52/70  \u00b7 here");
  EXPECT_TRUE(got[2].current);
  // The cap: 70 when absent, at least 1.
  const auto small = WorldHud::channel_choices(Json{{"cap", 0}, {"channels", Json::array({{{"ch", 4}, {"players", 1}}})}});
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].text, "Channel 4     1/1");
  // One of one is as loaded as can be but still orange: the danger colour needs the full flag, not
  // just the count.
  EXPECT_EQ(small[0].color, orange);
  // An array in place of the object, or text in place of the list, gives no choices instead of an
  // error.
  EXPECT_TRUE(WorldHud::channel_choices(Json::array({1, 2})).empty());
  EXPECT_TRUE(WorldHud::channel_choices(Json{{"channels", "many"}}).empty());
}

TEST_F(WorldHudDuelTest, ThePickerAsksShowsUnderTheMinimapAndSwitches) {
  enter("field");
  hud->channel_picker();
  frames(2);
  ASSERT_EQ(sent("world_channels").size(), 1u);
  EXPECT_EQ(ui->current_popup(), nullptr) << "nothing shows before the reply";
  ack("world_channels", R"({"cap":70,"channels":[{"ch":1,"players":70,"full":true},{"ch":2,"players":53,"current":true},{"ch":3,"players":12}]})");
  engine::Control* pop = ui->current_popup();
  ASSERT_TRUE(pop);
  const auto buttons = channel_buttons();
  ASSERT_EQ(buttons.size(), 3u);
  // Only the channel the player is on is disabled; the full one can still be pressed.
  EXPECT_TRUE(buttons[1]->is_disabled());
  EXPECT_FALSE(buttons[0]->is_disabled());
  const engine::Rect2 mm = hud->minimap->get_root_rect();
  const engine::Rect2 at = pop->get_root_rect();
  EXPECT_NEAR(at.position.y, mm.position.y + mm.size.y + 6, 1.5f);
  // The popup lines up with the minimap's left edge unless it would come closer than 6 px to the
  // page's right edge. On a page 1000 px wide, a 200 px popup starts at 794 at most.
  EXPECT_NEAR(at.position.x, std::min(mm.position.x, page->get_size().x - 6 - at.size.x), 1.5f);
  // Emitting the signal stands in for a click. It has to send just the channel number and close
  // the popup.
  buttons[2]->pressed.emit();
  frames(2);
  ASSERT_EQ(sent("world_channel").size(), 1u);
  EXPECT_EQ(sent("world_channel")[0], Json({{"ch", 3}}));
  EXPECT_EQ(ui->current_popup(), nullptr);

  // An empty list, or a reply that is no dictionary, is one channel.
  for (const char* reply : {R"({"channels":[]})", R"("busy")"}) {
    hud->channel_picker();
    frames(2);
    // Requests from earlier rounds remain in the sent texts, and ack() answers the newest one.
    ack("world_channels", reply);
    EXPECT_EQ(ui->current_popup(), nullptr) << reply;
    EXPECT_TRUE(toast_shows("This area has one channel.")) << reply;
  }
}

}  // namespace
}  // namespace nadrel
