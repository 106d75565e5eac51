// The guild window: its rules over a state (rights, tabs, the list's button, prices and caps with
// their defaults, leaving, the member action menu, the titles copy, the settings body, finding an
// online name), and the window headless against a scripted server: the tab kept across a change,
// the level card, founding and leaving refused without a request, and the settings posted.
#include "client/ui/windows/guild_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

// Starts from an explicit array so that an empty list gives [] and not null.
Json perms(std::initializer_list<const char*> p) {
  Json out = Json::array();
  for (const char* s : p) out.push_back(s);
  return out;
}

// The state of a player inside a level 2 guild. `members_n` is independent of the three member
// rows, so the default gives "Members (4)" over three rows. `rank` goes into both `me` and the
// player's own row, while `rights` goes into `me` alone. Mira holds title 1, Scout; nobody holds
// title 2, Herald.
Json member_state(const char* rank, Json rights, int members_n = 4, Json apps = Json::array()) {
  return Json{{"guild", {{"name", "Night Owls"}, {"level", 2}, {"members_n", members_n}, {"cap", 30}, {"join_mode", "apply"},
                         {"upgrade_cost", 250000}, {"next_cap", 40},
                         {"titles", Json::array({Json{{"id", 1}, {"name", "Scout"}, {"perms", perms({"invite"})}},
                                                 Json{{"id", 2}, {"name", "Herald"}, {"perms", Json::array()}}})}}},
              {"me", {{"rank", rank}, {"label", "Leader"}, {"perms", std::move(rights)}}},
              {"members", Json::array({Json{{"key", "me"}, {"name", "Aria"}, {"rank", rank}, {"me", true}, {"online", true}},
                                       Json{{"key", "o"}, {"name", "Oren"}, {"rank", "officer"}},
                                       Json{{"key", "m"}, {"name", "Mira"}, {"rank", "member"}, {"title_id", 1}}})},
              {"applications", std::move(apps)},
              {"gold", 300000}};
}

const Json kAll = perms({"invite", "accept", "settings", "upgrade", "officers", "titles", "transfer", "kick"});

// Keeps only the labels, so one comparison covers which entries a menu has and their order. The
// request body, confirmation and danger flag are checked separately.
std::vector<std::string> labels(const std::vector<GuildWindow::MenuEntry>& menu) {
  std::vector<std::string> out;
  for (const auto& e : menu) out.push_back(e.label);
  return out;
}

