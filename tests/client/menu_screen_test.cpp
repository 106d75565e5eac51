// The menu screen on a scene tree with the real Game and UI services, driven by server events on
// Game's bus and by real clicks and keys; answers are read where they leave the client, as
// requests to the (scripted) HTTP transport.
#include "client/ui/menu_screen.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/hero_card.h"
#include "client/ui/ui.h"
#include "tests/client/api_fake_http.h"
#include "tests/engine/ui/ui_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/platform/user_dir.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/text_field.h"
#include "engine/ui/texture_rect.h"
#include "client/ui/style.h"

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::FakeHttp;
using testing_support::http_reply;

// Drives the menu with emitted events, clicks and typed keys, and reads the outcome from its
// overlay, its card and the request bodies caught by the fake transport. event() emits on Game's
// bus and steps the tree; output() and prompt() go through it, and text must be sent before the
// question whose card is to show it. answers() returns the choices sent since the test began, so
// later expectations repeat the earlier answers. Cards belong to the overlay of the moment and are
// fetched again after a new list arrives.
const std::string CLEAR = "\x1b[2J\x1b[H";

// Covers the three shapes of a slot: a full save that is active, a save without region, gold or
// look, and a null save for an empty slot.
Json title_slots() {
  return Json{
      {"slots", Json::array({Json{{"slot", 0},
                                  {"active", true},
                                  {"save",
                                   {{"name", "Aria"},
                                    {"level", 12},
                                    {"cls", "Warrior"},
                                    {"region", "Brightwater"},
                                    {"gold", 12345},
                                    {"look", Json::object()}}}},
                             Json{{"slot", 1}, {"save", {{"name", "Corvin"}, {"level", 3}, {"cls", "Mage"}}}},
                             Json{{"slot", 2}, {"save", nullptr}}})}};
}

// Gives nine answers grouped by verb, from play:0 to del:2. These are the strings the hero cards'
// buttons send back, so deleting slot 1 is expected as del:1.
Json slot_answers() {
  Json v = Json::array();
  for (const char* verb : {"play", "new", "del"})
    for (int i = 0; i < 3; ++i) v.push_back(std::string(verb) + ":" + std::to_string(i));
  return v;
}

// Searches depth first and returns the first node that matches by type and name. A null start
// gives null, so an absent overlay can be passed in.
template <class T>
T* find_named(engine::Node* n, const std::string& name) {
  if (!n) return nullptr;
  // A node waiting for deletion does not count as a match, since a replaced node may still hang in
  // the tree under the same name.
  if (auto* t = dynamic_cast<T*>(n); t && n->name() == name && !n->is_queued_for_deletion()) return t;
  for (std::size_t i = 0; i < n->child_count(); ++i)
    if (T* t = find_named<T>(n->child_at(i), name)) return t;
  return nullptr;
}

// Appends to out without clearing it, so a caller that reuses a vector clears it first. A node
// queued for deletion is left out with its whole subtree, which keeps a replaced overlay's cards
// and bars from being counted with the new ones.
template <class T>
void collect(engine::Node* n, std::vector<T*>& out) {
  if (!n || n->is_queued_for_deletion()) return;
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (std::size_t i = 0; i < n->child_count(); ++i) collect(n->child_at(i), out);
}

