// The top bar: folding into its Menu as the width shrinks (checked by which buttons are visible),
// the unread-mail badge and the refit it causes, play state, and the Menu drop-down driven by real
// mouse events through the interface roots.
#include "client/ui/top_bar.h"

#include "client/game.h"
#include "client/platform_family.h"
#include "client/ui/style.h"
#include "tests/client/ui_fixture.h"

#include "engine/ui/button.h"
#include "engine/ui/separator.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Button;
using engine::Color;
using engine::Vec2;

class TopBarTest : public test::UiFixture {
 protected:
  TopBarTest() {
    Style::apply_theme("default");
    game = tree->root()->make_child<Game>();
    page = tree->root()->make_child<engine::UiRoot>("page");
    page->set_viewport_size({1280, 720});
    page->set_theme(Style::theme());
    bar = page->make_child<TopBar>();
    bar->action.connect([this](const std::string& id) { actions.push_back(id); });
    step();
  }
  ~TopBarTest() override { set_platform_family(std::nullopt); }

  // Fits the bar and gives it the room, as the shell's holder does.
  void fit(float width) {
    bar->fit(width);
    bar->set_rect({{0, 10}, {width, bar->get_minimum_size().y}});
  }
  std::set<std::string> visible_pill_ids() const {
    std::set<std::string> out;
    for (const auto& def : TopBar::BUTTONS)
      if (bar->button(def.id)->visible()) out.insert(std::string(def.id));
    return out;
  }
  // The step a fit at each width stops at, and the width measured there; from wide to narrow.
  std::map<int, float> measured_steps() {
    std::map<int, float> width_at;
    // What a step measures does not depend on the width, so a coarse sweep finds them all.
    for (float w = 2400; w >= 60; w -= 3) {
      fit(w);
      width_at.try_emplace(bar->fit_step(), bar->measure());
    }
    return width_at;
  }
  std::vector<std::string> entry_texts() const {
    std::vector<std::string> out;
    engine::Control* p = bar->menu_popup();
    if (!p) return out;
    collect(p, out);
    return out;
  }
  static void collect(engine::Node* n, std::vector<std::string>& out) {
    for (auto& c : n->children()) {
      if (auto* b = dynamic_cast<Button*>(c.get())) out.push_back(b->text());
      if (dynamic_cast<engine::Separator*>(c.get())) out.push_back("--");
      collect(c.get(), out);
    }
  }
  Button* entry(const std::string& text) const { return button_named(bar->menu_popup(), text); }

  Game* game = nullptr;
  engine::UiRoot* page = nullptr;
  TopBar* bar = nullptr;
  std::vector<std::string> actions;
};

TEST_F(TopBarTest, WideEnoughShowsEverythingAndTheMenuHoldsOnlyTheShellEntries) {
  fit(2400);
  EXPECT_EQ(bar->fit_step(), 0);
  EXPECT_TRUE(bar->brand_text_shown());
  EXPECT_TRUE(bar->labels_shown());
  EXPECT_TRUE(bar->menu_ids().empty());
  EXPECT_EQ(visible_pill_ids().size(), TopBar::BUTTONS.size());
  EXPECT_TRUE(bar->separator()->visible());
  EXPECT_TRUE(bar->button("fullscreen")->visible());
  EXPECT_EQ(bar->button("map")->text(), "World Map");
  EXPECT_EQ(bar->button("ab-menu")->text(), "Menu  ▾");
  EXPECT_EQ(bar->button("fullscreen")->text(), "");
  EXPECT_LE(bar->measure(), 2400 - TopBar::FIT_SLACK_PX);

  bar->toggle_menu();
  step();
  EXPECT_EQ(entry_texts(),
            (std::vector<std::string>{"Options", "--", "Switch character", "--", "Log out", "Exit game"}));
}