TEST(GuildRules, RightsTabsListButtonsAndPrices) {
  // A `me` that is a plain string must give no rights rather than fail on the lookup.
  EXPECT_FALSE(GuildWindow::has(Json{{"me", "leader"}}, "invite")) << "`me` not a record";
  EXPECT_TRUE(GuildWindow::has(member_state("leader", kAll), "kick"));
  using Tabs = std::vector<GuildWindow::Tab>;
  // A state without a guild gets the two tabs for outsiders.
  EXPECT_EQ(GuildWindow::tabs_for(Json::object()), (Tabs{{"find", "Find a guild"}, {"found", "Found a guild"}}));
  EXPECT_EQ(GuildWindow::tabs_for(member_state("member", Json::array())), (Tabs{{"overview", "Overview"}, {"members", "Members (4)"}}));
  // The right to accept adds the applications tab, and with none waiting the label carries no
  // "(0)". Being last also shows that this right alone brings no settings tab.
  EXPECT_EQ(GuildWindow::tabs_for(member_state("officer", perms({"accept"}))).back(), (GuildWindow::Tab{"apps", "Applications"}));
  // Applications are counted whatever they contain: three empty records give "(3)".
  const Tabs three = GuildWindow::tabs_for(member_state("leader", kAll, 4, Json::array({Json::object(), Json::object(), Json::object()})));
  EXPECT_EQ(three, (Tabs{{"overview", "Overview"}, {"members", "Members (4)"}, {"apps", "Applications (3)"}, {"settings", "Settings"}}));

  const Json applied{{"applied", Json::array({Json{{"id", 5}}})}};
  struct Case {
    Json entry;
    const char* button;
  };
  // The order of the rules matters. Guild 5 is both invite-only and full, yet having applied wins,
  // so the player can still withdraw. Guild 6 at 20 of 20 shows "Full" before its mode is
  // considered, and an unknown mode falls back to "Apply".
  const Case cases[] = {
      {Json{{"id", 5}, {"join_mode", "invite"}, {"members", 20}, {"cap", 20}}, "Withdraw"},
      {Json{{"id", 6}, {"join_mode", "invite"}, {"members", 1}, {"cap", 20}}, "Invite only"},
      {Json{{"id", 6}, {"join_mode", "apply"}, {"members", 20}, {"cap", 20}}, "Full"},
      {Json{{"id", 6}, {"join_mode", "open"}, {"members", 3}, {"cap", 20}}, "Join"},
      {Json{{"id", 6}, {"join_mode", "apply"}, {"members", 3}, {"cap", 20}}, "Apply"},
      {Json{{"id", 6}, {"join_mode", "odd"}, {"members", 3}, {"cap", 20}}, "Apply"},
  };
  for (const Case& c : cases) EXPECT_EQ(GuildWindow::list_button(c.entry, applied), c.button) << c.entry.dump();

  // The constant is only a fallback; a price in the state's `costs` replaces it, as the 10 below
  // does.
  EXPECT_EQ(GuildWindow::cost(Json::object(), "create", GuildWindow::CREATE_COST), 50000);
  EXPECT_EQ(GuildWindow::cost(Json{{"costs", {{"rename", 10}}}}, "rename", GuildWindow::RENAME_COST), 10);
  EXPECT_EQ(GuildWindow::gold(50000), "50,000 g");
  // Caps are keyed by the level as a string, and the value may be a number or a string. Both come
  // out as text, and a level that isn't listed gives an empty string.
  const Json caps{{"costs", {{"caps", {{"1", 20}, {"3", "40"}}}}}};
  EXPECT_EQ(GuildWindow::cap_of(caps, 1), "20");
  EXPECT_EQ(GuildWindow::cap_of(caps, 3), "40");
  EXPECT_EQ(GuildWindow::cap_of(caps, 2), "");
  EXPECT_EQ(GuildWindow::mode("invite"), "Invite only");
  // An unknown mode is shown as it came.
  EXPECT_EQ(GuildWindow::mode("guests"), "guests");

  // Leaving: a leader alone disbands; a leader with members may not leave.
  EXPECT_EQ(GuildWindow::leave_label(member_state("leader", kAll, 1)), "Leave & disband");
  EXPECT_FALSE(GuildWindow::leave_refused(member_state("leader", kAll, 1)));
  EXPECT_EQ(GuildWindow::leave_label(member_state("leader", kAll, 4)), "Leave guild");
  EXPECT_TRUE(GuildWindow::leave_refused(member_state("leader", kAll, 4)));
  // The officer holds every right in kAll and may still leave: the rank decides here, not the
  // rights.
  EXPECT_FALSE(GuildWindow::leave_refused(member_state("officer", kAll, 4)));
}