class MenuScreenTest : public engine::test::UiTest {
 protected:
  void SetUp() override {
    engine::set_user_data_dir(dir.path());
    engine::CommandLine::set(std::vector<std::string>{});
    // Overrides the variable with no value, so that a setting in the environment of the machine
    // does not make the menu leave out its first list.
    engine::env_override("NADREL_DROP_TITLE", std::nullopt);
    root->set_viewport_size({1280, 800});
    api = tree.root()->make_child<Api>();
    api->base = "http://play.test";
    game = tree.root()->make_child<Game>();
    game->session_id = "s1";
    ui = tree.root()->make_child<UI>();
    ui->set_screen({1280, 800});
    // Every request gets the same 200 reply, so the tests depend on what the client sends and not
    // on what comes back.
    http.responder = [](const engine::HttpRequest&) -> std::optional<engine::HttpResponse> {
      return http_reply(200, {"Content-Type: application/json"}, R"({"ok":true})");
    };
    menu = root->make_child<MenuScreen>();
    game->net_state.connect([this](const std::string&) {});
    log_sink = engine::add_log_sink([this](engine::LogKind, const std::string& text,
                                           const engine::SourceLocation&) { logs.push_back(text); });
    step();
  }
  void TearDown() override {
    // The sink's lambda holds this and writes to logs. Left registered, it would be called after
    // the fixture is gone.
    engine::remove_log_sink(log_sink);
    engine::env_clear_overrides();
    engine::set_user_data_dir({});
  }

  // The step after the signal lets layout and queued deletions catch up before the test looks at
  // the screen or clicks on it.
  void event(const std::string& name, const Json& data) {
    game->server_event.emit(name, data);
    step();
  }
  void output(const std::string& text) { event("output", Json{{"text", text}}); }
  // The hint key is added only when a hint is given, so the tests can also reach the case where
  // the placeholder has to come from the prompt.
  void prompt(const std::string& text, Json valid, const std::string& hint = "") {
    Json d{{"prompt", text}, {"valid_options", std::move(valid)}};
    if (!hint.empty()) d["hint"] = hint;
    event("input_request", d);
  }
  // The answers sent so far, in order.
  std::vector<std::string> answers() {
    // Runs what is still waiting in the main queue, so that a request depending on it is counted.
    engine::drain_main_queue();
    std::vector<std::string> out;
    for (const auto& c : http.calls_to("/api/session/input")) {
      auto j = engine::json_parse(c->request.body);
      // A JSON body without a choice shows up as "?" and so fails the comparison instead of
      // passing unnoticed.
      if (j) out.push_back(engine::jstr(*j, "choice", "?"));
    }
    return out;
  }
  void click_on(engine::Control* c) {
    // A failed ASSERT leaves only this helper. The test itself goes on with the failure recorded,
    // so a null control costs the click and not a crash here.
    ASSERT_NE(c, nullptr);
    const engine::Rect2 r = c->get_root_rect();
    // Clicks the centre of the control in root coordinates, so the click passes through the normal
    // hit test and a control covered by another one would not get it.
    click(r.position.x + r.size.x / 2, r.position.y + r.size.y / 2);
    step();
  }
  engine::Button* button_with(const std::string& text) {
    std::vector<engine::Button*> all;
    collect(root, all);
    // The text must match exactly and the button's own visible flag must be set. Without a match
    // the result is null, which click_on reports.
    for (auto* b : all)
      if (b->text() == text && b->visible()) return b;
    return nullptr;
  }
  std::vector<HeroCard*> cards() {
    std::vector<HeroCard*> out;
    collect(menu->overlay(), out);
    return out;
  }
  int asks() {
    // The retry is observed through its log line. Matching a part of the line leaves room for
    // other text around it, but a change to this wording must be made here too.
    return int(std::count_if(logs.begin(), logs.end(), [](const std::string& l) {
      return l.find("[title] no character screen yet") != std::string::npos;
    }));
  }

  testing_support::TempDir dir;
  FakeHttp http;
  Api* api = nullptr;
  Game* game = nullptr;
  UI* ui = nullptr;
  MenuScreen* menu = nullptr;
  engine::LogSinkId log_sink{};
  std::vector<std::string> logs;
};

