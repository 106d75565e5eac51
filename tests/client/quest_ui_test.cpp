// The quest layer in the world screen's HUD: the tracker and its placement under the minimap, the
// marks over NPCs, the places the minimap draws, the notes, the quest menu and dialog with their
// answers, the journal, and the getting-started card.
#include "client/keys.h"
#include "client/settings.h"
#include "client/ui/quest_ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/minimap.h"
#include "tests/client/input_click.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/input.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/rich_text_markup.h"

#include <gtest/gtest.h>

#include <functional>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

// Every text of labels, buttons and rich labels under a node, in tree order.
std::vector<std::string> texts_under(const engine::Node* n) {
  std::vector<std::string> out;
  std::function<void(const engine::Node*)> walk = [&](const engine::Node* x) {
    // A hidden control ends the walk for everything beneath it, so texts inside a hidden part
    // count as absent. Rich labels give their text without markup, which lets expectations be
    // written as a player reads them.
    if (auto* c = dynamic_cast<const engine::Control*>(x); c && !c->visible()) return;
    if (auto* l = dynamic_cast<const engine::Label*>(x)) out.push_back(l->text());
    else if (auto* b = dynamic_cast<const engine::Button*>(x)) out.push_back(b->text());
    else if (auto* r = dynamic_cast<const engine::RichTextLabel*>(x)) out.push_back(r->get_parsed_text());
    for (const auto& c : x->children()) walk(c.get());
  };
  walk(n);
  return out;
}
// Compares whole texts: "3/5" is not found inside a longer label.
bool has_text(const engine::Node* n, const std::string& t) {
  for (const auto& s : texts_under(n))
    if (s == t) return true;
  return false;
}
// Returns the first match of both type and name, parents before children. Nodes queued for
// deletion are passed over, because after a redraw an old card can still hang in the tree beside
// its successor of the same name. A null start gives null, so searches can be nested.
template <class T>
T* find_named(engine::Node* n, const std::string& name) {
  if (!n) return nullptr;
  if (auto* t = dynamic_cast<T*>(n); t && n->name() == name && !n->is_queued_for_deletion()) return t;
  for (const auto& c : n->children())
    if (auto* hit = find_named<T>(c.get(), name)) return hit;
  return nullptr;
}

// The default objective stands at 1 of 5, so a quest is unfinished unless a test says otherwise.
// Fields in more replace the defaults whole: giving "objs" drops the wolves instead of adding to
// them.
Json quest(const std::string& id, bool tr, Json more = Json::object()) {
  Json q{{"id", id}, {"name", "Quest " + id}, {"tr", tr}, {"giver", "Mara"}, {"lv", 2},
         {"objs", Json::array({{{"t", "Slay wolves"}, {"n", 5}, {"h", 1}}})}};
  for (auto it = more.begin(); it != more.end(); ++it) q[it.key()] = it.value();
  return q;
}

class QuestUITest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    engine::UiRoot::install(input);
    hud = world->hud;
    q = hud->quests;
    // Both sources read the fixture's members on each call, so a test can move the clock or switch
    // to touch in the middle of a run.
    q->now_source = [this] { return now; };
    q->touch_source = [this] { return touch; };
    keep_choices();
  }
  // Fields in more replace those of the map message. The names matter as well as the ids, since
  // quest marks are given by NPC name.
  void enter_town(const Json& more = Json::object()) {
    Json m = Json{{"npcs", Json::array({{{"id", "npc1"}, {"x", 300}, {"y", 300}, {"n", "Elder Daro"}},
                                        {{"id", "npc2"}, {"x", 400}, {"y", 300}, {"n", "Mara"}},
                                        {{"id", "npc3"}, {"x", 500}, {"y", 300}, {"n", "Pip"}}})}};
    for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
    enter("town", m);
    frames(30);
  }
  void quest_state(const Json& s) { event("quest_state", s); }
  // Null means that no card is shown, be it because the quest is untracked, lies beyond the
  // maximum or the tracker is folded.
  engine::Control* card(const std::string& id) { return find_named<engine::Control>(q->_tracker, "Card:" + id); }
  std::string head_text() {
    auto* head = find_named<engine::Control>(q->_tracker, "Head");
    auto* t = head ? find_named<engine::Label>(head, "Title") : nullptr;
    return t ? t->text() : "";
  }
  // The assertion leaves this helper and not the test that called it: a missing control is
  // reported and the test runs on. The click goes to the middle of the control in root
  // coordinates, through the same input object the UI was installed on.
  void click_on(engine::Control* c) {
    ASSERT_TRUE(c);
    const engine::Rect2 r = c->get_root_rect();
    const Vec2 p = r.position + r.size * 0.5f;
    testing_support::click_through(input, p);
    frames(2);
  }
  // Sends press and release together and dispatches them before the frames run, so the key is no
  // longer held when the test looks at the result.
  void key(int logical) {
    input.push_event(engine::InputEvent::key(41, logical, true));
    input.push_event(engine::InputEvent::key(41, logical, false));
    input.dispatch_pending();
    frames(2);
  }
  // Looks inside the current quest window and gives null when none is open. The abandon
  // confirmation stands outside that window, so its buttons have to be searched for separately.
  engine::Button* button(const std::string& text) {
    std::function<engine::Button*(engine::Node*)> walk = [&](engine::Node* n) -> engine::Button* {
      if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && !n->is_queued_for_deletion()) return b;
      for (const auto& c : n->children())
        if (auto* hit = walk(c.get())) return hit;
      return nullptr;
    };
    return q->window() ? walk(q->window()) : nullptr;
  }
  CharEnt* npc(const std::string& id) { return world->npcs[id].get(); }

  engine::Input input;
  WorldHud* hud = nullptr;
  QuestUI* q = nullptr;
  double now = 100;
  bool touch = false;
};