TEST(GuildRules, TheMemberActionMenu) {
  const Json leader = member_state("leader", kAll);
  // A reference into `leader`, which must therefore outlive it and stay unchanged.
  const Json& rows = leader["members"];
  struct Case {
    Json state;
    Json member;
    std::vector<std::string> menu;
  };
  // Lacks "transfer", so "Make leader" must be missing from each menu built from this state.
  const Json officer_rights = member_state("officer", perms({"officers", "kick", "titles"}));
  // Mira already has Scout, so she is offered Herald and "Clear title"; Nell has no title, so she
  // is offered both and nothing to clear. Oren, an officer, gets no title entries even from the
  // leader.
  const Case cases[] = {
      {leader, rows[0], {}},  // the player's own row
      {leader, Json{{"key", "l"}, {"rank", "leader"}}, {}},
      {leader, rows[1], {"⬇ Make Member", "♛ Make leader", "✕ Remove from guild"}},
      {leader, rows[2], {"⬆ Make Officer", "🏷 Title: Herald", "🏷 Clear title", "♛ Make leader", "✕ Remove from guild"}},
      {leader, Json{{"key", "n"}, {"name", "Nell"}, {"rank", "member"}},
       {"⬆ Make Officer", "🏷 Title: Scout", "🏷 Title: Herald", "♛ Make leader", "✕ Remove from guild"}},
      {officer_rights, rows[1], {"⬇ Make Member"}},  // not above another officer
      {officer_rights, rows[2], {"⬆ Make Officer", "🏷 Title: Herald", "🏷 Clear title", "✕ Remove from guild"}},
      {member_state("member", Json::array()), rows[2], {}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(GuildWindow::member_menu(c.state, c.member)), c.menu) << c.member.dump();
  // The indexes below follow Mira's menu in the cases above: 2 is "Clear title", 3 is "Make
  // leader" and 4 is "Remove from guild".
  const auto menu = GuildWindow::member_menu(leader, rows[2]);
  // Clearing sends an explicit null, so the key is present in the request.
  EXPECT_EQ(menu[2].body, (Json{{"key", "m"}, {"title_id", nullptr}}));
  EXPECT_EQ(menu[3].confirm, "Hand «Night Owls» to Mira? You become an Officer.");
  EXPECT_TRUE(menu[4].danger);
}

TEST(GuildRules, TitlesCopySettingsBodyAndOnlineNames) {
  const Json copy = GuildWindow::titles_copy(member_state("leader", kAll)["guild"]);
  EXPECT_EQ(copy, (Json::array({Json{{"name", "Scout"}, {"perms", perms({"invite"})}, {"id", 1}},
                                Json{{"name", "Herald"}, {"perms", Json::array()}, {"id", 2}}})));
  const std::string long_text(250, 'a');
  const Json g{{"join_mode", "invite"}};
  // With no mode chosen, the guild's present one is sent; with neither, as in the next check, it
  // is "open". The description is cut from 250 to 200 characters.
  EXPECT_EQ(GuildWindow::settings_body("", g, false, long_text),
            (Json{{"join_mode", "invite"}, {"listed", false}, {"description", std::string(200, 'a')}}));
  EXPECT_EQ(GuildWindow::settings_body("", Json::object(), true, "")["join_mode"], "open");
  // "é" takes two bytes in UTF-8, so the 200 characters kept are 201 bytes. A cut at 200 bytes
  // would lose the last "b".
  EXPECT_EQ(GuildWindow::settings_body("apply", g, true, "é" + std::string(199, 'b') + "cut")["description"], "é" + std::string(199, 'b'))
      << "cut by characters, not bytes";

  const Json one = Json::array({Json{{"name", "Bob"}, {"pid", "p1"}}, Json{{"name", "Wren"}, {"pid", "p2"}}});
  const Json two = Json::array({Json{{"name", "Bob"}, {"pid", "p1"}}, Json{{"name", "BOB"}, {"pid", "p3"}}});
  std::string why;
  // Spaces around the name and its case are ignored, so " bob " finds Bob.
  EXPECT_EQ(GuildWindow::online_pid(one, " bob ", &why), "p1");
  // Two online players match once case is ignored. The result is empty with a reason in `why`,
  // since taking the first could pick the wrong person.
  EXPECT_EQ(GuildWindow::online_pid(two, "bob", &why), "");
  EXPECT_EQ(why, GuildWindow::SEVERAL_NAMED_TEXT);
  EXPECT_EQ(GuildWindow::online_pid(one, "Zed", &why), "");
  EXPECT_EQ(why, GuildWindow::NOBODY_NAMED_TEXT);
}

class GuildWindowTest : public test::HttpWindowFixture {
 protected:
  // Opens the window and answers its first state request, so a test can read the body as soon as
  // this returns. The interface takes ownership; `win` only points at the window.
  GuildWindow* open(const Json& state) {
    win = ui->open(std::make_unique<GuildWindow>(), "guild");
    win->setup();
    settle();
    answer("/api/guild", state);
    return win;
  }
  // Matches a whole text exactly, so a name inside a longer sentence doesn't count.
  bool shows(const std::string& text) {
    auto t = texts(win->body);
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  GuildWindow* win = nullptr;
};

TEST_F(GuildWindowTest, TheTabStaysAcrossAChangeAndTheOverviewFollowsTheState) {
  open(member_state("leader", kAll));
  EXPECT_EQ(win->title_label->text(), "«NIGHT OWLS»");
  // Each number comes from the state: level 2 + 1, `next_cap` 40, `upgrade_cost` 250,000 and
  // `gold` 300,000.
  EXPECT_TRUE(shows("Level 3 raises the cap to 40 members for 250,000 g (you have 300,000 g)."));
  EXPECT_TRUE(button_named(win->body, "Upgrade to level 3"));

  // A leader with members may not leave: the status says why and nothing is sent.
  button_named(win->body, "Leave guild")->pressed.emit();
  settle();
  EXPECT_EQ(win->status_text, GuildWindow::LEADER_CANT_LEAVE_TEXT);
  EXPECT_TRUE(bodies("/api/guild/leave").empty());

  win->show_tab(1);
  settle();
  EXPECT_EQ(win->tab_key, "members");
  win->post("/api/guild/kick", Json{{"key", "m"}});
  settle();
  // Both the count and the rows have to change: the tab label reads `members_n`, while Mira
  // disappears only because her row, index 2, is erased.
  Json after = member_state("leader", kAll, 3);
  after["members"].erase(2);
  after["msg"] = "Member removed.";
  answer("/api/guild/kick", after);
  EXPECT_EQ(win->tab_key, "members") << "the tab shown stays";
  EXPECT_EQ(win->tab_buttons()[1]->text(), "Members (3)");
  EXPECT_EQ(win->status_text, "Member removed.");
  EXPECT_FALSE(shows("Mira"));

  // A refusal of status 200 is a failure; the state stays as it was.
  win->post("/api/guild/kick", Json{{"key", "o"}});
  settle();
  Json refused = after;
  refused.erase("msg");
  refused["error"] = "You may not remove that member.";
  answer("/api/guild/kick", refused);
  EXPECT_EQ(win->status_text, "You may not remove that member.");
  EXPECT_FALSE(win->status_success);

  // At the highest level there is no upgrade.
  Json top = member_state("leader", kAll);
  // A missing `upgrade_cost` alone marks the highest level; `next_cap` is still 40 in this state.
  top["guild"].erase("upgrade_cost");
  win->refresh();
  settle();
  answer("/api/guild", top);
  // The members tab is still the one shown, so the overview must be selected before its texts can
  // be read.
  win->show_tab(0);
  settle();
  EXPECT_TRUE(shows("Your guild is at the highest level."));
  EXPECT_FALSE(button_named(win->body, "Upgrade to level 3"));
}

TEST_F(GuildWindowTest, OutsideAGuildFoundingWantsANameAndTheGold) {
  // The gold is one short of the 50,000 price, the nearest value that must still disable the
  // button.
  open(Json{{"guild", nullptr}, {"gold", 49999}, {"char", {{"name", "Aria"}}}, {"applied", Json::array()}});
  EXPECT_EQ(win->title_label->text(), "GUILDS");
  // The list of guilds has a request of its own, answered separately from the state.
  answer("/api/guild/list", Json{{"guilds", Json::array()}});
  EXPECT_TRUE(shows(GuildWindow::NO_GUILDS_TEXT));
  win->show_tab(1);
  settle();
  EXPECT_TRUE(shows("Founding costs 50,000 g — you have 49,999 g. Aria becomes its leader; the name shows over every member's head."));
  EXPECT_TRUE(button_named(win->body, "Found for 50,000 g")->is_disabled());
  // Calls found() directly, past the disabled button. The gold is short as well, yet the status
  // asks for a name, so the name is checked first and spaces alone don't count as one.
  win->found("   ");
  EXPECT_EQ(win->status_text, GuildWindow::PICK_NAME_TEXT);
  EXPECT_TRUE(bodies("/api/guild/create").empty());

  Json none{{"in_character", false}};
  win->refresh();
  settle();
  answer("/api/guild", none);
  // Comparing the complete list shows that nothing of the earlier tabs is left in the body.
  EXPECT_EQ(texts(win->body), std::vector<std::string>{GuildWindow::NO_CHARACTER_TEXT});
}

TEST_F(GuildWindowTest, SettingsPostTheTickedModeAndTheTitlesCopy) {
  open(member_state("leader", kAll));
  // Index 3 is the settings tab only because kAll also brings the applications tab; with fewer
  // rights the index would shift.
  win->show_tab(3);
  settle();
  ASSERT_EQ(win->tab_key, "settings");
  auto* invite = dynamic_cast<engine::CheckBox*>(win->body->find_child("mode_invite"));
  auto* apply = dynamic_cast<engine::CheckBox*>(win->body->find_child("mode_apply"));
  ASSERT_TRUE(invite && apply);
  EXPECT_TRUE(apply->is_checked());
  click(mid(invite));
  settle();
  EXPECT_TRUE(invite->is_checked());
  EXPECT_FALSE(apply->is_checked()) << "the modes exclude each other";
  dynamic_cast<engine::TextBox*>(win->body->find_child("description"))->set_text("Hoot.");
  click(mid(button_named(win->body, "Save")));
  settle();
  // The state never mentions `listed`, so its box starts ticked and true is sent. The list holds
  // one body, so Save posts exactly once.
  EXPECT_EQ(bodies("/api/guild/settings"), (std::vector<Json>{{{"join_mode", "invite"}, {"listed", true}, {"description", "Hoot."}}}));

  // Five titles: "+ Add title" adds up to the maximum and no more.
  for (int i = 0; i < 4; ++i) {
    button_named(win->body, "+ Add title")->pressed.emit();
    settle();
  }
  EXPECT_EQ(win->titles.size(), 5u);
  button_named(win->body, "Save titles")->pressed.emit();
  settle();
  // at(0) throws if no request was sent, so a silent "Save titles" fails the test here.
  const Json sent = bodies("/api/guild/titles").at(0)["titles"];
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0]["id"], 1) << "a title from the server keeps its id";
  EXPECT_FALSE(sent[4].contains("id")) << "a new one has none";
}

}  // namespace
}  // namespace nadrel