TEST_F(MenuScreenTest, PromptCardTakesCaptionBodyAndLabelsAndAButtonSendsItsAnswer) {
  output(CLEAR +
         "\x1b[33m╔═══ The Old Mill ═══╗\x1b[0m\n║ The wheel creaks. ║\n║ [1] Go inside ║\n║ [2] Walk on "
         "║\n╚═══╝\n");
  // Four answers make three buttons: the second "2" is dropped, and "q", which has neither a line
  // in the output nor a default label, shows itself.
  prompt("What now?", Json::array({"1", "2", "2", "q"}));
  ASSERT_EQ(menu->overlay_kind(), MenuScreen::Overlay::prompt);
  EXPECT_EQ(menu->card_caption(), "The Old Mill");
  EXPECT_EQ(menu->card_body(), "The wheel creaks.");
  auto buttons = menu->option_buttons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0]->text(), "Go inside");
  EXPECT_EQ(buttons[1]->text(), "Walk on");
  EXPECT_EQ(buttons[2]->text(), "q");
  // The label has replaced the key on the button, so the tooltip is where the player can still see
  // it.
  EXPECT_EQ(buttons[1]->tooltip_text(), "[2]");
  EXPECT_FALSE(menu->free_text_shown());

  click_on(buttons[1]);
  EXPECT_EQ(answers(), std::vector<std::string>{"2"});
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
  EXPECT_TRUE(menu->option_buttons().empty());
  // One more frame lets the answered card go away completely, so the buttons checked next cannot
  // owe their life to it.
  step();
  // The rows survive the card they were lent to and serve the next one.
  output("[y] Aye\n");
  // The two labels have different sources: "y" takes Aye from the output, while "n" has no line
  // there and falls back to the default No.
  prompt("Sure?", Json::array({"y", "n"}));
  buttons = menu->option_buttons();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->text(), "Aye");
  EXPECT_EQ(buttons[1]->text(), "No");
  EXPECT_EQ(menu->card_caption(), "The Old Mill");  // the buffer still holds the mill's frame
}

TEST_F(MenuScreenTest, FreeTextAndBareContinue) {
  output(CLEAR + "Name your horse.\n");
  // An empty list of valid answers asks for free text, so a field appears and no buttons.
  prompt("Horse name", Json::array(), "a short name");
  ASSERT_TRUE(menu->free_text_shown());
  EXPECT_EQ(menu->card_caption(), "NADREL");
  EXPECT_TRUE(menu->option_buttons().empty());
  // The pointer is used again after this card has closed, which works because the same field is
  // lent to each card.
  engine::TextField* field = menu->free_text_field();
  EXPECT_EQ(field->placeholder(), "a short name");
  EXPECT_EQ(field->max_length(), MenuScreen::FREE_TEXT_MAX_CHARS);
  // The field is checked for focus only after a further frame, and typing needs that focus to
  // reach it.
  step();
  EXPECT_TRUE(field->has_focus());
  // The spaces at both ends are typed on purpose: the answer must arrive trimmed, as Clover.
  type("  Clover  ");
  key(SDLK_RETURN);
  step();
  EXPECT_EQ(answers(), std::vector<std::string>{"Clover"});
  EXPECT_FALSE(menu->free_text_shown());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);

  // The placeholder falls back to the prompt; the field starts empty again.
  prompt("Your motto", Json::array());
  EXPECT_EQ(field->placeholder(), "Your motto");
  EXPECT_EQ(field->text(), "");

  // A list with one entry is a choice and not a request for text, so a single Continue button
  // takes the place of the field.
  prompt("Press on", Json::array({""}));
  EXPECT_FALSE(menu->free_text_shown());
  auto buttons = menu->option_buttons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->text(), "Continue");
  click_on(buttons[0]);
  EXPECT_EQ(answers(), (std::vector<std::string>{"Clover", ""}));
}