// Sweeping the width down one pixel at a time: the bar first drops the brand text, then the
// labels, then moves OVERFLOW into the Menu one id at a time ("party" last), always landing on the
// first step that fits in width - 4, and never showing a button that is in the Menu.
TEST_F(TopBarTest, NarrowingFoldsBrandThenLabelsThenButtonsInOverflowOrder) {
  std::vector<int> steps_seen;
  for (float w = 2400; w >= 60; w -= 1) {
    fit(w);
    const int s = bar->fit_step();
    if (steps_seen.empty() || steps_seen.back() != s) steps_seen.push_back(s);

    SCOPED_TRACE("width " + std::to_string(w) + " step " + std::to_string(s));
    ASSERT_EQ(bar->brand_text_shown(), s == 0);
    ASSERT_EQ(bar->labels_shown(), s <= 1);
    const std::size_t moved = std::size_t(std::max(0, s - 2));
    ASSERT_EQ(bar->menu_ids().size(), moved);
    std::set<std::string> expected_visible;
    for (const auto& def : TopBar::BUTTONS) expected_visible.insert(std::string(def.id));
    for (std::size_t i = 0; i < moved; ++i) {
      ASSERT_EQ(bar->menu_ids()[i], TopBar::OVERFLOW[i]);
      expected_visible.erase(std::string(TopBar::OVERFLOW[i]));
    }
    ASSERT_EQ(visible_pill_ids(), expected_visible);
    ASSERT_EQ(bar->separator()->visible(), bar->button("leaderboard")->visible());
    ASSERT_TRUE(bar->button("fullscreen")->visible());
    ASSERT_TRUE(bar->button("ab-menu")->visible());
    if (s < TopBar::FIT_STEPS - 1) {
      ASSERT_LE(bar->measure(), w - TopBar::FIT_SLACK_PX);
    }
  }
  // Every step was passed through, in order, down to everything folded.
  std::vector<int> all;
  for (int s = 0; s < TopBar::FIT_STEPS; ++s) all.push_back(s);
  EXPECT_EQ(steps_seen, all);
  // With everything folded only the Menu button is left in the pill.
  EXPECT_EQ(visible_pill_ids(), std::set<std::string>{"ab-menu"});
  EXPECT_EQ(bar->button("ab-menu")->text(), "▾");
}

// At exactly the width a step needs the bar takes that step; one pixel less and it folds further.
TEST_F(TopBarTest, EachStepIsTheFirstThatFits) {
  const std::map<int, float> width_at = measured_steps();
  ASSERT_EQ(width_at.size(), std::size_t(TopBar::FIT_STEPS));
  for (auto [s, measured] : width_at) {
    SCOPED_TRACE("step " + std::to_string(s));
    fit(measured + TopBar::FIT_SLACK_PX);
    EXPECT_EQ(bar->fit_step(), s);
    if (s + 1 < TopBar::FIT_STEPS) {
      fit(measured + TopBar::FIT_SLACK_PX - 1);
      EXPECT_GT(bar->fit_step(), s);
    }
  }
  // Widths of zero or less change nothing.
  fit(width_at.at(0) + TopBar::FIT_SLACK_PX);
  bar->fit(0);
  bar->fit(-20);
  EXPECT_EQ(bar->fit_step(), 0);
  EXPECT_EQ(bar->last_width(), width_at.at(0) + TopBar::FIT_SLACK_PX);
}

