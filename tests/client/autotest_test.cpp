// The automation driver on the main shell with a scripted bus and a hand-stepped clock: its
// answers to the title menu and the prompts, which events it prints, the step timer, numbers read
// from the environment, the picture names and lines, and the quit.
#include "client/autotest.h"
#include "client/ui/char_creator.h"
#include "client/ui/menu_screen.h"
#include "client/ui/quest_ui.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/settings.h"
#include "tests/client/autotest_world.h"
#include "tests/client/login_fixture.h"

#include "engine/core/env.h"
#include "engine/platform/input.h"
#include "engine/ui/ui_root.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <fstream>

namespace nadrel::testing_login {
namespace {

// Fixture for a driver inside the main shell. A typical test sets its environment overrides, calls
// fresh() for a driver that has read them, calls out() to discard what was printed so far, sends
// events with bus() and moves the clock with wait(). Overrides therefore belong before fresh(),
// and out() before the lines a test wants to count.
class AutotestTest : public testing_world::AutotestHarness<LoginFixture> {
 protected:
  // The environment is prepared before the shell opens, because the shell brings a driver of its
  // own, the one the first test looks at.
  void SetUp() override {
    LoginFixture::SetUp();
    driver_env();
    open_shell();
    catch_printed();
  }
  // The search resumes one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa". Choose needles that cannot overlap themselves when an exact number matters.
  static int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }
  // Emits the signal directly, with no server or network involved, so the handlers have been
  // called by the time this returns, and a test can look at the result without waiting.
  void bus(const std::string& name, const Json& d = Json::object()) { game->server_event.emit(name, d); }
  // The driver's keys go to a queue of the test's, which records each as it dispatches it.
  void watch_keys() {
    Autotest::set_input(&key_queue);
    // The hook runs when the queue is dispatched, not when the driver sends a key. Tests must call
    // dispatch_pending() before they look at got. Returning no leaves the event to the handlers
    // behind it.
    key_queue.add_pre_hook([this](const engine::InputEvent& e) {
      if (e.type == engine::InputEventType::key) got.push_back({e.physical, e.pressed});
      return engine::Consumed::no;
    });
  }
  // set_input() is static and keeps a pointer to key_queue, a member of this fixture. It is
  // cleared here even if a test stopped early, otherwise the pointer would outlive the queue.
  void TearDown() override {
    Autotest::set_input(nullptr);
    AutotestHarness::TearDown();
  }