TEST_F(QuestUITest, TrackerShowsTrackedQuestsWithinMaxAndCountsTheHidden) {
  enter_town();
  // The label is looked up and not written out, because the hint has to name the key that is bound
  // at the moment.
  const std::string J = Keys::label("journal");
  EXPECT_FALSE(q->_tracker_panel->visible()) << "no state yet";
  quest_state({{"main", Json::object()}, {"list", Json::array()}});
  EXPECT_FALSE(q->_tracker_panel->visible()) << "no quests at all";
  // Two quests of which none is tracked: the panel still appears, with a bare heading and the line
  // that tells how to choose.
  quest_state({{"list", Json::array({quest("a", false), quest("b", false)})}});
  EXPECT_TRUE(q->_tracker_panel->visible());
  EXPECT_EQ(head_text(), "QUESTS");
  EXPECT_TRUE(has_text(q->_tracker, "+2 hidden · " + J + " to choose"));
  Json six = Json::array();
  // Six tracked quests against a maximum of 4: cards q0 to q3 are drawn, while the heading counts
  // all six. The two left over are not called hidden; that word is kept for quests that are not
  // tracked. A main quest then raises the count to 7.
  for (int i = 0; i < 6; ++i) six.push_back(quest("q" + std::to_string(i), true));
  quest_state({{"list", six}, {"max", 4}});
  EXPECT_EQ(head_text(), "QUESTS 6");
  EXPECT_TRUE(card("q3") && !card("q4"));
  for (const auto& t : texts_under(q->_tracker)) EXPECT_EQ(t.find("hidden"), std::string::npos);
  quest_state({{"main", {{"name", "The Shard"}, {"text", "Speak to Daro"}, {"chapter", ""}}}, {"list", six}, {"max", 4}});
  EXPECT_EQ(head_text(), "QUESTS 7");
  // Lines: only what is left to do, counts only when more than one is needed.
  quest_state({{"main", {{"name", "The Shard"}, {"text", "Speak to Daro"}, {"done", true}}},
               {"list", Json::array({quest("x", true, {{"objs", Json::array({{{"t", "Wolves"}, {"n", 3}, {"h", 3}},
                                                                             {{"t", "Herbs"}, {"n", 5}, {"h", 1}},
                                                                             {{"t", "Talk"}, {"n", 1}}})}}),
                                     quest("r", true, {{"ready", true}, {"turnin", "Brann"}}),
                                     quest("d", true, {{"objs", Json::array({{{"t", "Done"}, {"n", 2}, {"h", 2}}})}})})}});
  // Wolves at 3 of 3 is left out, Herbs shows 1/5, and Talk needs just one, so it stands without a
  // count.
  EXPECT_EQ(texts_under(card("x")), (std::vector<std::string>{"! Quest x", "Herbs 1/5", "Talk"}));
  // A ready quest shows where to hand it in and drops its objectives, although the default one is
  // still at 1 of 5.
  EXPECT_EQ(texts_under(card("r")), (std::vector<std::string>{"✔ Quest r", "Return to Brann"}));
  // Its one objective is met but the quest is not marked ready, so the title stands alone:
  // readiness comes from the server's flag, not from the counts.
  EXPECT_EQ(texts_under(card("d")), (std::vector<std::string>{"! Quest d"}));
  EXPECT_EQ(texts_under(card("main")), (std::vector<std::string>{"◆ The Shard", "Speak to Daro"})) << "no chapter line";
  // The plain text of a struck line is the same as that of any other, so the style is read from
  // the parsed document.
  auto* line = find_named<engine::RichTextLabel>(card("main"), "Text");
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->document().paragraphs[0].spans[0].style.strike) << "a done objective is struck through";
  // Server text goes into markup escaped.
  quest_state({{"list", Json::array({quest("e", true, {{"objs", Json::array({{{"t", "[color=red]x"}}})}})})}});
  EXPECT_EQ(texts_under(card("e")).back(), "[color=red]x");
}