TEST_F(MenuScreenTest, HeroSelectionShowsSlotsAndDeletesOnlyAfterConfirming) {
  output(CLEAR + "╔═ NADREL ONLINE ═╗\n[1] Aria\n");
  event("title_menu", title_slots());
  EXPECT_EQ(menu->buffer(), "");
  ASSERT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  auto c = cards();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(c[0]->active());
  EXPECT_EQ(c[0]->hero_name(), "Aria");
  EXPECT_EQ(find_named<engine::Label>(c[0], "level")->text(), "Level 12 Warrior");
  EXPECT_EQ(find_named<engine::Label>(c[0], "where")->text(), "Brightwater · 12,345 gold");
  // Corvin's save has neither region nor gold, so nothing stands before the separator and the
  // amount is 0.
  EXPECT_EQ(find_named<engine::Label>(c[1], "where")->text(), " · 0 gold");
  EXPECT_FALSE(c[2]->filled());
  EXPECT_NE(find_named<engine::Button>(c[2], "new"), nullptr);
  EXPECT_EQ(c[2]->portrait(), nullptr);
  ASSERT_NE(c[0]->portrait(), nullptr);
  // The minimum height is kept by the control around the portrait, so the parent is measured and
  // not the portrait itself.
  EXPECT_GE(c[0]->portrait()->get_parent_control()->get_size().y, HeroCard::PORTRAIT_MIN_H_PX);

  // The hero-selection question builds no card: the screen stays.
  prompt("Choose your hero", slot_answers());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  EXPECT_EQ(menu->card_caption(), "");

  // The card's button only opens the confirmation. The answer is sent by the button in that
  // dialog, so answers() must still be empty after this click.
  click_on(find_named<engine::Button>(c[1], "delete"));
  EXPECT_TRUE(answers().empty());
  auto* msg = button_with("Delete hero");
  ASSERT_NE(msg, nullptr);
  EXPECT_NE(find_named<engine::Control>(menu, "confirm"), nullptr);
  // Cancel first: nothing is sent and the screen stays.
  click_on(button_with("Cancel"));
  EXPECT_TRUE(answers().empty());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  // The cards are fetched again after Cancel, so the test does not rely on the earlier pointers
  // still being good.
  click_on(find_named<engine::Button>(cards()[1], "delete"));
  click_on(button_with("Delete hero"));
  EXPECT_EQ(answers(), std::vector<std::string>{"del:1"});
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
  // Deleting leaves the veil off, as does starting a new hero further down. Of the three verbs
  // only play draws it.
  EXPECT_FALSE(menu->veiled());

  // Answering closed the hero screen, so a fresh list and a fresh question are needed before
  // another card can be clicked.
  event("title_menu", title_slots());
  prompt("Choose your hero", slot_answers());
  click_on(find_named<engine::Button>(cards()[0], "play"));
  EXPECT_EQ(answers(), (std::vector<std::string>{"del:1", "play:0"}));
  EXPECT_TRUE(menu->veiled());
  // A new list takes the veil away again.
  event("title_menu", title_slots());
  EXPECT_FALSE(menu->veiled());
  click_on(find_named<engine::Button>(cards()[2], "new"));
  EXPECT_EQ(answers().back(), "new:2");
  EXPECT_FALSE(menu->veiled());
}

TEST_F(MenuScreenTest, ReservedPromptsLeaveTheOverlayAndTheScrollAnswersOk) {
  // The colour codes in the title must be gone from the label, which is compared with the bare
  // words.
  event("scroll_display",
        Json{{"title", "\x1b[1;33mThe Road\x1b[0m"}, {"text", "It was \x1b[31mraining\x1b[0m [hard]."}});
  ASSERT_EQ(menu->overlay_kind(), MenuScreen::Overlay::scroll);
  EXPECT_EQ(find_named<engine::Label>(menu->overlay(), "title")->text(), "The Road");
  // The scroll is already open when its question comes, so the question only waits for the
  // scroll's own button and builds no card.
  prompt("__scroll_ack__", Json::array({"ok"}));
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::scroll);
  EXPECT_TRUE(menu->option_buttons().empty());
  // Names with two underscores on each side are reserved. Even with a valid answer in the list
  // they must neither replace the scroll nor send anything.
  for (const char* p :
       {"__world__", "__confirm__", "__quest__", "__inn__", "__create__", "__scene__", "__home__"})
    prompt(p, Json::array({"1"}));
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::scroll);
  EXPECT_TRUE(answers().empty());
  click_on(find_named<engine::Button>(menu->overlay(), "continue"));
  EXPECT_EQ(answers(), std::vector<std::string>{"ok"});
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
  // One underscore on each side is an ordinary prompt.
  prompt("_inn_", Json::array({"1"}));
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::prompt);
}

