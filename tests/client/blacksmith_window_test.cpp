// The blacksmith: the rate table, downgrades, steps, wanted gem tiers and names as tables, and the
// window headless: choosing a piece and its only gem, the preview's lines and colours, the +10
// cap, a refusal, one request at a time, an acknowledgement that never comes, the result dialog
// and closing answering the smith once.
#include "client/ui/item_cell.h"
#include "client/ui/windows/blacksmith_window.h"
#include "tests/client/ui_fixture.h"

#include "engine/platform/json.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;

// Calls the window's rule functions without opening a window, so a wrong number shows up here
// before it shows as a wrong preview line in the window tests below.
TEST(BlacksmithRules, RatesDowngradesStepsAndTiers) {
  struct Rate {
    int level;
    // Mythic has a rate of its own, 65 against epic's 90 at +5, even though `wanted_tier` maps a
    // mythic piece to epic gems.
    const char* tier;
    int rate;
    // Levels lost on a failure, as text because +7 gives a range, "1-2". Empty means there is no
    // downgrade, as at +0 and +4 where the rate is 100.
    const char* fail;
  };
  const Rate rates[] = {{0, "common", 100, ""},   {4, "epic", 100, ""},     {5, "legendary", 80, "1"},
                        {6, "uncommon", 60, "1"}, {7, "epic", 70, "1-2"},   {8, "common", 35, "2"},
                        {9, "common", 25, "2"},   {10, "epic", 45, "2"},    {12, "legendary", 35, "2"},
                        {5, "mythic", 65, "1"},   {5, "epic", 90, "1"}};
  // The downgrade is asked for by level alone, so the three rows at +5 expect the same "1" beside
  // three different rates.
  for (const Rate& r : rates) {
    EXPECT_EQ(BlacksmithWindow::success_rate(r.level, r.tier), r.rate) << r.level << " " << r.tier;
    EXPECT_EQ(BlacksmithWindow::fail_type(r.level), r.fail) << r.level;
  }
  // Without `enh_step` the step is a tenth of the base stat, rounded, and at least 1: 25 gives 2.5
  // and so 3, while 4 gives 0.4, which is lifted from 0 to 1. A given `enh_step` wins over the
  // tenth, and `effect_value` stands in when there is no rolled stat.
  EXPECT_EQ(BlacksmithWindow::_step(Json{{"rolled_base_stat", 25}}), 3);
  EXPECT_EQ(BlacksmithWindow::_step(Json{{"rolled_base_stat", 4}}), 1);
  EXPECT_EQ(BlacksmithWindow::_step(Json{{"rolled_base_stat", 4}, {"enh_step", 7}}), 7);
  EXPECT_EQ(BlacksmithWindow::_step(Json{{"effect_value", 15}}), 2) << "1.5 rounds away from zero";
  EXPECT_EQ(BlacksmithWindow::_step(Json::object()), 1);
  EXPECT_EQ(BlacksmithWindow::wanted_tier(Json{{"tier", "mythic"}}), "epic");
  EXPECT_EQ(BlacksmithWindow::wanted_tier(Json{{"tier", "uncommon"}}), "uncommon");
  EXPECT_EQ(BlacksmithWindow::wanted_tier(Json::object()), "common");
  EXPECT_EQ(BlacksmithWindow::stat_label("helm"), "DEF");
  EXPECT_EQ(BlacksmithWindow::stat_label("bracelet"), "Bonus");
  EXPECT_EQ(BlacksmithWindow::stat_label("potion"), "Stat");
  // The suffix is added only when the name lacks it, so a name that already carries "+5" doesn't
  // become "Axe +5 +5".
  EXPECT_EQ(BlacksmithWindow::level_name(Json{{"name", "Axe +5"}, {"enhancement_level", 5}}), "Axe +5");
  EXPECT_EQ(BlacksmithWindow::level_name(Json{{"name", "Axe"}, {"enhancement_level", 5}}), "Axe +5");
  EXPECT_EQ(BlacksmithWindow::level_name(Json{{"name", "Axe"}}), "Axe");
}

// One request as the window sent it. The acknowledgement is kept so that a test can play the
// server and answer when it chooses, or not at all.
struct Sent {
  std::string event;
  Json data;
  SocketIO::AckFn ack;
};