TEST_F(QuestUITest, TrackerSitsUnderTheMinimapHidesWhileItIsLargeAndFolds) {
  enter_town();
  quest_state({{"list", Json::array({quest("a", true)})}});
  frames(2);
  Minimap* mm = hud->minimap;
  // The minimap is drawn scaled while its size is not, so the height has to be multiplied by the
  // scale to reach its visible lower edge. The tracker starts 10 px below that.
  const float bottom = mm->get_position().y + mm->get_size().y * mm->scale().y;
  EXPECT_NEAR(q->_tracker_panel->get_position().y, bottom + 10, 1.0);
  EXPECT_TRUE(q->_tracker_panel->visible());
  hud->toggle_map();
  frames(2);
  EXPECT_FALSE(q->_tracker_panel->visible());
  hud->toggle_map();
  frames(2);
  EXPECT_TRUE(q->_tracker_panel->visible());
  // The fold control is searched for again after each click, because folding redraws the tracker
  // and the old pointer may no longer be the one on screen.
  auto* fold = find_named<engine::Control>(q->_tracker, "Fold");
  click_on(fold);
  EXPECT_EQ(Settings::inst()->get_value("fold_quests"), Json(true));
  ASSERT_TRUE(find_named<engine::Control>(q->_tracker, "Folded"));
  EXPECT_FALSE(card("a"));
  click_on(find_named<engine::Control>(q->_tracker, "Fold"));
  EXPECT_EQ(Settings::inst()->get_value("fold_quests"), Json(false));
  EXPECT_TRUE(card("a"));
  // A card opens the journal on its quest, without the journal step.
  click_on(card("a"));
  EXPECT_TRUE(q->journal_open());
  EXPECT_EQ(q->_journal_sel, "a");
}

TEST_F(QuestUITest, MarksFollowTheStateAndEveryEntryAndPlacesMatchTheBaseArea) {
  enter_town();
  quest_state({{"npcs", {{"Elder Daro", "!"}, {"Mara", "…"}}}, {"story_npcs", Json::array({"Elder Daro"})},
               {"main", {{"name", "M"}, {"locs", Json::array({{{"m", "town"}, {"x", 10}, {"y", 20}},
                                                              {{"m", "field"}, {"x", 1}, {"y", 1}}})}}},
               {"list", Json::array({quest("a", true, {{"locs", Json::array({{{"m", "town"}, {"x", 5}, {"y", 6}, {"w", 64}, {"h", 32}}})}}),
                                     quest("b", false, {{"locs", Json::array({{{"m", "town"}, {"x", 7}, {"y", 7}}})}})})}});
  ASSERT_TRUE(npc("npc1")->mark_label());
  // Elder Daro has "!" from the server but is also a story NPC, which turns his mark into "*".
  // Mara's "…" is shown as "?". Pip has no entry, so his mark may be missing or hidden.
  EXPECT_TRUE(npc("npc1")->mark_label()->visible());
  EXPECT_EQ(npc("npc1")->mark_label()->text(), "*");
  EXPECT_EQ(npc("npc2")->mark_label()->text(), "?");
  EXPECT_TRUE(!npc("npc3")->mark_label() || !npc("npc3")->mark_label()->visible());
  const Json m = q->map_markers();
  // Four places are given and two remain: the main quest's place in town and that of the tracked
  // quest a. The field lies on another map, and quest b is not tracked. The main quest comes first
  // and is flagged, and the size of an area is passed on.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["main"], 1);
  EXPECT_EQ(m[1]["w"], 64);
  // A new map without quests still takes the kept marks.
  enter("town#3", {{"map_url", "/maps/town.json"},
                   {"npcs", Json::array({{{"id", "npc9"}, {"x", 300}, {"y", 300}, {"n", "Mara"}}})}});
  // The NPC here has a new id and the name Mara, so finding her mark again shows that marks are
  // matched by name and survive a change of map.
  frames(30);
  ASSERT_TRUE(npc("npc9") && npc("npc9")->mark_label());
  EXPECT_EQ(npc("npc9")->mark_label()->text(), "?");
  EXPECT_EQ(q->map_markers().size(), 2u) << "town#3 is the town";
  // A "#" suffix is cut from the area before comparing, a "~" suffix is part of its name:
  // "forest#7" is the forest, "forest~2" is not, and "forest~2#1" is "forest~2". An empty area
  // matches nothing.
  for (const auto& [loc, area, in] : std::vector<std::tuple<Json, std::string, bool>>{
           {{{"m", "forest"}}, "forest#7", true}, {{{"m", "forest"}}, "forest~2", false},
           {{{"m", "forest~2"}}, "forest~2#1", true}, {{{"m", "forest"}}, "", false}}) {
    EXPECT_EQ(QuestUI::in_area(loc, area), in) << area;
  }
  // An empty state takes every mark away.
  quest_state(Json::object());
  // The label may stay in the tree, so visibility is what tells that the mark is gone.
  EXPECT_FALSE(npc("npc9")->mark_label()->visible());
  EXPECT_FALSE(q->_tracker_panel->visible());
}