  engine::Input key_queue;
  std::vector<std::pair<int, bool>> got;  // the keys dispatched: scancode, pressed
};

TEST_F(AutotestTest, MainAddsTheDriverLastAndKeepsIt) {
  ASSERT_TRUE(drv());
  EXPECT_EQ(shell->children().back().get(), shell->autotest);
  EXPECT_EQ(drv()->quit_after, 9999.0);
  EXPECT_EQ(drv()->shot_times, (std::vector<double>{8, 15, 25, 35}));
}

// NADREL_SLOT is either a plain slot, sent as "play:" and the number, a complete "new:1" sent as
// it stands, or "stay" for no answer. Unset means slot 0. In the last row "stay" is set too, but
// with the second slot and the fake menu given, a single "play:0" is sent.
TEST_F(AutotestTest, TitleMenuRule) {
  const std::string fake = dir.path().string() + "/title.json";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before a driver reads it.
  std::ofstream(fake) << R"({"slots":[{"name":"Fake"}]})";
  struct Case {
    const char* slot;
    const char* slot2;
    const char* fake_title;
    std::vector<std::string> answers;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {"2", nullptr, nullptr, {"play:2"}, nullptr},
      {"new:1", nullptr, nullptr, {"new:1"}, nullptr},
      {nullptr, nullptr, nullptr, {"play:0"}, nullptr},
      {"stay", nullptr, nullptr, {}, "[auto] staying on the title screen"},
      {"stay", "0", "x", {"play:0"}, "[auto] fake title_menu"},
  };
  for (const Case& c : cases) {
    // All three variables are set for each row, with nullopt where the row has none, so that no
    // value of the row before remains.
    engine::env_override("NADREL_SLOT", c.slot ? std::optional<std::string>(c.slot) : std::nullopt);
    engine::env_override("NADREL_SLOT2", c.slot2 ? std::optional<std::string>(c.slot2) : std::nullopt);
    engine::env_override("NADREL_FAKE_TITLE", c.fake_title ? std::optional<std::string>(fake) : std::nullopt);
    Autotest* a = fresh();
    out();
    bus("title_menu", {{"slots", Json::array()}});
    wait(0.9);
    EXPECT_TRUE(a->answers.empty()) << "the answer waits a second";
    // Far longer than the one second needed, so that a second, unwanted answer would show up too.
    wait(3.0);
    EXPECT_EQ(a->answers, c.answers) << (c.slot ? c.slot : "unset");
    const std::string o = out();
    if (c.printed) EXPECT_EQ(count(o, c.printed), 1) << o;
  }
}

// Prompts are told apart by their options as well as their text. Under "Spend" the options c, 1,
// 2, 3 get "1", a point to spend, while one more option, 4, gets "c" to confirm.
TEST_F(AutotestTest, PromptRule) {
  engine::env_override("NADREL_NEWGAME", "1");
  struct Case {
    std::string prompt;
    Json opts;
    // An empty string and nullopt differ here: the first is an answer, a bare enter, and the
    // second means that nothing may be sent.
    std::optional<std::string> sent;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {"Press enter", Json::array({""}), "", "[auto] enter"},
      {"Character name", Json::array(), "Testhero", "[auto] name"},
      {"Spend", Json::array({"c", "1", "2", "3"}), "1", "[auto] stat point"},
      {"Spend", Json::array({"c", "1", "2", "3", "4"}), "c", "[auto] confirm stats"},
      {"Sure?", Json::array({"y", "n"}), "y", nullptr},
      {"> ", Json::array({"1", "2", "3", "4", "5"}), "1", "[auto] class 1"},
      {"__channel__", Json::array({"auto", "1", "2"}), std::nullopt, nullptr},
      {"Something", Json::array({"a", "b"}), std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    Autotest* a = fresh();
    out();
    bus("input_request", {{"prompt", c.prompt}, {"valid_options", c.opts}});
    // The two waits bracket the delay of 1.2 s: nothing after 1.0 s, the answer by 2.0 s.
    wait(1.0);
    EXPECT_TRUE(a->answers.empty()) << "waits 1.2 s";
    wait(1.0);
    if (c.sent) {
      EXPECT_EQ(a->answers, std::vector<std::string>{*c.sent}) << c.prompt;
    } else {
      EXPECT_TRUE(a->answers.empty()) << c.prompt << ": no answer (never \"auto\" with a new game)";
    }
    if (c.printed) EXPECT_NE(out().find(c.printed), std::string::npos) << c.prompt;
  }
  // The class of a text menu is NADREL_CLASS as given, even beyond the five classes.
  engine::env_override("NADREL_CLASS", "9");
  Autotest* a = fresh();
  bus("input_request", {{"prompt", "> "}, {"valid_options", Json::array({"1", "2", "3", "4", "5"})}});
  wait(1.5);
  EXPECT_EQ(a->answers, std::vector<std::string>{"9"});
}

// This prompt has a shorter delay than the others: the answer falls between 0.3 and 0.8 s. It
// depends on NADREL_NEWGAME being unset; with a new game the same prompt stays unanswered, as the
// table above shows.
TEST_F(AutotestTest, ChannelPromptWithoutANewGameIsAnsweredAuto) {
  Autotest* a = fresh();
  bus("input_request", {{"prompt", "__channel__"}, {"valid_options", Json::array({"auto", "1"})}});
  wait(0.3);
  EXPECT_TRUE(a->answers.empty());
  wait(0.5);
  EXPECT_EQ(a->answers, std::vector<std::string>{"auto"});
}

TEST_F(AutotestTest, QuestMenusAndDialogsAreAnsweredThroughTheQuestLayer) {
  // The rows below go through this chain of pointers, so a missing link has to end the test here.
  ASSERT_TRUE(shell->world && shell->world->hud && shell->world->hud->quests);
  engine::env_override("NADREL_QUESTS", "1");
  engine::env_override("NADREL_QUEST_ID", "herbs");
  Autotest* a = fresh();
  QuestUI* quests = shell->world->hud->quests;
  // Three of the four options are decoys. The rats quest has another id, "q:herbs_old" contains
  // the wanted id but does not end with it, and the chat is neither offer nor ready. Taking the
  // first quest, or searching for "herbs" anywhere in the id, would pick a wrong one.
  const Json menu{{"n", "Tobin"},
                  {"opts", Json::array({{{"id", "q:rats"}, {"k", "offer"}, {"t", "Rats"}},
                                        {{"id", "q:herbs_old"}, {"k", "offer"}, {"t", "Old herbs"}},
                                        {{"id", "talk"}, {"k", "talk"}, {"t", "Chat"}},
                                        {{"id", "q:herbs"}, {"k", "ready"}, {"t", "Herbs"}}})}};
  struct Row {
    const char* event;
    Json data;
    const char* want;  // nullptr: no answer
  };
  const Row rows[] = {
      {"quest_menu", menu, "q:herbs"},  // offer or ready, and its id ends with ":herbs"
      {"quest_menu", {{"opts", Json::array({{{"id", "q:herbs"}, {"k", "progress"}}})}}, nullptr},
      {"quest_dialog", {{"mode", "offer"}, {"t", "Herbs"}}, "accept"},
      {"quest_dialog", {{"mode", "complete"}, {"t", "Herbs"}}, "complete"},
      {"quest_dialog", {{"mode", "progress"}, {"t", "Herbs"}}, ""},
  };
  for (const Row& r : rows) {
    // One driver serves all rows, so the answer of the row before has to go before emptiness can
    // be checked.
    a->answers.clear();
    // The quest layer opens its window as the world hands it on; the driver waits, then answers.
    bus(r.event, r.data);
    // Opens the window by hand when the event alone has not done so. The driver answers through
    // the quest window, so without an open one there would be nothing to test.
    if (!quests->is_open()) quests->on_event(r.event, r.data);
    ASSERT_TRUE(quests->is_open()) << r.event;
    wait(0.5);
    EXPECT_TRUE(a->answers.empty()) << r.event << ": not at once";
    wait(2.0);
    if (!r.want) {
      EXPECT_TRUE(a->answers.empty()) << r.data.dump();
      EXPECT_TRUE(quests->is_open()) << "left for the player";
      // Leaves before the comparison below, which would build a string from a null pointer.
      continue;
    }
    EXPECT_EQ(a->answers, std::vector<std::string>{r.want}) << r.data.dump();
    EXPECT_FALSE(quests->is_open()) << "the window closed as by a press: " << r.data.dump();
  }
  engine::env_override("NADREL_QUESTS", std::nullopt);
  engine::env_override("NADREL_QUEST_ID", std::nullopt);
}

// Three rounds separate the printing rules: snapshots and self updates are counted but not
// printed, prompts print each time, and chat prints just the first two times. That makes the five
// "[ev]" lines: three prompts and two chats.
TEST_F(AutotestTest, WhichEventsPrint) {
  Autotest* a = fresh();
  out();
  for (int i = 0; i < 3; ++i) {
    bus("world_snap", {{"t", i}});
    bus("world_self", {{"hp", 1}});
    bus("input_request", {{"prompt", "x"}});
    bus("chat", {{"text", std::string(400, 'z')}});
  }
  const std::string o = out();
  EXPECT_EQ(a->counts["world_snap"], 3);
  EXPECT_EQ(a->counts["world_self"], 3);
  EXPECT_EQ(count(o, " world_snap "), 0);
  EXPECT_EQ(count(o, " world_self "), 0);
  EXPECT_EQ(count(o, " input_request "), 3);
  EXPECT_EQ(count(o, "[ev] "), 5);
  EXPECT_EQ(count(o, " chat "), 2);
  // The text's key and opening quote use up part of the 300 characters, so a line cut there holds
  // fewer than 300 z in a row.
  EXPECT_EQ(o.find(std::string(300, 'z')), std::string::npos) << "the data is cut at 300 characters";
}

TEST_F(AutotestTest, EventLinesNeverShowThePassword) {
  // A password with characters JSON escapes, echoed back by an event as text and inside a record.
  engine::env_override("NADREL_PASS", "se\"cret");
  fresh();
  out();
  bus("account", {{"note", "your password is se\"cret"}, {"nested", {{"p", "se\"cret"}}}});
  const std::string o = out();
  engine::env_override("NADREL_PASS", std::nullopt);
  EXPECT_EQ(count(o, " account "), 1) << o;
  // Searches for the end of the password, which has no character that JSON escapes. It would be
  // found whether the quote had been printed plain or with a backslash, so a mask that knows just
  // the plain form fails here.
  EXPECT_EQ(o.find("cret"), std::string::npos) << o;
  // One mask for the note and one for the nested record: values inside inner objects are covered
  // as well.
  EXPECT_EQ(count(o, "***"), 2) << o;
}

// Also covers how a plan is read: commas separate the steps, "@" splits off the seconds, and
// without it a step gets 0.1 s. "GOTO=400:300@2" keeps its colon, and just the "@2" is removed.
TEST_F(AutotestTest, StepTimerStartsOnceThreeSecondsAfterTheFirstEntry) {
  engine::env_override("NADREL_WALK", "W@1.5,Shift+D,GOTO=400:300@2");
  Autotest* a = fresh();
  ASSERT_EQ(a->walk.size(), 3u);
  EXPECT_EQ(a->walk[0].text, "W");
  EXPECT_DOUBLE_EQ(a->walk[0].seconds, 1.5);
  EXPECT_DOUBLE_EQ(a->walk[1].seconds, 0.1);
  EXPECT_EQ(a->walk[2].text, "GOTO=400:300");
  // A negative timer means that the plan has not started; the first world entry sets it to 3.0.
  EXPECT_LT(a->walk_t, 0);
  bus("world_enter", Json::object());
  EXPECT_DOUBLE_EQ(a->walk_t, 3.0);
  wait(1.0);
  const double left = a->walk_t;
  // The clock moves in whole frames, so after one second the remaining 2.0 s can be off by about a
  // frame.
  EXPECT_NEAR(left, 2.0, 0.06);
  bus("world_enter", Json::object());
  EXPECT_DOUBLE_EQ(a->walk_t, left) << "a second entry keeps the timer";
}

// The whole text has to be a number, so "3x" gives 0 and not 3. Picture names pad the whole
// seconds to two digits: 7.5 becomes "07.5", and 100 stays as it is.
TEST_F(AutotestTest, NumbersAndPictureNames) {
  struct Num {
    const char* text;
    double value;
  };
  for (const Num& n : std::vector<Num>{{"7.5", 7.5}, {"40", 40}, {"abc", 0}, {"", 0}, {"3x", 0}, {"-2", -2}})
    EXPECT_DOUBLE_EQ(Autotest::number(n.text), n.value) << n.text;
  EXPECT_EQ(Autotest::timed_name(8), "shot_08.png");
  EXPECT_EQ(Autotest::timed_name(7.5), "shot_07.5.png");
  EXPECT_EQ(Autotest::timed_name(100), "shot_100.png");

  engine::env_override("NADREL_QUIT", "soon");
  engine::env_override("NADREL_SHOT_TIMES", "1,x");
  Autotest* a = fresh();
  EXPECT_EQ(a->quit_after, 0.0);
  // An unreadable time stays in the list as 0 instead of being dropped, so the list keeps its
  // length.
  EXPECT_EQ(a->shot_times, (std::vector<double>{1, 0}));
}

TEST_F(AutotestTest, PicturesOnlyWithAFolder) {
  // Deliberately not in ascending order. The written names at the end show that times are taken in
  // list order: 0.2 first, then 0.1, although that one is already past.
  engine::env_override("NADREL_SHOT_TIMES", "0.2,0.1");
  Autotest* a = fresh();
  out();
  wait(0.5);
  a->_save_shot("create_0");
  std::string o = out();
  EXPECT_EQ(count(o, "[shot]"), 1) << o;
  EXPECT_NE(o.find("[shot] create_0"), std::string::npos);
  EXPECT_EQ(count(o, "[me]"), 0);
  // Without a folder the named picture still prints its line, but nothing is queued for writing.
  EXPECT_EQ(Autotest::pending_pictures(), 0u);

  engine::env_override("NADREL_SHOTS", dir.path().string());
  a = fresh();
  out();
  wait(0.5);
  a->_save_shot("create_1");
  o = out();
  EXPECT_EQ(count(o, "[shot]"), 3) << "two timed, one after the other, and the named one: " << o;
  std::vector<std::string> written;
  // The callback stands in for the drawing and gets each queued path in order. Timed pictures use
  // the "shot_" name, named ones get "ui_" in front.
  Autotest::write_pictures([&](const std::string& p) {
    written.push_back(p);
    return true;
  });
  EXPECT_EQ(written, (std::vector<std::string>{dir.path().string() + "/shot_00.2.png", dir.path().string() + "/shot_00.1.png",
                                                dir.path().string() + "/ui_create_1.png"}));
}

// 0.3 s lies before the quit time of 0.5 s and 0.7 s after it. The counts are those of the new
// driver, so "hello" is the sole entry.
TEST_F(AutotestTest, QuitPrintsTheCounts) {
  engine::env_override("NADREL_QUIT", "0.5");
  fresh();
  out();
  bus("hello");
  wait(0.3);
  EXPECT_FALSE(tree->quit_requested());
  wait(0.4);
  EXPECT_TRUE(tree->quit_requested());
  const std::string o = out();
  EXPECT_NE(o.find("[counts] {\"hello\":1}"), std::string::npos) << o;
}

TEST_F(AutotestTest, KeysByName) {
  watch_keys();
  Autotest* a = fresh();
  // Modifiers are sent as the left-hand key. An unknown name still produces an event, with
  // scancode 0; in a plan such a combination is refused earlier, before any key is sent.
  a->_key("W", true);
  a->_key("Shift", true);
  a->_key("Space", false);
  a->_key("NoSuchKey", true);
  key_queue.dispatch_pending();
  Autotest::set_input(nullptr);
  EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{
                     {SDL_SCANCODE_W, true}, {SDL_SCANCODE_LSHIFT, true}, {SDL_SCANCODE_SPACE, false}, {0, true}}));
  // Checks that names and scancodes agree in both directions, as plans are written with the labels
  // a player sees.
  EXPECT_EQ(Keys::key_label(SDL_SCANCODE_LSHIFT), "Shift");
  EXPECT_EQ(Keys::key_label(SDL_SCANCODE_SPACE), "Space");
  EXPECT_EQ(Keys::key_from_name("Ctrl"), SDL_SCANCODE_LCTRL);
}

