// The whole client against the development server: the getting-started card moves on as the hero
// walks, sprints and talks; Elder Daro's quest menu, his offer accepted (the tracker and his mark
// follow), a progress report; Tobin's side quest taken, then hidden from the tracker and abandoned
// in the journal; the main quest's chapter handed in (its note in the feed), and the checklist's
// finish card. Screenshots of every window go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/settings.h"
#include "client/ui/login_screen.h"
#include "client/ui/quest_ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/e2e/world_login.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// SDL builds the key code of a key without a character from its scancode with bit 30 set: 79 is
// 0x4F, giving 0x4000004F, and 225 is 0xE1, giving 0x400000E1. E has a character, so its key code
// is that character.
constexpr int SCAN_RIGHT = 79, KEY_RIGHT = 0x4000004F;
constexpr int SCAN_LSHIFT = 225, KEY_LSHIFT = 0x400000E1;
constexpr int SCAN_E = 8, KEY_E = 'e';

using testing_support::world_settled;
void click(engine::Input& input, const engine::Control* c) { testing_support::click_control(input, c); }

// Searches depth first and returns the first control with this exact name, or null. A control
// queued for deletion doesn't count as a match itself, but the search still goes on among its
// children. A null root is allowed, so lookups can be chained on windows that may not exist.
engine::Control* find_named(engine::Node* n, const std::string& name) {
  if (!n) return nullptr;
  if (auto* c = dynamic_cast<engine::Control*>(n); c && n->name() == name && !n->is_queued_for_deletion()) return c;
  for (const auto& ch : n->children())
    if (auto* hit = find_named(ch.get(), name)) return hit;
  return nullptr;
}
// The same walk as find_named, but it matches a button by its exact caption, for buttons picked
// out by what the player reads.
engine::Button* button_in(engine::Node* n, const std::string& text) {
  if (!n) return nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text && !n->is_queued_for_deletion()) return b;
  for (const auto& ch : n->children())
    if (auto* hit = button_in(ch.get(), text)) return hit;
  return nullptr;
}
// Looks for the text in any rich text label below the feed column. It compares the parsed text, so
// markup inside a message doesn't break up the match. Without a feed column the answer is false.
bool feed_has(nadrel::WorldHud* hud, const std::string& part) {
  std::function<bool(engine::Node*)> walk = [&](engine::Node* n) {
    if (auto* r = dynamic_cast<engine::RichTextLabel*>(n); r && r->get_parsed_text().find(part) != std::string::npos)
      return true;
    for (const auto& c : n->children())
      if (walk(c.get())) return true;
    return false;
  };
  return hud->feed_column() && walk(hud->feed_column());
}