TEST_F(MenuScreenTest, ChannelPickerRowsBarsAndAnswers) {
  event("channel_select",
        Json{{"region", "Brightwater"},
             {"cap", 70},
             {"recommended", 2},
             {"channels", Json::array({Json{{"ch", 1}, {"players", 53}},
                                       Json{{"ch", 2}, {"players", 12}, {"party", true}},
                                       Json{{"ch", 3}, {"players", 70}, {"full", true}}})}});
  ASSERT_EQ(menu->overlay_kind(), MenuScreen::Overlay::channels);
  EXPECT_NE(button_with("Auto  (Channel 2)"), nullptr);
  std::vector<engine::ProgressBar*> bars;
  collect(menu->overlay(), bars);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(Style::hex6(bars[0]->theme_frame("fill").style.bg), "#e8913a");  // 53 >= 52.5
  // At 12 of 70 channel 2 is far below the 52.5 that colours channel 1, so it keeps the accent.
  // Channel 3 carries the full flag and gets the danger colour.
  EXPECT_EQ(Style::hex6(bars[1]->theme_frame("fill").style.bg), Style::hex6(Style::ACCENT));
  EXPECT_EQ(Style::hex6(bars[2]->theme_frame("fill").style.bg), Style::hex6(Style::DANGER));
  std::vector<engine::Label*> labels;
  collect(menu->overlay(), labels);
  std::vector<std::string> counts;
  // The overlay holds other labels too, so only those named "players" are taken, in row order.
  for (auto* l : labels)
    if (l->name() == "players") counts.push_back(l->text());
  EXPECT_EQ(counts, (std::vector<std::string>{"53 players", "12 players  · party", "70 players  · full"}));
  prompt("__channel__", Json::array());
  // A full channel can still be picked; its button sends the bare channel number.
  click_on(button_with("Channel 3"));
  EXPECT_EQ(answers(), std::vector<std::string>{"3"});

  // cap 0 counts as 1; no channel list: only the Auto button.
  event("channel_select", Json{{"cap", 0}, {"channels", Json::array({Json{{"ch", 1}, {"players", 1}}})}});
  bars.clear();
  collect(menu->overlay(), bars);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_DOUBLE_EQ(bars[0]->ratio(), 1.0);
  // The bar is filled to 1.0 but has no full flag, and it gets the busy colour. The danger colour
  // of channel 3 above therefore comes from its flag and not from 70 of 70.
  EXPECT_EQ(Style::hex6(bars[0]->theme_frame("fill").style.bg), "#e8913a");
  event("channel_select", Json{{"channels", "nope"}});
  bars.clear();
  collect(menu->overlay(), bars);
  EXPECT_TRUE(bars.empty());
  // Without a recommended channel the button names channel 1, but the answer is the word auto and
  // not a number.
  click_on(button_with("Auto  (Channel 1)"));
  EXPECT_EQ(answers().back(), "auto");
}

TEST_F(MenuScreenTest, TitleListMissingIsAskedForTwiceThenTheRetryEnds) {
  prompt("Choose your hero", slot_answers());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
  // 1.9 s and then 0.2 s bracket the first wait: nothing has been asked at 1.9 s, and one request
  // is out at 2.1 s.
  step(1.9);
  EXPECT_EQ(asks(), 0);
  step(0.2);
  EXPECT_EQ(asks(), 1);
  // The same question again does not start a second retry.
  prompt("Choose your hero", slot_answers());
  // If the repeated question had started a retry of its own, more than two requests would be
  // counted by now.
  step(3.0);
  EXPECT_EQ(asks(), 2);
  step(3.0);
  EXPECT_EQ(asks(), 2);  // nothing to redraw: no list ever came
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
}