TEST_F(TopBarTest, MailBadgeFollowsTheCountInBothLabelModes) {
  fit(2400);
  EXPECT_EQ(bar->button("mail")->text(), "Mail");
  game->set_mail_unread(3);
  EXPECT_EQ(bar->full_label("mail"), "Mail (3)");
  EXPECT_EQ(bar->button("mail")->text(), "Mail (3)");
  EXPECT_EQ(bar->button("mail")->icon().get(),
            Style::icon("mail", TopBar::ICON_PX, Style::ACCENT_LIGHT).get());
  EXPECT_EQ(bar->button("mail")->theme_color("font_color").to_rgba8(), Style::ACCENT_LIGHT.to_rgba8());

  const std::map<int, float> width_at = measured_steps();
  fit(width_at.at(2) + TopBar::FIT_SLACK_PX);  // labels hidden, nothing in the Menu
  ASSERT_EQ(bar->fit_step(), 2);
  EXPECT_EQ(bar->button("mail")->text(), "3");
  EXPECT_EQ(bar->button("map")->text(), "");
  EXPECT_EQ(bar->button("ab-menu")->text(), "▾");

  game->set_mail_unread(0);
  step();
  EXPECT_EQ(bar->button("mail")->text(), "");
  EXPECT_EQ(bar->full_label("mail"), "Mail");
  EXPECT_EQ(bar->button("mail")->icon().get(), Style::icon("mail", TopBar::ICON_PX, Style::TEXT).get());
  EXPECT_EQ(bar->button("mail")->theme_color("font_color").to_rgba8(), Color::hex("#d8d0bf").to_rgba8());
  // A negative count from a confused server reads as none.
  game->set_mail_unread(-2);
  step();
  EXPECT_EQ(bar->button("mail")->text(), "");
  EXPECT_EQ(bar->full_label("mail"), "Mail");
}

// Three unread letters while "mail" sits in the Menu: the Menu button carries the count and the
// entry its full label.
TEST_F(TopBarTest, MailInTheMenuPutsTheCountOnTheMenuButton) {
  game->set_mail_unread(3);
  fit(60);
  ASSERT_EQ(bar->fit_step(), TopBar::FIT_STEPS - 1);
  EXPECT_FALSE(bar->labels_shown());
  EXPECT_FALSE(bar->button("mail")->visible());
  EXPECT_EQ(bar->button("ab-menu")->text(), "✉3  ▾");
  bar->toggle_menu();
  step();
  ASSERT_NE(entry("Mail (3)"), nullptr);

  // Mail back in the pill: the Menu button is plain again.
  bar->close_menu();
  game->set_mail_unread(0);
  step();
  EXPECT_EQ(bar->button("ab-menu")->text(), "▾");
}

// The badge changes the mail button's width, so the bar fits again at its last width, at the end
// of the frame, although the width itself did not change.
TEST_F(TopBarTest, MailCountChangeRefitsAtTheLastWidthAtTheEndOfTheFrame) {
  const std::map<int, float> width_at = measured_steps();
  const float w = width_at.at(1) + TopBar::FIT_SLACK_PX;  // labels just fit
  fit(w);
  ASSERT_EQ(bar->fit_step(), 1);
  game->set_mail_unread(12345);
  EXPECT_EQ(bar->fit_step(), 1);  // not yet: the refit waits for the end of the frame
  step();
  EXPECT_GT(bar->fit_step(), 1);
  EXPECT_EQ(bar->last_width(), w);
  EXPECT_EQ(bar->button("mail")->text(), "12345");
  // Back to none: labels fit again.
  game->set_mail_unread(0);
  step();
  EXPECT_EQ(bar->fit_step(), 1);

  // A bar that was never fitted does not start fitting on a mail change.
  auto* fresh = page->make_child<TopBar>();
  game->set_mail_unread(4);
  step();
  EXPECT_EQ(fresh->last_width(), 0);
  EXPECT_EQ(fresh->full_label("mail"), "Mail (4)");
  // A bar built while letters are unread shows them at once.
  auto* later = page->make_child<TopBar>();
  EXPECT_EQ(later->full_label("mail"), "Mail (4)");
}