TEST_F(QuestUITest, NotesGoToTheFeed) {
  enter_town();
  event("quest_note", {{"notes", Json::array({{{"q", "Wolves"}, {"m", "Done!"}, {"done", true}, {"exp", 50}, {"gold", 7}},
                                              {{"q", "Herbs"}, {"m", "2/5"}}})}});
  // Each note becomes one line in the feed. Experience and gold are added when the note has them,
  // so the Herbs note ends after its text.
  EXPECT_EQ(StandInLog::count("hud.feed [color=#f5e2b3]Wolves[/color] — Done!  [color=#b9a0ff]+50 EXP[/color]  "
                              "[color=#f0c46a]+7 gold[/color]"),
            1u);
  EXPECT_EQ(StandInLog::count("hud.feed [color=#f5e2b3]Herbs[/color] — 2/5"), 1u);
}

TEST_F(QuestUITest, MenuOptionsByKindAndTheAnswers) {
  enter_town();
  // The kind decides mark and tag: ready gives "✔" and COMPLETE, offer gives "◆" and NEW QUEST,
  // shop gives "›" and no tag. Story options carry a line above the label with the chapter in
  // capitals, "One" as "ONE"; without a chapter the line ends after its separator.
  event("quest_menu", {{"npc", "Elder Daro"},
                       {"text", "Well met."},
                       {"opts", Json::array({{{"id", "q1"}, {"k", "ready"}, {"label", "Done"}, {"story", true}},
                                             {{"id", "q2"}, {"k", "offer"}, {"label", "Help"}, {"story", true}, {"chapter", "One"}},
                                             {{"id", "q3"}, {"k", "shop"}, {"label", "Trade"}}})}});
  ASSERT_TRUE(q->is_open());
  EXPECT_TRUE(hud->blocking());
  auto* o1 = find_named<engine::Control>(q->window(), "Option:q1");
  auto* o2 = find_named<engine::Control>(q->window(), "Option:q2");
  auto* o3 = find_named<engine::Control>(q->window(), "Option:q3");
  ASSERT_TRUE(o1 && o2 && o3);
  EXPECT_EQ(texts_under(o1), (std::vector<std::string>{"✔", "MAIN STORY · ", "Done", "COMPLETE"}));
  EXPECT_EQ(texts_under(o2), (std::vector<std::string>{"◆", "MAIN STORY · ONE", "Help", "NEW QUEST"}));
  EXPECT_EQ(texts_under(o3), (std::vector<std::string>{"›", "Trade"}));
  // Story options are taller, as they hold that extra line.
  EXPECT_FLOAT_EQ(o2->custom_minimum_size().y, 52);
  EXPECT_FLOAT_EQ(o3->custom_minimum_size().y, 40);
  // Escape leaves a menu open.
  key(27);
  EXPECT_TRUE(q->is_open());
  // A dialog replaces the menu; nothing is sent for the menu.
  event("quest_dialog", {{"mode", "offer"}, {"id", "q2"}, {"npc", "Elder Daro"}, {"name", "Help"},
                         {"objs", Json::array({{{"t", "Wolves"}, {"n", 5}, {"h", 3}}})},
                         {"rw", {{"exp", 20}, {"items", Json::array({Json::array({"Bread", 1}), Json::array({"Herb", 3})})}}}});
  // Closing the menu to make room for the dialog must not count as the player's answer, or the
  // server would take the conversation as ended.
  EXPECT_TRUE(choices.empty());
  EXPECT_FALSE(find_named<engine::Control>(q->window(), "Option:q1"));
  EXPECT_TRUE(has_text(q->window(), "◇ Wolves")) << "an offer ticks nothing";
  EXPECT_FALSE(has_text(q->window(), "3/5"));
  // Reward items are pairs of name and count; a count of 1 is left out, so Bread stands alone.
  EXPECT_TRUE(has_text(q->window(), "Herb ×3"));
  EXPECT_TRUE(has_text(q->window(), "Bread"));
  click_on(button("Accept"));
  frames(4);
  EXPECT_FALSE(q->is_open());
  EXPECT_EQ(choices, (std::vector<std::string>{"accept"}));
  // The answers by mode.
  struct Case {
    Json dialog;
    std::string press, answer;
  };
  for (const Case& c : std::vector<Case>{{{{"mode", "offer"}}, "Decline", "decline"},
                                         {{{"mode", "complete"}, {"objs", Json::array({{{"t", "Wolves"}}})}}, "Complete Quest", "complete"},
                                         {Json::object(), "Close", ""}}) {
    // Answers pile up in the list, so it is emptied before each case. A dialog without a mode
    // still sends an answer when closed, an empty one: the expected list holds one empty string
    // and is not empty.
    choices.clear();
    event("quest_dialog", c.dialog);
    if (c.answer == "complete") EXPECT_FALSE(has_text(q->window(), "OBJECTIVES"));
    ASSERT_TRUE(button(c.press)) << c.press;
    click_on(button(c.press));
    frames(4);
    EXPECT_EQ(choices, (std::vector<std::string>{c.answer})) << c.press;
  }
  // In a dialog that is no offer, progress is shown: 5 of 5 gets a tick, 1 of 2 keeps its count.
  event("quest_dialog", {{"objs", Json::array({{{"t", "Wolves"}, {"n", 5}, {"h", 5}}, {{"t", "Bears"}, {"n", 2}, {"h", 1}}})}});
  EXPECT_TRUE(has_text(q->window(), "✔ Wolves"));
  EXPECT_TRUE(has_text(q->window(), "1/2"));
}