TEST_F(AutotestTest, HeroCreationWithoutACreator) {
  engine::env_override("NADREL_NEWGAME", "1");
  Autotest* a = fresh();
  // No menu screen: nothing hosts a creator.
  shell->menu->queue_free();
  // The pointer is cleared at once, because queue_free() merely marks the screen for removal. The
  // frame after it lets the removal happen before the event arrives.
  shell->menu = nullptr;
  frames(1);
  out();
  bus("char_create", Json::object());
  wait(7.0);
  bus("char_create", Json::object());
  wait(7.0);
  EXPECT_EQ(count(out(), "[auto] no creator"), 1) << "once per run";
  EXPECT_TRUE(a->creating);
}

// The creator as the development server offers it, cut to what the driver touches.
Json creator_payload() {
  Json classes = Json::array();
  for (const char* key : {"warrior", "mage", "healer", "rogue", "archer"}) {
    classes.push_back({{"key", key},
                       {"name", key},
                       {"main", "dex"},
                       {"look", {{"body", "male"}, {"head", "male"}, {"eyes", "brown"}, {"hair", "short_brown"}}},
                       {"base", {{"hp", 100}}}});
  }
  return {{"classes", classes},
          {"looks", {{"eyes", {"brown", "blue"}}, {"hair", {"short_brown", "bob"}}}},
          {"points", 10}};
}