TEST_F(MenuScreenTest, ANewListOrAnAnswerEndsTheRetry) {
  prompt("Choose your hero", slot_answers());
  step(2.1);
  EXPECT_EQ(asks(), 1);
  event("title_menu", title_slots());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  // Six seconds are enough for the second request seen in the test before, so a count still at 1
  // shows that the list ended the retry.
  step(6.0);
  EXPECT_EQ(asks(), 1);

  // A question with its list already shown keeps the screen and asks nothing.
  prompt("Choose your hero", slot_answers());
  step(3.0);
  EXPECT_EQ(asks(), 1);
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
}

TEST_F(MenuScreenTest, DroppedFirstListIsRecoveredByTheRetry) {
  // The menu was already built in SetUp, so this takes effect only because the variable is read
  // later than that.
  engine::env_override("NADREL_DROP_TITLE", "1");
  event("title_menu", title_slots());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
  prompt("Choose your hero", slot_answers());
  step(2.1);
  EXPECT_EQ(asks(), 1);
  // The server answers the request with the list again; this one is shown.
  event("title_menu", title_slots());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  EXPECT_EQ(cards().size(), 3u);
  // Only the first list of the screen's life is left out.
  event("title_menu", title_slots());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::heroes);
}

TEST_F(MenuScreenTest, StatusLineVeilCreatorAndReset) {
  game->net_state.emit("Connection lost — reconnecting…");
  EXPECT_EQ(menu->status_text(), "Connection lost — reconnecting…");
  EXPECT_EQ(find_named<engine::Label>(menu, "status")->text(), "Connection lost — reconnecting…");
  game->net_state.emit("");
  EXPECT_EQ(menu->status_text(), "");

  event("char_create", Json{{"classes", Json::object()}});
  ASSERT_NE(menu->_creator.get(), nullptr);
  // Kept to compare identity: a second char_create while the creator is open must leave the same
  // control in place and not build another.
  engine::Control* first = menu->_creator.get();
  event("char_create", Json::object());
  EXPECT_EQ(menu->_creator.get(), first);
  event("char_create_error", Json{{"msg", "That name is taken."}});
  EXPECT_EQ(menu->creator_error(), "That name is taken.");
  event("char_create_done", Json::object());
  EXPECT_EQ(menu->_creator.get(), nullptr);
  // Finishing the creator closes it and draws the veil, which stays until an event such as
  // game_stopped lifts it.
  EXPECT_TRUE(menu->veiled());
  event("game_stopped", Json::object());
  EXPECT_FALSE(menu->veiled());

  output("[1] Leave\n");
  prompt("Go?", Json::array({"1"}));
  // Opening the creator closes a prompt card that is still waiting for its answer.
  event("char_create", Json::object());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
  menu->reset();
  step();
  EXPECT_EQ(menu->_creator.get(), nullptr);
  EXPECT_EQ(menu->buffer(), "");
  EXPECT_FALSE(menu->veiled());
  EXPECT_TRUE(menu->option_buttons().empty());
  // Only the direct call is counted; game_stopped above took the veil away without adding to the
  // number.
  EXPECT_EQ(menu->resets(), 1);

  // Bad payloads take their defaults and never stop the screen.
  event("title_menu", Json{{"slots", "none"}});
  EXPECT_TRUE(cards().empty());
  // Each entry still gives a card, even the number, the bare string and the object whose fields
  // have the wrong types.
  event("title_menu", Json{{"slots", Json::array({1, "x", Json{{"slot", "two"}, {"save", "y"}}})}});
  EXPECT_EQ(cards().size(), 3u);
  event("output", Json{{"text", 5}});
  event("input_request", Json("nonsense"));
  // An array stands where an object is expected, yet the scroll opens with its defaults.
  event("scroll_display", Json::array());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::scroll);
  event("world_enter", Json::object());
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);
}

}  // namespace
}  // namespace nadrel