TEST_F(QuestUITest, QuestWindowsCloseOnLeavingAndComeBackWhenAnAnswerFails) {
  enter_town();
  event("input_request", {{"prompt", "__quest__"}, {"valid_options", Json::array({"q1", ""})}});
  event("quest_menu", {{"npc", "Daro"}, {"opts", Json::array({{{"id", "q1"}, {"k", "offer"}, {"label", "Help"}}})}});
  ASSERT_TRUE(q->is_open());
  // Leaving the world takes the window down without using the waiting prompt, unlike the Close
  // button, which sends an empty answer.
  event("world_leave");
  EXPECT_FALSE(q->is_open());
  EXPECT_TRUE(choices.empty()) << "closing answers nothing";
  enter_town();
  const Json prompt{{"prompt", "__quest__"}, {"valid_options", Json::array({"q1", ""})}};
  // The prompt is stored in the game as well as sent as an event, since a refused answer is
  // restored from there.
  game->input_request = prompt;
  event("input_request", prompt);
  event("quest_menu", {{"npc", "Daro"}, {"opts", Json::array({{{"id", "q1"}, {"k", "offer"}, {"label", "Help"}}})}});
  input_code = 400;  // refused: Game gives the prompt back
  click_on(find_named<engine::Control>(q->window(), "Option:q1"));
  // Long enough for the answer to be sent, refused and the prompt to return. The single entry in
  // choices shows that the answer is not repeated by itself.
  frames(12);
  EXPECT_EQ(choices, (std::vector<std::string>{"q1"}));
  EXPECT_TRUE(q->is_open()) << "the same prompt came back after the failed answer";
  EXPECT_TRUE(find_named<engine::Control>(q->window(), "Option:q1"));
}