TEST_F(AutotestTest, HeroCreationDrivesTheCreator) {
  responder = [](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
    if (r.url.ends_with("/api/session/input")) return json_reply(200, {{"ok", true}});
    return http_reply(404);
  };
  game->session_id = "s1";
  // The choice is a JSON text inside the JSON body, hence the two parses. A body that cannot be
  // read yields a null entry, so the number of requests remains right.
  auto sent = [this] {
    std::vector<Json> o;
    for (const auto& call : http.calls_to("/api/session/input")) {
      const Json body = engine::json_parse(call->request.body).value_or(Json());
      o.push_back(engine::json_parse(engine::jstr(body, "choice")).value_or(Json()));
    }
    return o;
  };
  struct Case {
    std::optional<std::string> cls;
    bool bad;
    std::string key;
  };
  // NADREL_CLASS counts from 1 and is held within the list: "2" is the mage, "0" becomes the first
  // class and "9" the last. Unset also gives the last, the archer.
  for (const Case& c : std::vector<Case>{{"9", false, "archer"}, {std::nullopt, false, "archer"},
                                         {"2", true, "mage"}, {"0", false, "warrior"}}) {
    engine::env_override("NADREL_NEWGAME", "1");
    engine::env_override("NADREL_CLASS", c.cls);
    engine::env_override("NADREL_CREATE_BAD", c.bad ? std::optional<std::string>("1") : std::nullopt);
    // Each round needs a menu without the creator of the round before, and an empty call list, so
    // that the requests can be counted from zero.
    shell->menu->reset();
    http.calls.clear();
    fresh();
    frames(1);
    out();
    bus("char_create", creator_payload());
    auto* creator = dynamic_cast<CharCreator*>(shell->menu->_creator.get());
    ASSERT_TRUE(creator);
    // The driver moves one page at a time: still page 0 after 1.0 s, page 1 by 2.5 s and page 2 by
    // 4.0 s. The name and the look are filled in by the time page 1 shows.
    wait(1.0);
    EXPECT_EQ(creator->step, 0);
    wait(1.5);
    EXPECT_EQ(creator->step, 1);
    EXPECT_EQ(creator->hero_name, Autotest::HERO_NAME);
    EXPECT_EQ(creator->layer_value("hair"), "bob");
    EXPECT_EQ(creator->layer_value("eyes"), "blue");
    wait(1.5);
    EXPECT_EQ(creator->step, 2);
    // With NADREL_CREATE_BAD the driver first sends the name "<bad>", takes a picture of the
    // result and then sends the proper hero. That takes longer and makes two requests, yet the
    // submit line is printed once.
    wait(c.bad ? 3.0 : 1.0);
    const std::string o = out();
    for (const char* shot : {"[shot] create_0", "[shot] create_1", "[shot] create_2"}) EXPECT_EQ(count(o, shot), 1);
    EXPECT_EQ(count(o, "[shot] create_err"), c.bad ? 1 : 0);
    EXPECT_EQ(count(o, "[auto] create submit"), 1);
    const auto answers = sent();
    // Stops the test on a wrong number, because back() below needs at least one answer.
    ASSERT_EQ(answers.size(), c.bad ? 2u : 1u) << c.key;
    if (c.bad) EXPECT_EQ(answers[0]["name"], "<bad>");
    const Json& last = answers.back();
    EXPECT_EQ(last["class"], c.key) << "NADREL_CLASS " << c.cls.value_or("unset");
    EXPECT_EQ(last["name"], "Testhero");
    EXPECT_EQ(last["look"]["hair"], "bob");
    EXPECT_EQ(last["alloc"], (Json{{"str", 2}, {"dex", 6}, {"spi", 1}}));
  }
}