// The client runs its own main loop, so the scenario lives in a hook called after each frame: a
// switch on the current step checks whether the screen is ready, acts, and moves on. Values seen
// on the way are stored and checked only after the client has quit.
TEST(QuestsE2E, TutorialDaroTheJournalAndTheFinishCard) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Pins the hour for the run; the override is process-wide and is taken back after the client
  // returns.
  engine::env_override("NADREL_HOUR", std::string("12"));
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  // Steps run in this order, except that a failure jumps straight to done. The mara_ steps deal
  // with Tobin and his "herbs" quest.
  enum class Step {
    login, first, walk, sprint, to_daro, talk, menu_open, offer, folded, accepted, progress, to_mara, mara_menu,
    mara_offer, journal, hidden, abandon_ask, abandoned, kills, turn_in, complete, noted, finish, finished, done
  };
  Step step = Step::login;
  // mark is the frame at which the current step began; the frame counts in wait() and the failure
  // limits are measured from it.
  int frame = 0, mark = 0;
  std::vector<std::string> files, failed;
  std::string card_at_start, card_after_walk, daro_mark_before, daro_mark_after, tracker_main;
  bool tracker_shown = false, tracker_folded = false, note_seen = false, finish_card = false;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine
  Clock::time_point since;

  testing_support::WorldLogin login;
  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name + ".png";
      if (renderer.save_screen_png(path, w, h)) files.push_back(path);
    };
    // Quitting here leaves step short of done, so the check after the run reports a stalled
    // scenario.
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    // Null until the world has its HUD. The first step that reads it does so only after
    // world_settled has passed.
    nadrel::QuestUI* q = world && world->hud ? world->hud->quests : nullptr;
    auto& in = app.input();
    // Changes step and restarts its frame count. The new step is first handled on the next frame.
    auto next = [&](Step s) {
      step = s;
      mark = frame;
    };
    // True while fewer than n frames have passed since the step began: with mark at 100, wait(20)
    // holds through frame 119 and ends at 120. Time spent waiting for another condition in the
    // same step counts too.
    auto wait = [&](int n) { return frame < mark + n; };
    // Asks the server to move the hero. The client follows some frames later, so the step after a
    // teleport must check the hero's position before acting.
    auto teleport = [&](float x, float y) {
      server.post_json("/__test/world_enter", nlohmann::json{{"map", "brightwater"}, {"x", x}, {"y", y}, {"hour", 12}}.dump());
    };
    // Tests for the id first, because indexing the map with an unknown one would insert an empty
    // entry.
    auto daro = [&]() -> nadrel::CharEnt* { return world->npcs.count("npc8") ? world->npcs["npc8"].get() : nullptr; };
    // Gives an empty string for a missing character as well as for a missing or hidden mark, so
    // callers needn't check for null.
    auto mark_of = [&](nadrel::CharEnt* e) -> std::string {
      return e && e->mark_label() && e->mark_label()->visible() ? e->mark_label()->text() : "";
    };
    switch (step) {
      case Step::login:
        if (login.advance(in, *shell)) next(Step::first);
        break;
      case Step::first:
        if (!world_settled(world, "brightwater") || wait(20)) break;
        card_at_start = q->tut_head()->text() + " | " + q->tut_title()->text();
        daro_mark_before = mark_of(daro());
        shot("tutorial_card");
        // Only the press is sent: the key stays held through the walk and sprint steps, until its
        // release is sent at the end of sprint.
        in.push_event(engine::InputEvent::key(SCAN_RIGHT, KEY_RIGHT, true));
        since = Clock::now();
        next(Step::walk);
        break;
      case Step::walk:
        // Walk until the card moves on (frame times are capped, so slow frames walk longer).
        if (q->tut_title()->text() == "Find your feet" && Clock::now() - since < 30s) break;
        in.push_event(engine::InputEvent::key(SCAN_LSHIFT, KEY_LSHIFT, true));
        // Restarts the clock so that sprinting gets its own 30 seconds. When either limit runs out
        // the scenario goes on regardless.
        since = Clock::now();
        next(Step::sprint);
        break;
      case Step::sprint:
        if (q->tut_title()->text() == "Pick up the pace" && Clock::now() - since < 30s) break;
        // Both keys are released before the teleport, or the hero would keep running away from the
        // spot beside Daro.
        in.push_event(engine::InputEvent::key(SCAN_LSHIFT, KEY_LSHIFT, false));
        in.push_event(engine::InputEvent::key(SCAN_RIGHT, KEY_RIGHT, false));
        card_after_walk = q->tut_title()->text();
        teleport(672, 680);
        next(Step::to_daro);
        break;
      case Step::to_daro:
        // The old place may still look settled right after the request, so the x position, within
        // 2 units of the target, is what shows that the move has arrived.
        if (wait(5) || !world_settled(world, "brightwater") || !world->me || std::abs(world->me->x - 672) > 2) break;
        if (wait(30)) break;
        // Press and release are queued in the same frame, making one tap of the key.
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, true));
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, false));
        next(Step::talk);
        break;
      case Step::talk:
        if (!q->is_open()) {
          // A menu that hasn't opened after 200 frames is noted by name and ends the run, instead
          // of idling until the overall deadline.
          if (frame > mark + 200) {
            failed.push_back("no quest menu from Daro");
            next(Step::done);
          }
          break;
        }
        if (wait(20)) break;
        shot("quest_menu");
        // Options are found by node name, built from the quest's id, so the wording of the menu
        // can change freely.
        click(in, find_named(q->window(), "Option:main"));
        next(Step::menu_open);
        break;
      case Step::menu_open:
        if (!button_in(q->window(), "Accept")) {
          if (frame > mark + 200) failed.push_back("no offer"), next(Step::done);
          break;
        }
        if (wait(20)) break;
        shot("quest_offer");
        click(in, button_in(q->window(), "Accept"));
        next(Step::offer);
        break;
      case Step::offer:
        // The menu must have closed and 40 frames passed since the click, giving the mark and the
        // tracker time to follow the acceptance.
        if (q->is_open() || wait(40)) break;
        daro_mark_after = mark_of(daro());
        tracker_shown = q->_tracker_panel->visible();
        if (auto* c = find_named(q->_tracker, "Card:main"))
          if (auto* t = dynamic_cast<engine::Label*>(find_named(c, "Title"))) tracker_main = t->text();
        shot("quest_tracker_open");
        // Folding is switched through the setting and undone in the next step, so the later
        // tracker checks find the cards unfolded.
        if (auto* s = nadrel::Settings::inst()) s->set_value("fold_quests", true);
        next(Step::folded);
        break;
      case Step::folded:
        if (wait(15)) break;
        // The tracker has a node of this name in its folded form; its presence is the evidence
        // that the setting took effect.
        tracker_folded = find_named(q->_tracker, "Folded") != nullptr;
        shot("quest_tracker_folded");
        if (auto* s = nadrel::Settings::inst()) s->set_value("fold_quests", false);
        // A progress report from Daro.
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, true));
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, false));
        next(Step::accepted);
        break;
      case Step::accepted:
        // There is no frame limit here, as in several steps below: if the menu never opens, the
        // overall deadline ends the run.
        if (!q->is_open()) break;
        if (auto* o = find_named(q->window(), "Option:main")) {
          if (wait(10)) break;
          click(in, o);
          next(Step::progress);
        }
        break;
      case Step::progress:
        if (!button_in(q->window(), "Close") || wait(20)) break;
        shot("quest_progress");
        click(in, button_in(q->window(), "Close"));
        teleport(896, 560);
        next(Step::to_mara);
        break;
      case Step::to_mara:
        if (wait(5) || !world_settled(world, "brightwater") || !world->me || std::abs(world->me->x - 896) > 2 || wait(30)) break;
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, true));
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, false));
        next(Step::mara_menu);
        break;
      case Step::mara_menu:
        if (!q->is_open()) {
          if (frame > mark + 200) failed.push_back("no menu from Tobin"), next(Step::done);
          break;
        }
        if (auto* o = find_named(q->window(), "Option:herbs"); o && !wait(10)) {
          click(in, o);
          next(Step::mara_offer);
        }
        break;
      case Step::mara_offer:
        if (!button_in(q->window(), "Accept") || wait(10)) break;
        click(in, button_in(q->window(), "Accept"));
        next(Step::journal);
        break;
      case Step::journal:
        // The card in the tracker shows that the quest was taken. Opening the journal sooner could
        // find no row for it.
        if (q->is_open() || wait(30) || !find_named(q->_tracker, "Card:herbs")) break;
        world->hud->toggle_journal();
        next(Step::hidden);
        break;
      case Step::hidden: {
        if (!q->journal_open() || wait(20)) break;
        shot("quest_journal");
        auto* row = find_named(q->window(), "Row:herbs");
        // Unticking the row hides the quest from the tracker. A missing row or tick isn't noted
        // here; it shows up later as a missing quest_track record.
        if (auto* tick = row ? dynamic_cast<engine::Button*>(find_named(row, "Tick")) : nullptr) click(in, tick);
        next(Step::abandon_ask);
        break;
      }
      case Step::abandon_ask:
        if (wait(30)) break;
        // The Abandon button is used only once herbs is the selected quest. After clicking its
        // card, mark is reset, so the selection has 30 frames to change before it is checked or
        // clicked again.
        if (q->_journal_sel != "herbs") {
          if (auto* c = find_named(q->window(), "Card:herbs")) click(in, c);
          mark = frame;
          break;
        }
        if (auto* b = button_in(q->window(), "Abandon")) {
          shot("quest_journal_map");
          click(in, b);
          next(Step::abandoned);
        }
        break;
      case Step::abandoned:
        if (!q->abandon_confirm() || wait(15)) break;
        // The search starts at the confirmation and not at the journal, which has a button with
        // the same caption.
        click(in, button_in(q->abandon_confirm(), "Abandon"));
        next(Step::kills);
        break;
      case Step::kills:
        if (wait(30)) break;
        world->hud->toggle_journal();  // closes it
        // Has the server count three kills, so the main quest can be handed in without any
        // fighting. This comes before the return to Daro, whose menu should then offer the
        // completion.
        server.post_json("/__test/quests", R"({"what":"kill","n":3})");
        teleport(672, 680);
        next(Step::turn_in);
        break;
      case Step::turn_in:
        if (wait(5) || !world_settled(world, "brightwater") || !world->me || std::abs(world->me->x - 672) > 2 || wait(30)) break;
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, true));
        in.push_event(engine::InputEvent::key(SCAN_E, KEY_E, false));
        next(Step::complete);
        break;
      case Step::complete:
        // Waits for both the menu and the main option in it; one limit of 300 frames covers the
        // lack of either.
        if (auto* o = q->is_open() ? find_named(q->window(), "Option:main") : nullptr; o && !wait(10)) {
          click(in, o);
          next(Step::noted);
        } else if (frame > mark + 300) {
          failed.push_back("no turn-in menu"), next(Step::done);
        }
        break;
      case Step::noted:
        if (!button_in(q->window(), "Complete Quest") || wait(20)) break;
        shot("quest_complete");
        click(in, button_in(q->window(), "Complete Quest"));
        next(Step::finish);
        break;
      case Step::finish:
        if (!feed_has(world->hud, "Chapter complete.")) {
          if (frame > mark + 300) failed.push_back("no completion note"), next(Step::done);
          break;
        }
        note_seen = true;
        if (wait(20)) break;
        shot("quest_note");
        // Ticks off the rest of the checklist directly. With move and sprint done by playing,
        // these seven make up the nine steps. "talk" was already earned at Daro, so repeating it
        // also tests that a finished step isn't reported twice.
        for (const char* s : {"quest", "kill", "potion", "inventory", "map", "journal", "talk"}) q->step_done(s);
        next(Step::finished);
        break;
      case Step::finished:
        if (q->tut_head()->text().find("DONE") == std::string::npos) {
          if (frame > mark + 300) failed.push_back("no finish card"), next(Step::done);
          break;
        }
        if (wait(20)) break;
        finish_card = true;
        shot("tutorial_finish");
        next(Step::done);
        break;
      // Reached after success and after a noted failure alike, which is why the checks below look
      // at failed as well as step.
      case Step::done:
        app.request_quit();
        break;
    }
  };
  // A named string, because argv needs a writable pointer that stays valid for as long as the
  // client runs.
  std::string server_arg = "--server=" + server.origin();
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  const int code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  // The data folder and the hour are global to the process, so both are reset before other tests
  // can run.
  engine::set_user_data_dir({});
  engine::env_override("NADREL_HOUR", std::nullopt);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(failed.empty()) << failed.front();
  EXPECT_EQ(card_at_start, "GETTING STARTED · 0/9 | Find your feet");
  // The walk step also goes on when its time runs out; this catches a card that never moved.
  EXPECT_NE(card_after_walk, "Find your feet");
  EXPECT_EQ(daro_mark_before, "*");
  EXPECT_EQ(daro_mark_after, "?") << "in progress: a grey question mark";
  EXPECT_TRUE(tracker_shown);
  EXPECT_TRUE(tracker_folded);
  EXPECT_EQ(tracker_main, "◆ Into the Trees");
  EXPECT_TRUE(note_seen);
  EXPECT_TRUE(finish_card);
  // Fetches the server's records of one quest event, allowing up to two seconds for them to
  // arrive.
  auto records = [&](const std::string& event) {
    return server.wait_received("kind=quest&event=" + event, 2000ms);
  };
  const auto done = records("tutorial_done");
  for (const char* s : {"move", "sprint", "talk"}) {
    int n = 0;
    for (const auto& r : done)
      if (r.value("step", "") == s) ++n;
    // Exactly one report for each step, even though "talk" was completed a second time above.
    EXPECT_EQ(n, 1) << s << ": reported once";
  }
  EXPECT_EQ(records("accept").size(), 2u) << "Daro's offer and Tobin's, once each";
  const auto track = records("quest_track");
  ASSERT_FALSE(track.empty());
  EXPECT_EQ(track[0].value("id", ""), "herbs");
  // The default is true, so a record without the field fails instead of passing for a hidden
  // quest.
  EXPECT_EQ(track[0].value("on", true), false);
  const auto ab = records("quest_abandon");
  ASSERT_EQ(ab.size(), 1u);
  EXPECT_EQ(ab[0].value("id", ""), "herbs");
  // Here the default is false for the same reason: a missing "ok" must not count as success.
  EXPECT_TRUE(ab[0].value("ok", false));
  EXPECT_EQ(records("tutorial_finished").size(), 1u);
}

}  // namespace