TEST_F(QuestUITest, JournalListLocksShowsAndAbandons) {
  enter_town();
  // Four quests are tracked, the story quest s1 among them, which fills the maximum of 4; d is the
  // one left out. Its places name A twice, so the note about them has to drop the repetition.
  Json list = Json::array({quest("s1", true, {{"story", true}}), quest("a", true), quest("b", true), quest("c", true),
                           quest("d", false, {{"locs", Json::array({{{"m", "field"}, {"l", "A"}, {"x", 1}, {"y", 1}},
                                                                     {{"m", "cave"}, {"l", "B"}, {"x", 1}, {"y", 1}},
                                                                     {{"m", "field"}, {"l", "A"}, {"x", 2}, {"y", 2}}})}})});
  quest_state({{"main", {{"name", "The Shard"}, {"text", "Go"}}}, {"list", list}, {"max", 4}});
  hud->toggle_journal();
  ASSERT_TRUE(q->journal_open());
  EXPECT_EQ(StandInLog::count("hud.quests.step_done journal"), 0u) << "no checklist: nothing reported";
  EXPECT_TRUE(has_text(q->window(), "4/4 SHOWN · 4"));
  auto* row_d = find_named<engine::Control>(q->window(), "Row:d");
  ASSERT_TRUE(row_d);
  auto* tick = find_named<engine::Button>(row_d, "Tick");
  ASSERT_TRUE(tick);
  EXPECT_TRUE(tick->is_disabled()) << "four tracked, story quest included";
  EXPECT_EQ(tick->tooltip_text_at({}), "Up to 4 side quests can be shown — hide one first");
  // Showing one too many is refused and sends nothing.
  q->_set_shown("d", true);
  // The method is called past the disabled button, which shows that it holds the limit itself.
  EXPECT_TRUE(sent("quest_track").empty());
  // Hiding one frees the others at once.
  click_on(find_named<engine::Button>(find_named<engine::Control>(q->window(), "Row:a"), "Tick"));
  // No new state has come from the server at this point: three quests now count as shown because
  // the client applies the change on its own.
  EXPECT_EQ(sent("quest_track"), (std::vector<Json>{{{"id", "a"}, {"on", false}}}));
  // The row is fetched anew, as the list may have been rebuilt by the click and the earlier
  // pointer would then be stale.
  tick = find_named<engine::Button>(find_named<engine::Control>(q->window(), "Row:d"), "Tick");
  EXPECT_FALSE(tick->is_disabled());
  // Selecting a quest; its places lie elsewhere.
  click_on(find_named<engine::Control>(q->window(), "Card:d"));
  EXPECT_EQ(q->_journal_sel, "d");
  auto* note = find_named<engine::Label>(q->window(), "AwayNote");
  ASSERT_TRUE(note);
  // The places are field A, cave B and field A again while the player is in town: each label is
  // named once, in the order of its first appearance.
  EXPECT_EQ(note->text(), "This quest takes you to A, B — not on this map.");
  // Abandon asks first; a quest state while it asks keeps it on top and answerable.
  click_on(button("Abandon"));
  ASSERT_TRUE(q->abandon_confirm());
  // A new state redraws the journal while the question is open. If the journal then moved to the
  // end of its parent it would cover the confirmation, so the index has to be compared and not
  // just the existence.
  quest_state({{"main", {{"name", "The Shard"}, {"text", "Go"}}}, {"list", list}, {"max", 4}});
  ASSERT_TRUE(q->abandon_confirm());
  EXPECT_GT(q->abandon_confirm()->index_in_parent(), q->window()->index_in_parent());
  std::function<engine::Button*(engine::Node*)> find_btn = [&](engine::Node* n) -> engine::Button* {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == "Abandon") return b;
    for (const auto& c : n->children())
      if (auto* hit = find_btn(c.get())) return hit;
    return nullptr;
  };
  click_on(find_btn(q->abandon_confirm()));
  EXPECT_EQ(sent("quest_abandon"), (std::vector<Json>{{{"id", "d"}}}));
  EXPECT_TRUE(q->journal_open());
  // The quest is gone: the selection falls back to the main quest.
  list.erase(4);
  // The list no longer holds d, which was at position 4. Since the selection pointed at it, a
  // valid one has to be chosen before the details are drawn.
  quest_state({{"main", {{"name", "The Shard"}, {"text", "Go"}}}, {"list", list}, {"max", 4}});
  EXPECT_EQ(q->_journal_sel, "main");
  EXPECT_TRUE(button("Hide from screen"));
  // Escape closes the journal; the key opens and closes it; it stays shut while a dialog is open.
  key(27);
  // Escape closes the journal, which is no answer to the server, while a menu ignores the key.
  EXPECT_FALSE(q->is_open());
  hud->toggle_journal();
  EXPECT_TRUE(q->journal_open());
  hud->toggle_journal();
  EXPECT_FALSE(q->is_open());
  event("quest_dialog", Json::object());
  // The key is ignored here, because opening the journal would replace a dialog that still waits
  // for its answer.
  hud->toggle_journal();
  EXPECT_FALSE(q->journal_open());
}