// The tests pick pieces by their place in this list: 0 has a step, two bonus stats and a fitting
// gem, 1 is mythic with no epic gem in stock, and 2 is already at the +10 cap.
const Json kSmith{
    {"blacksmith_name", "Hedda"},
    {"blacksmith_title", "Master Smith"},
    {"equipment",
     Json::array({Json{{"name", "Longsword"}, {"item_type", "weapon"}, {"tier", "legendary"}, {"enhancement_level", 5},
                       {"effect_value", 40}, {"enh_step", 4}, {"equipped_by", "Aria"},
                       {"bonus_stats", Json::array({Json{{"stat_name", "ATK"}, {"value", 5}},
                                                    Json{{"stat_name", "CRIT"}, {"value", 3}, {"is_max_roll", true}}})}},
                  Json{{"name", "Crown"}, {"item_type", "helm"}, {"tier", "mythic"}, {"enhancement_level", 4}},
                  Json{{"name", "Ring"}, {"item_type", "ring"}, {"tier", "common"}, {"enhancement_level", 10}}})},
    {"gems", Json::array({Json{{"name", "Legendary Gem"}, {"tier", "legendary"}, {"quantity", 2}},
                          Json{{"name", "Common Gem"}, {"tier", "common"}, {"quantity", 4}}})}};

class BlacksmithWindowTest : public test::UiFixture {
 protected:
  // `sender` and `answer` are replaced before `setup`, so requests and the closing answer land in
  // `sent` and `answers`. The window is moved into `ui`; `win` only points at it.
  BlacksmithWindow* open(const Json& payload) {
    auto w = std::make_unique<BlacksmithWindow>();
    w->requests.sender = [this](const std::string& e, const Json& d, SocketIO::AckFn a) { sent.push_back({e, d, a}); };
    w->answer = [this](const std::string& c) { answers.push_back(c); };
    win = ui->open(std::move(w), "blacksmith");
    win->setup(payload);
    step();
    step();
    return win;
  }
  // Depth first, a node before its children, so texts come out in tree order. It appends to `out`;
  // a caller reusing a vector must clear it first.
  static void labels(engine::Node* n, std::vector<std::string>& out) {
    if (auto* l = dynamic_cast<engine::Label*>(n)) out.push_back(l->text());
    for (const auto& c : n->children()) labels(c.get(), out);
  }
  // Each preview line as its joined texts.
  std::vector<std::string> preview_lines() {
    // Empty when there is no preview, which reads the same as a preview without children; the cap
    // test therefore checks `preview()` itself.
    std::vector<std::string> out;
    if (!win->preview()) return out;
    for (const auto& c : win->preview()->children()) {
      std::vector<std::string> parts;
      labels(c.get(), parts);
      std::string joined;
      for (const auto& p : parts) joined += p;
      out.push_back(joined);
    }
    return out;
  }
  // The last open window, or null if none is open. The tests use it to reach the result dialog,
  // first making sure it isn't the smith's own window.
  GameWindow* top() {
    auto all = ui->open_windows();
    return all.empty() ? nullptr : all.back();
  }
  BlacksmithWindow* win = nullptr;
  std::vector<Sent> sent;
  std::vector<std::string> answers;
};