TEST_F(TopBarTest, PlayStateEnablesButtonsByGroup) {
  struct Case {
    Playing playing;
    InWorld in_world;
    bool game_buttons;
    bool world_buttons;
  };
  // Built with nothing that needs a game enabled.
  for (std::string_view id : TopBar::NEEDS_GAME) EXPECT_TRUE(bar->button(id)->is_disabled()) << id;
  for (std::string_view id : TopBar::NEEDS_WORLD) EXPECT_TRUE(bar->button(id)->is_disabled()) << id;
  for (const Case& c : std::vector<Case>{{Playing::yes, InWorld::yes, true, true},
                                         {Playing::yes, InWorld::no, true, false},
                                         {Playing::no, InWorld::yes, false, true},
                                         {Playing::no, InWorld::no, false, false}}) {
    bar->set_playing(c.playing, c.in_world);
    for (std::string_view id : TopBar::NEEDS_GAME)
      EXPECT_EQ(bar->button(id)->is_disabled(), !c.game_buttons) << id;
    for (std::string_view id : TopBar::NEEDS_WORLD)
      EXPECT_EQ(bar->button(id)->is_disabled(), !c.world_buttons) << id;
    for (std::string_view id : {"leaderboard", "ab-menu", "fullscreen"})
      EXPECT_FALSE(bar->button(id)->is_disabled()) << id;
  }
}

// Folded buttons are listed in the Menu in OVERFLOW order, with their state.
TEST_F(TopBarTest, FoldedButtonsAreListedInTheMenuWithTheirDisabledState) {
  bar->set_playing(Playing::yes, InWorld::no);
  fit(60);
  bar->toggle_menu();
  step();
  EXPECT_EQ(entry_texts(),
            (std::vector<std::string>{"Ranks", "Unstuck", "Friends", "Achievements", "Guild", "Shop", "Mail",
                                      "World Map", "Quests", "Inventory", "--", "Options", "--",
                                      "Switch character", "--", "Log out", "Exit game"}));
  EXPECT_TRUE(entry("Unstuck")->is_disabled());
  EXPECT_TRUE(entry("Quests")->is_disabled());
  EXPECT_FALSE(entry("Guild")->is_disabled());
  EXPECT_FALSE(entry("Ranks")->is_disabled());
  EXPECT_EQ(entry("Log out")->theme_color("font_color").to_rgba8(), Color::hex("#ff8a7a").to_rgba8());

  // Pressing a disabled entry does nothing; an enabled one closes the Menu and emits its id.
  click(mid(entry("Unstuck")));
  EXPECT_TRUE(actions.empty());
  ASSERT_NE(bar->menu_popup(), nullptr);
  click(mid(entry("Guild")));
  EXPECT_EQ(actions, std::vector<std::string>{"guild"});
  EXPECT_EQ(bar->menu_popup(), nullptr);
}

TEST_F(TopBarTest, OnPhonesOfOneMakerTheMenuHasNoExit) {
  for (PlatformFamily f : {PlatformFamily::ios, PlatformFamily::android, PlatformFamily::windows}) {
    set_platform_family(f);
    bar->toggle_menu();
    step();
    const std::vector<std::string> texts = entry_texts();
    const bool has_exit = std::find(texts.begin(), texts.end(), "Exit game") != texts.end();
    EXPECT_EQ(has_exit, f != PlatformFamily::ios) << platform_family_name(f);
    bar->toggle_menu();
    EXPECT_EQ(bar->menu_popup(), nullptr);
  }
}

TEST_F(TopBarTest, PressesEmitActionsAndTheMenuButtonOnlyOpensTheMenu) {
  bar->set_playing(Playing::yes, InWorld::yes);
  fit(1280);
  step();
  for (const char* id : {"map", "quests", "leaderboard", "fullscreen"}) click(mid(bar->button(id)));
  EXPECT_EQ(actions, (std::vector<std::string>{"map", "quests", "leaderboard", "fullscreen"}));
  actions.clear();

  // The Menu button opens the drop-down and emits nothing; pressing it again closes it.
  click(mid(bar->button("ab-menu")));
  EXPECT_TRUE(actions.empty());
  ASSERT_NE(bar->menu_popup(), nullptr);
  step();
  click(mid(bar->button("ab-menu")));
  step();
  EXPECT_EQ(bar->menu_popup(), nullptr);
  EXPECT_TRUE(actions.empty());
  // And again opens it.
  click(mid(bar->button("ab-menu")));
  step();
  ASSERT_NE(bar->menu_popup(), nullptr);

  // A press elsewhere closes it and still reaches what it was on.
  click(mid(bar->button("leaderboard")));
  step();
  EXPECT_EQ(bar->menu_popup(), nullptr);
  EXPECT_EQ(actions, std::vector<std::string>{"leaderboard"});
  actions.clear();

  // Entries emit the shell's ids.
  for (const char* text : {"Options", "Switch character", "Log out", "Exit game"}) {
    bar->toggle_menu();
    step();
    click(mid(entry(text)));
    step();
    EXPECT_EQ(bar->menu_popup(), nullptr) << text;
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"options", "switch-char", "logout", "exit"}));
}