TEST(QuestJournalMap, ViewBoxAndNotes) {
  // One spot where the player stands: 896 px square, the height decides.
  auto v = QuestUI::journal_view(Json::array({{{"x", 1000}, {"y", 1000}}}), {1000, 1000}, {6400, 6400});
  // The spot with 448 px on each side gives a box of 896 by 896. The view is 360 by 250, so the
  // candidates are 360 / 896 = 0.40, 250 / 896 = 0.28 and the limit 360 / 768 = 0.47; the smallest
  // wins.
  EXPECT_NEAR(v.k, 250.0 / 896, 1e-9);
  // Half the view's width is 180, or about 645 map pixels at this scale, so the left edge lies
  // near 355 and the spot is centred.
  EXPECT_NEAR(v.o.x, 1000 - 180 / v.k, 1e-2);
  // Nothing to mark on a 10 × 8 map: the scale is held at 360 / 768.
  v = QuestUI::journal_view(Json::array(), {0, 0}, {320, 256});
  // The map measures 320 by 256 px. Fitting it would give a scale near 1, far above 0.47, so the
  // limit applies.
  EXPECT_NEAR(v.k, 360.0 / 768, 1e-9);
  // At this scale the map is 150 px wide in a view of 360, so it is centred with 105 px free on
  // the left.
  EXPECT_NEAR((0 - v.o.x) * v.k, (360 - 320 * v.k) / 2, 1e-3);
  // Three places and a far player: all four points with 448 px to spare.
  const Json three = Json::array({{{"x", 100}, {"y", 100}}, {{"x", 200}, {"y", 150}, {"w", 50}, {"h", 50}}, {{"x", 300}, {"y", 120}}});
  v = QuestUI::journal_view(three, {3000, 2000}, {6400, 6400});
  // The box is 3796 by 2796, giving 360 / 3796 = 0.095 and 250 / 2796 = 0.089, so the height
  // decides. The player is part of the box even when far from the places.
  const double bw = 3000 + 448 - (100 - 448), bh = 2000 + 448 - (100 - 448);
  EXPECT_NEAR(v.k, std::min({360 / bw, 250 / bh, 360.0 / 768}), 1e-9);
  // An empty list and a list with a place on this map differ: the first has a note of its own, the
  // second needs none.
  EXPECT_EQ(QuestUI::away_note(Json::array(), "town"), "Nothing to mark on the map.");
  EXPECT_EQ(QuestUI::away_note(Json::array({{{"m", "town"}, {"x", 1}, {"y", 1}}}), "town"), "");
}

TEST_F(QuestUITest, TutorialCardTakesStepsOnceAndFinishes) {
  enter_town();
  const Json steps = Json::array({"move", "talk", "journal", "sprint"});
  event("tutorial_state", {{"active", true}, {"steps", steps}, {"done", Json::array({"stray"})}});
  ASSERT_TRUE(q->_tut_panel->visible());
  EXPECT_EQ(q->tut_head()->text(), "GETTING STARTED · 0/4") << "a stray id counts for nothing";
  EXPECT_EQ(q->tut_title()->text(), "Find your feet");
  // The key label is shown in capitals inside the text, so the expected one is raised as well. The
  // cast keeps toupper defined for bytes above 127.
  std::string up = Keys::label("up");
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(q->tut_body()->get_parsed_text().find(" " + up + " "), std::string::npos);
  EXPECT_TRUE(q->tut_body()->document().paragraphs[0].spans[1].style.background) << "a key cap";
  EXPECT_EQ(q->tut_pips()->child_count(), 4u);
  // Walking 1.5 s in total reports "move" once.
  world->me->moving = true;
  // Forty ticks of 0.05 s make 2 s, past the 1.5 s that are needed; one entry shows that the step
  // is not reported again in the remaining time. The card moves on to the next step without
  // waiting for the server.
  for (int i = 0; i < 40; ++i) q->tick(0.05);
  world->me->moving = false;
  EXPECT_EQ(sent("tutorial_done"), (std::vector<Json>{{{"step", "move"}}}));
  EXPECT_EQ(q->tut_title()->text(), "Meet the villagers");
  q->step_done("move");
  q->step_done("kill");
  EXPECT_EQ(sent("tutorial_done").size(), 1u) << "done and unlisted steps send nothing";
  // Talking comes from a quest menu; the journal from its key.
  event("quest_menu", {{"npc", "Daro"}});
  EXPECT_EQ(sent("tutorial_done").back(), Json({{"step", "talk"}}));
  // The menu has to go first, since the journal key does nothing while another quest window is
  // open.
  q->_close();
  hud->toggle_journal();
  EXPECT_EQ(sent("tutorial_done").back(), Json({{"step", "journal"}}));
  q->_close();
  // The sprint timer.
  world->me->sprinting = true;
  // Twenty-two ticks make 1.1 s, enough for the sprint step, which has a timer of its own.
  for (int i = 0; i < 22; ++i) q->tick(0.05);
  world->me->sprinting = false;
  EXPECT_EQ(sent("tutorial_done").back(), Json({{"step", "sprint"}}));
  EXPECT_EQ(sent("tutorial_done").size(), 4u);
  // Finished: the card holds for 9 s, then goes.
  event("tutorial_state", {{"active", false}, {"steps", steps}, {"done", steps},
                           {"reward", {{"gold", 50}, {"items", Json::array({Json::array({"Bread", 2})})}}}});
  EXPECT_EQ(q->tut_head()->text(), "GETTING STARTED · DONE");
  // The reward is put together from the gold and the item pairs, here with the count in front of
  // the name.
  EXPECT_EQ(q->tut_body()->get_parsed_text(),
            "Reward: 50 gold, 2× Bread. Follow the main quest under the minimap to restore the first shard.");
  EXPECT_FALSE(q->tut_skip()->visible());
  now += 5;
  // A repeated state without the reward arrives 5 s into the hold. It must neither hide the card
  // early nor restart the hold.
  event("tutorial_state", {{"active", false}, {"steps", steps}, {"done", steps}});
  EXPECT_TRUE(q->_tut_panel->visible()) << "held";
  now += 5;
  // About 593 frames of 16 ms, 9.5 s in all, so the hold ends whether counted by the clock or by
  // the frames.
  frames(int(9.5 / 0.016));
  EXPECT_FALSE(q->_tut_panel->visible());
}