TEST_F(BlacksmithWindowTest, PreviewEnhanceAndTheResult) {
  open(kSmith);
  EXPECT_EQ(win->title_label->text(), "Hedda \u2014 Master Smith");
  EXPECT_EQ(win->status_label()->text(), BlacksmithWindow::PICK_TEXT);
  EXPECT_TRUE(win->enhance_button()->is_disabled());
  ASSERT_EQ(win->cells().size(), 3u);

  click(mid(win->cells()[0]));
  step();
  step();
  EXPECT_EQ(win->selected, 0);
  EXPECT_EQ(win->gem_tier, "legendary") << "the one fitting stack is chosen at once";
  ASSERT_EQ(win->gem_buttons().size(), 1u);
  EXPECT_EQ(win->gem_buttons()[0]->text(), "Legendary Gem   \u00d72\nPower: +4 | Success: 80%");
  // The base grows by `enh_step`, 40 + 4 = 44, and each bonus by 2. The total counts both bonuses:
  // 40 + 5 + 3 = 48 before, 44 + 7 + 5 = 56 after.
  EXPECT_EQ(preview_lines(), (std::vector<std::string>{"ENHANCEMENT PREVIEW", "Level   +5 \u2192 +6",
                                                        "ATK (base)   40 \u2192 44", "ATK   +5 \u2192 +7",
                                                        "CRIT   +3 \u2192 +5  LIMIT BREAK", "Total ATK   48 \u2192 56",
                                                        "Success   80%", "On Fail   Downgrade -1"}));
  EXPECT_FALSE(win->enhance_button()->is_disabled());

  click(mid(win->enhance_button()));
  step();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "enhance_item");
  EXPECT_EQ(sent[0].data, (Json{{"gem_tier", "legendary"}, {"item_index", 0}}));
  EXPECT_TRUE(win->enhance_button()->is_disabled());
  // Called directly, past the disabled button, to show that the method itself refuses while an
  // answer is pending.
  win->enhance();
  EXPECT_EQ(sent.size(), 1u) << "one request at a time";

  // A changed copy of the equipment, sent back without gems. The later "+6 → +7" line shows that
  // the window took its pieces from this reply.
  Json fresh = kSmith["equipment"];
  fresh[0]["enhancement_level"] = 6;
  sent[0].ack(Json{{"success", true}, {"new_level", 6}, {"max_burst", true}, {"data", {{"equipment", fresh}}}});
  step();
  step();
  GameWindow* result = top();
  ASSERT_NE(result, win);
  EXPECT_EQ(result->title_label->text(), "\u2726 ENHANCEMENT SUCCESSFUL \u2726");
  std::vector<std::string> texts;
  labels(result->body, texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Longsword is now +6", "\u2605 MAX BURST ACTIVATED \u2605"}));
  EXPECT_EQ(win->gems.size(), 2u) << "gems missing from the data are kept";
  engine::Button* cont = button_named(result, "Continue");
  ASSERT_TRUE(cont);
  click(mid(cont));
  step();
  step();
  EXPECT_EQ(win->selected, 0);
  EXPECT_EQ(win->gem_tier, "legendary") << "the only gem is chosen again";
  EXPECT_EQ(preview_lines()[1], "Level   +6 \u2192 +7");

  // A refusal: the server's text; "ENHANCE" waits for a new choice.
  click(mid(win->enhance_button()));
  step();
  ASSERT_EQ(sent.size(), 2u);
  // No frame is stepped before the checks, so the refusal must take effect inside the
  // acknowledgement itself.
  sent[1].ack(Json{{"error", "Not enough gems."}});
  EXPECT_EQ(win->status_label()->text(), "Not enough gems.");
  EXPECT_TRUE(win->enhance_button()->is_disabled());
  win->choose_gem("legendary");
  EXPECT_FALSE(win->enhance_button()->is_disabled());

  // Lost: the time-out frees the button.
  win->enhance();
  ASSERT_EQ(sent.size(), 3u);
  // The third request is left unanswered, and the extra half second carries the run past the
  // limit. Unlike after a refusal, the button comes back without choosing a gem again.
  run(AckedRequest::TIMEOUT_S + 0.5, 0.25);
  EXPECT_EQ(win->status_label()->text(), AckedRequest::NO_ANSWER_TEXT);
  EXPECT_FALSE(win->enhance_button()->is_disabled());

  win->close();
  step();
  step();
  // Comparing the whole list catches a missing answer as well as a second one.
  EXPECT_EQ(answers, std::vector<std::string>{""});
}

TEST_F(BlacksmithWindowTest, MythicGemsTheCapAndAFailure) {
  open(kSmith);
  win->select(1);
  step();
  EXPECT_TRUE(win->gem_buttons().empty());
  std::vector<std::string> texts;
  labels(win, texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "No epic gems available"), texts.end())
      << "a mythic piece takes epic gems";

  // At the cap the gem is still listed, but there is no preview, and `enhance` sends nothing even
  // when called directly.
  win->select(2);
  step();
  ASSERT_EQ(win->gem_buttons().size(), 1u);
  EXPECT_EQ(win->gem_buttons()[0]->text(), "Common Gem   \u00d74\nPower: +1 | Success: 20%") << "the rates of +10";
  EXPECT_EQ(win->status_label()->text(), BlacksmithWindow::AT_MAX_TEXT);
  EXPECT_EQ(win->preview(), nullptr);
  EXPECT_TRUE(win->enhance_button()->is_disabled());
  win->enhance();
  EXPECT_TRUE(sent.empty());

  // No step in between: `select` must already have chosen the only legendary gem, or `enhance`
  // would have nothing to send.
  win->select(0);
  win->enhance();
  ASSERT_EQ(sent.size(), 1u);
  // The reply carries no `data`, so the dialog has to manage with `new_level`: the sword falls
  // from +5 to +4, the downgrade of 1 from the table.
  sent[0].ack(Json{{"success", false}, {"new_level", 4}});
  step();
  step();
  GameWindow* result = top();
  ASSERT_NE(result, win);
  EXPECT_EQ(result->title_label->text(), "\u2726 ENHANCEMENT FAILED \u2726");
  texts.clear();
  labels(result->body, texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Longsword downgraded to +4", "The gem was consumed"}));
}

}  // namespace
}  // namespace nadrel