TEST_F(AutotestTest, StepTimerOnAFrameClock) {
  struct Begun {
    std::string text;
    double after;  // seconds after the entry
  };
  struct Case {
    const char* plan;
    std::vector<Begun> begun;
    std::vector<std::string> lines;
  };
  // Times count from the world entry. In the first plan W starts at 3.0 and is released at 5.0,
  // and 0.3 s later GOTO starts at 5.3. Its fixed 0.3 s puts the fight at 5.6, which ends at 15.6,
  // and CLOSE follows at 15.9. In the last plan the refused combination is not among the steps
  // played, but it still costs 0.3 s.
  const std::vector<Case> cases = {
      // W held 2 s; GOTO ignores its 5 s; the fight lasts 10 s and holds the timer.
      {"W@2,GOTO=1:2@5,FIGHT@10,CLOSE",
       {{"W", 3.0}, {"GOTO=1:2", 5.3}, {"FIGHT", 5.6}, {"CLOSE", 15.9}},
       {"[walk] done W t=", "[fight] start", "[fight] done"}},
      // Without "@" a key is held 0.1 s; the next step 0.3 s after the release.
      {"W,Shift+D@0.5,CLOSE", {{"W", 3.0}, {"Shift+D", 3.4}, {"CLOSE", 4.2}}, {"[walk] done Shift+D t="}},
      // A holding step keeps the list still until it is done, then 1 s.
      {"ADMINSHOTS@0.1,CLOSE", {{"ADMINSHOTS", 3.0}, {"CLOSE", 5.5}}, {"[admin] no admin window"}},
      // The interface reset: 1 s to the options window, 0.5 s to its picture, 0.5 s to the
      // confirmation, 0.8 s to the settings read again, then 1 s.
      {"UIRESET,CLOSE",
       {{"UIRESET", 3.0}, {"CLOSE", 6.8}},
       {"[uireset] before: mm_zi=- opacity=50 scale=120", "[uireset] after: mm_zi=2 opacity=94 scale=100 chat=470x240",
        "[shot] opt_general"}},
      // Fixed pace ignores "@"; own pace follows it.
      {"BUILDTAB=farm@3,ACT=nothing@2,CLOSE", {{"BUILDTAB=farm", 3.0}, {"ACT=nothing", 3.4}, {"CLOSE", 5.4}},
       {"[act] nothing t="}},
      // A combination with no such key does nothing and the list goes on.
      {"Nokey+W@5,CLOSE", {{"CLOSE", 3.3}}, {"[walk] no such key: Nokey+W"}},
  };
  for (const Case& c : cases) {
    engine::env_override("NADREL_WALK", c.plan);
    Autotest* a = fresh();
    out();
    bus("world_enter", Json::object());
    const double t0 = a->t;
    wait(c.begun.back().after + 1.0);
    const std::string o = out();
    // Fatal, since the loop indexes both lists together. The output is added to the message
    // because a missing step is best explained by the lines around it.
    ASSERT_EQ(a->played.size(), c.begun.size()) << c.plan << "\n" << o;
    for (size_t i = 0; i < c.begun.size(); ++i) {
      EXPECT_EQ(a->played[i].first, c.begun[i].text) << c.plan;
      // Each step handled may begin up to a frame late, and so may those that wait for it.
      EXPECT_NEAR(a->played[i].second - t0, c.begun[i].after, 0.05 * double(i + 2) + 0.01)
          << c.plan << " " << c.begun[i].text;
    }
    for (const std::string& line : c.lines) EXPECT_EQ(count(o, line), 1) << c.plan << ": " << line << "\n" << o;
    EXPECT_TRUE(a->walk.empty()) << c.plan;
    EXPECT_FALSE(a->fighting()) << c.plan;
  }
}