TEST_F(QuestUITest, TutorialTextsKeysTouchAndTheServersOwnList) {
  enter_town();
  // The server's texts keep their markup; {E} and {B} become key caps, escaped.
  event("tutorial_state", {{"active", true}, {"steps", Json::array({"dig"})}, {"server", true}, {"head", "HOMESTEAD"},
                           {"texts", {{"dig", Json::array({"Dig", "Press {E} then [b]{B}[/b]"})}}}});
  EXPECT_EQ(q->tut_head()->text(), "HOMESTEAD · 0/1");
  EXPECT_EQ(q->tut_title()->text(), "Dig");
  // The expected text is built with the same key caps and then stripped, because the label returns
  // its text without markup.
  const std::string want =
      "Press " + QuestUI::kbd(Keys::label("interact")) + " then [b]" + QuestUI::kbd(Keys::label("build")) + "[/b]";
  EXPECT_EQ(q->tut_body()->get_parsed_text(), engine::RichTextMarkup::strip(want));
  world->me->moving = true;
  for (int i = 0; i < 40; ++i) q->tick(0.05);
  // The step is listed and still open, so the server flag is what keeps it from being reported.
  q->step_done("dig");
  EXPECT_TRUE(sent("tutorial_done").empty()) << "the server tracks its own list";
  // A "[" key label stays text.
  EXPECT_EQ(QuestUI::kbd("["), "[bgcolor=#ecc8771f][color=#ffe08a][b] [lb] [/b][/color][/bgcolor]");
  // Touch bodies, and a state turning inactive with steps open hides the card at once.
  touch = true;
  event("tutorial_state", {{"active", true}, {"steps", Json::array({"move", "quest"})}, {"done", Json::array()}});
  // The touch text replaces the one with key names. The check below covers a step whose text is
  // the same on both.
  EXPECT_EQ(q->tut_body()->get_parsed_text(), "Drag the joystick (bottom left) to walk.");
  EXPECT_EQ(QuestUI::step_text("quest", true)[1], QuestUI::step_text("quest", false)[1]);
  // One of two steps is done, so this is a tutorial broken off and not completed: no finish card
  // and no hold.
  event("tutorial_state", {{"active", false}, {"steps", Json::array({"move", "quest"})}, {"done", Json::array({"move"})}});
  EXPECT_FALSE(q->_tut_panel->visible());
  // A repeated id is no finished list: no finish card.
  event("tutorial_state", {{"active", true}, {"steps", Json::array({"move", "quest"})}, {"done", Json::array()}});
  // Two done entries equal the number of steps, so comparing counts would call the list finished.
  // Each step has to be looked up, and "quest" is missing.
  event("tutorial_state", {{"active", false}, {"steps", Json::array({"move", "quest"})}, {"done", Json::array({"move", "move"})}});
  EXPECT_FALSE(q->_tut_panel->visible());
  EXPECT_NEAR(q->pip_alpha(0), 1.0, 1e-6);
  EXPECT_NEAR(q->pip_alpha(0.8), 0.44, 1e-6);
}

}  // namespace
}  // namespace nadrel