// The drop-down takes the bar's scale and hangs under the Menu button, right edges lined up.
TEST_F(TopBarTest, MenuHangsUnderTheMenuButtonAtTheBarsScale) {
  const float k = 1.5f;
  bar->set_scale({k, k});
  fit(1280 / k);
  step();
  bar->toggle_menu();
  step();
  engine::Control* p = bar->menu_popup();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->scale().x, k);
  const engine::Rect2 b = bar->button("ab-menu")->get_root_rect();
  const engine::Rect2 m = p->get_root_rect();
  EXPECT_NEAR(m.position.x + m.size.x, b.position.x + b.size.x, 0.5f);
  EXPECT_NEAR(m.position.y, b.position.y + b.size.y + TopBar::MENU_DROP_PX, 0.5f);
  EXPECT_NEAR(m.size.x, p->get_size().x * k, 0.5f);
  EXPECT_GE(p->get_size().x, TopBar::MENU_ENTRY_W_PX);
}

// The shell's way: the bar at the interface factor inside a holder of the page's width.
TEST_F(TopBarTest, FittingInAHolderScalesTheBarAndGivesTheHolderItsHeight) {
  auto* holder = page->make_child<engine::Control>("TopBarHolder");
  holder->set_rect({{0, 0}, {1000, 10}});
  auto* held = static_cast<TopBar*>(holder->add_child(std::make_unique<TopBar>()));
  held->fit_in_holder(1.25f);
  EXPECT_FLOAT_EQ(held->last_width(), 800);
  EXPECT_FLOAT_EQ(held->scale().x, 1.25f);
  EXPECT_FLOAT_EQ(held->get_size().x, 800);
  EXPECT_NEAR(held->get_root_rect().size.x, 1000, 0.5f);
  EXPECT_NEAR(holder->custom_minimum_size().y, held->get_minimum_size().y * 1.25f, 0.01f);
  EXPECT_LE(held->measure(), 800 - TopBar::FIT_SLACK_PX);
  held->fit_in_holder(0);  // no factor: nothing changes
  EXPECT_FLOAT_EQ(held->scale().x, 1.25f);
}

// The page is rebuilt (a theme change) while the Menu is open: the drop-down goes with the bar
// instead of staying on the window root with entries that would press into a freed bar.
TEST_F(TopBarTest, FreeingTheBarClosesItsOpenMenu) {
  bar->toggle_menu();
  step();
  engine::Weak<engine::Control> popup(bar->menu_popup());
  ASSERT_TRUE(popup);
  bar->queue_free();
  bar = nullptr;
  step();
  step();
  EXPECT_FALSE(popup);
  EXPECT_EQ(ui->root->top_popup(), nullptr);
}

// A Menu entry whose action frees the bar (the shell rebuilding the page) is safe.
TEST_F(TopBarTest, AnEntryMayFreeTheBarFromItsAction) {
  bar->action.connect([this](const std::string&) {
    page->remove_child(bar);  // freed at once, from inside the press
    bar = nullptr;
  });
  bar->toggle_menu();
  step();
  click(mid(entry("Options")));
  step();
  EXPECT_EQ(actions, std::vector<std::string>{"options"});
  EXPECT_EQ(ui->root->top_popup(), nullptr);
}

}  // namespace
}  // namespace nadrel