// The step begins at 3.0 and is held for 0.5 s, so 3.2 s sees both keys down and 3.7 s sees both
// released. The release follows the order of the press: Shift first, then D.
TEST_F(AutotestTest, KeyStepsPressThenRelease) {
  watch_keys();
  engine::env_override("NADREL_WALK", "Shift+D@0.5");
  Autotest* a = fresh();
  bus("world_enter", Json::object());
  wait(3.2);
  key_queue.dispatch_pending();
  EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{SDL_SCANCODE_LSHIFT, true}, {SDL_SCANCODE_D, true}}));
  // While its keys are held the step stays at the front of the plan, marked as down; it is removed
  // with the release.
  EXPECT_TRUE(a->walk.front().down);
  wait(0.5);
  key_queue.dispatch_pending();
  Autotest::set_input(nullptr);
  EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{SDL_SCANCODE_LSHIFT, true},
                                                     {SDL_SCANCODE_D, true},
                                                     {SDL_SCANCODE_LSHIFT, false},
                                                     {SDL_SCANCODE_D, false}}));
  EXPECT_TRUE(a->walk.empty());
}

TEST_F(AutotestTest, SetStepsWriteLiteralsAndHideThePassword) {
  engine::env_override("NADREL_PASS", "hunter2");
  engine::env_override("NADREL_WALK",
                       "SET=ui_scale:120,SET=control_scheme:\"click\",SET=chat_opacity:lots,SET=nocolon,"
                       "SET=note:\"hunter2\"");
  Autotest* a = fresh();
  out();
  bus("world_enter", Json::object());
  // Five steps of 0.1 s each from 3.0 s on are over by 3.5 s, which leaves some room for frames.
  wait(3.8);
  const std::string o = out();
  engine::env_override("NADREL_PASS", std::nullopt);
  EXPECT_TRUE(a->walk.empty()) << o;
  Settings* st = Settings::inst();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->get_value("ui_scale"), Json(120));
  EXPECT_EQ(st->get_value("control_scheme"), Json("click"));
  // The newline in the searched text fixes the end of the line, so 120 has to print as an integer
  // and without anything after it.
  EXPECT_EQ(count(o, "[set] ui_scale=120\n"), 1) << o;
  EXPECT_EQ(count(o, "[set] control_scheme=\"click\"\n"), 1) << o;
  EXPECT_EQ(count(o, "[set] chat_opacity: not a settings value: lots"), 1) << o;
  // A refused literal must leave the setting alone, not store the bare word as a string.
  EXPECT_NE(st->get_value("chat_opacity"), Json("lots"));
  EXPECT_EQ(count(o, "nocolon"), 0) << "too few parts: nothing" << o;
  EXPECT_EQ(count(o, "hunter2"), 0) << o;
  EXPECT_EQ(count(o, "[set] note=\"***\""), 1) << o;
}

TEST_F(AutotestTest, PictureOfAStepArgumentStaysInTheFolder) {
  engine::env_override("NADREL_SHOTS", dir.path().string());
  engine::env_override("NADREL_SHOT_TIMES", "");
  engine::env_override("NADREL_WALK", "ACTSHOT=../../up/x y@4,CLOSE");
  Autotest* a = fresh();
  // No timed picture may join the queue, because the list of written files at the end has to hold
  // the step's picture alone.
  a->shot_times.clear();
  out();
  bus("world_enter", Json::object());
  // This ends 6.1 s after the entry. The step began at 3.0 and "@4" makes the next one due at 7.0,
  // so the picture is already queued but CLOSE is not yet due.
  wait(3.0 + 0.4 + 2.5 + 0.2);
  const std::string o = out();
  EXPECT_EQ(count(o, "[actshot] ....upxy"), 1) << o;
  // The next step waits for the picture to be drawn, and goes on after a few frames of a tree
  // that draws nothing.
  const double t0 = a->t;
  wait(1.5);  // the next step was due 0.6 s ago
  EXPECT_FALSE(a->walk.empty()) << "held while the picture waits";
  wait(1.5);
  EXPECT_TRUE(a->walk.empty());
  ASSERT_EQ(a->played.size(), 2u);
  // CLOSE was due 0.9 s after t0. A start later than 1.5 s shows that the unfinished picture held
  // it back, and the emptied plan shows that it was not held for good.
  EXPECT_GT(a->played[1].second - t0, 1.5);
  std::vector<std::string> written;
  Autotest::write_pictures([&](const std::string& p) {
    written.push_back(p);
    return true;
  });
  // The picture is still in the queue after the plan has moved on: giving up the wait does not
  // discard it.
  EXPECT_EQ(written, std::vector<std::string>{dir.path().string() + "/ui_....upxy.png"});
}

}  // namespace
}  // namespace nadrel::testing_login
