// Chat, whispers and the party of the whole client against the development server, with a second
// player (tester2) logged in beside it over HTTP and its own socket: a line sent shows once and a
// second one within 2 s is refused here and never reaches the server; tester2's whisper opens a
// panel whose history does not double the line; tester invites tester2, who accepts over HTTP, and
// both get "party_formed" while the frame shows bars; an invitation from tester2 left unanswered
// posts `accepted` false after its 5 s. Screenshots go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/net/socketio.h"
#include "client/party.h"
#include "client/settings.h"
#include "client/ui/chat_dock.h"
#include "client/ui/login_screen.h"
#include "client/ui/ui.h"
#include "client/ui/windows/whispers.h"
#include "client/ui/windows_host.h"
#include "engine/core/future.h"
#include "client/world/world_screen.h"
#include "tests/e2e/session_client.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/platform/app.h"
#include "engine/platform/user_dir.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using testing_support::SessionClient;
using testing_support::WithGame;
using Clock = std::chrono::steady_clock;

// Goes with scancode 40 in the login step; a key event carries both codes.
constexpr int SDL_KEYCODE_RETURN = 13;

// Clicks the middle of the control as a pointer would: move, press, release at one point in root
// space. An unscaled 200 by 40 control at (100, 50) is clicked at (200, 70). The control needs its
// final size and place by then, which is why the login step waits some frames first.
void click(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" is
// found once in "aaa". `part` must not be empty, because the search moves on by its length.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Runs as a chain of steps inside the client's after_frame hook. A step waits for its condition,
// acts, notes the frame in `mark` and names the next step. What it saw is kept in flags, which are
// checked after client_main has returned.
TEST(ChatE2E, LinesWhispersAndThePartyBetweenTwoPlayers) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());

  // tester2: the HTTP service and a socket of its own, on a tree the test pumps.
  auto other = std::make_unique<SessionClient>(server.origin(), WithGame::no);
  auto login = other->wait(other->api->login("tester2", "tester-pass"));
  ASSERT_TRUE(login && login->ok);
  auto* sock = other->tree->root()->make_child<nadrel::SocketIO>();
  std::vector<std::pair<std::string, engine::Json>> other_events;
  sock->event.connect([&](const std::string& n, const engine::Json& d) { other_events.emplace_back(n, d); });
  // The socket takes the cookies of the HTTP login, so the login has to be finished before this
  // line.
  sock->open(other->api->base, other->api->cookie_header());
  ASSERT_TRUE(other->pump_until([&] { return sock->is_open(); }));
  // Searches everything tester2's socket has received since it opened, so an event that came
  // before its step was reached still counts.
  const auto other_got = [&](const std::string& name) {
    for (const auto& [n, d] : other_events)
      if (n == name) return true;
    return false;
  };

  testing_support::TempDir dir;
  // Must be set before client_main, so that the client starts on an empty user directory and finds
  // no settings or login of an earlier run.
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/chat_shots";
  std::filesystem::create_directories(shots);

  enum class Step { login, menu, town, sent, quick, refused, whisper, panels, invite, formed, asked, expired, done };
  Step step = Step::login;
  // `shell_at` is the first frame with the main screen, -1 until then. `mark` is the frame of the
  // latest action, and the frame waits below are counted from it.
  int frame = 0, shell_at = -1, mark = 0;
  bool played = false, picked = false;
  bool shown_once = false, refused_here = false, strip_counted = false;
  bool panel_opened = false, history_single = false, three_stepped = false, bars_shown = false;
  bool prompt_shown = false, prompt_gone = false;
  Clock::time_point prompt_at{};
  // Keeps the future of tester2's latest post beyond the callback that made it. Its result is not
  // read; the steps look at what the post causes.
  std::optional<engine::Future<nadrel::RequestResult>> other_post;
  std::string refused_notice;
  std::vector<std::string> shot_files;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree&, engine::Renderer& renderer) {
    ++frame;
    // The client's loop drives only its own tree. Without this step tester2's socket and requests
    // would stand still while the client runs.
    other->tree->step();
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    // Only pictures that were really written are listed, so the count at the end also proves the
    // saves.
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, w, h)) shot_files.push_back(path);
    };
    // Stands before the search for the main screen, so the run also ends when that screen never
    // appears. `step` keeps its value here, and the check after the run then shows where it
    // stopped.
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    nadrel::UI* ui = nadrel::UI::inst();
    auto* shell = ui ? dynamic_cast<nadrel::Main*>(ui->main.get()) : nullptr;
    if (!shell) return;
    if (shell_at < 0) shell_at = frame;
    nadrel::Game* game = nadrel::Game::inst();
    nadrel::ChatDock* dock = shell->chat;
    switch (step) {
      case Step::login:
        // The equality lets this run in one frame only: with the shell first seen in frame 40, the
        // typing happens in frame 60. Each click comes before its text, so that the text goes to
        // the clicked field.
        if (frame == shell_at + 20 && shell->login) {
          click(app.input(), shell->login->user_field);
          app.input().push_event(engine::InputEvent::text_input("tester"));
          click(app.input(), shell->login->pass_field);
          app.input().push_event(engine::InputEvent::text_input("tester-pass"));
          app.input().push_event(engine::InputEvent::key(40, SDL_KEYCODE_RETURN, true));
          app.input().push_event(engine::InputEvent::key(40, SDL_KEYCODE_RETURN, false));
          step = Step::menu;
        }
        break;
      case Step::menu: {
        if (!game) break;
        const std::string prompt = engine::jstr(game->input_request, "prompt");
        // The same request can still be there in the following frames; `played` and `picked` make
        // sure that each is answered once, the hero before the channel.
        if (!played && prompt == "Choose your hero") {
          game->send_choice("play:0");
          played = true;
        } else if (played && !picked && prompt == "__channel__") {
          game->send_choice("auto");
          picked = true;
          step = Step::town;
        }
        break;
      }
      case Step::town:
        // Waits for the list of online players as well, because the setting below shows it and the
        // first picture is to contain it.
        if (dock && dock->enabled() && shell->world && shell->world->active() && !dock->online.empty()) {
          nadrel::Settings::inst()->set_value("show_online", true);
          dock->focus();
          // The tags are part of the test: they have to appear as typed, and the count in the next
          // steps looks for the line with "[b]" still in it.
          dock->input()->set_text("hello from tester [b]plain[/b]");
          dock->submit(dock->input()->text());
          mark = frame;
          step = Step::sent;
        }
        break;
      case Step::sent:
        // The second line is submitted in the very frame in which the first is seen. A pause here
        // could use up the 2 s in which a further line is refused.
        if (dock->chat_log()->get_parsed_text().find("hello from tester") != std::string::npos) {
          dock->submit("too soon");
          mark = frame;
          step = Step::quick;
        }
        // A step that gives up goes straight to the end. The flags it did not set stay false, and
        // their checks name what was missing.
        if (frame > mark + 600) step = Step::done;
        break;
      case Step::quick:
        if (frame == mark + 30) {
          const std::string log = dock->chat_log()->get_parsed_text();
          // Thirty frames leave time for a second copy to turn up; a line shown both on sending
          // and on the server's echo would count 2.
          shown_once = count_of(log, "hello from tester [b]plain[/b]") == 1;
          refused_here = log.find("Please wait a moment before sending again.") != std::string::npos;
          shot("chat_dock_online.png");
          dock->set_hidden(true);
          // Emitted inside the client, without the server. The dock is folded first, so that this
          // one line is counted on the strip as unread.
          game->server_event.emit("chat_message", {{"username", "Bob"}, {"message", "while folded"}, {"pid", "p_sim_bob"}});
          mark = frame;
          step = Step::refused;
        }
        break;
      case Step::refused:
        if (frame == mark + 10) {
          strip_counted = dock->strip()->text() == "💬  Chat (1)";
          shot("chat_strip_count.png");
          dock->set_hidden(false);
          other_post = other->api->post_json("/api/chat/send", {{"to", "p_tester"}, {"message", "psst from two"}});
          mark = frame;
          step = Step::whisper;
        }
        break;
      case Step::whisper: {
        nadrel::WhisperHub* hub = shell->windows ? shell->windows->whispers : nullptr;
        // Restarts the count when the panel appears, not when the whisper was posted: a panel
        // opened in frame 500 is checked in frame 560, however long the post took.
        if (hub && hub->panel_of("p_tester2") && !panel_opened) {
          panel_opened = true;
          mark = frame;
        }
        if (panel_opened && frame == mark + 60) {
          size_t n = 0;
          // Each comparison adds 0 or 1. The history flag is required too, because a single copy
          // proves nothing while the history, which holds the same whisper, is still to come.
          for (const auto& m : hub->convos["p_tester2"].messages) n += m.text == "psst from two";
          history_single = n == 1 && hub->convos["p_tester2"].history;
          // The two names differ only in case, so the panels have to be kept apart by their ids.
          hub->open("p_sim_bob", "Bob");
          hub->open("p_sim_bob2", "BOB");
          mark = frame;
          step = Step::panels;
        }
        if (!panel_opened && frame > mark + 600) step = Step::done;
        break;
      }
      case Step::panels:
        if (frame == mark + 20) {
          nadrel::WhisperHub* hub = shell->windows->whispers;
          const auto* a = hub->panel_of("p_tester2");
          const auto* b = hub->panel_of("p_sim_bob");
          const auto* c = hub->panel_of("p_sim_bob2");
          // With the first panel at (400, 300), the second must have x 380 and the third y 252.
          three_stepped = a && b && c && b->get_position().x == a->get_position().x - 20 &&
                          c->get_position().y == a->get_position().y - 48;
          shot("whispers_three.png");
          for (const char* id : {"p_tester2", "p_sim_bob", "p_sim_bob2"}) hub->minimise(id);
          // Has to come before the invitations, so that the one left open later runs out after 5
          // s.
          server.post_json("/__test/config", R"({"party_invite_s": 5})");
          nadrel::Party::inst()->invite("p_tester2");
          mark = frame;
          step = Step::invite;
        }
        break;
      case Step::invite:
        if (other_got("party_invite_received")) {
          other_post = other->api->post_json("/api/party/respond", {{"accepted", true}});
          step = Step::formed;
          mark = frame;
        }
        if (frame > mark + 600) step = Step::done;
        break;
      case Step::formed: {
        nadrel::Party* party = nadrel::Party::inst();
        // Both sides must agree before going on: tester's own state, the event at tester2, and a
        // frame with one row for each of the two.
        if (party->in_party() && other_got("party_formed") && party->frame_rows() &&
            party->frame_rows()->child_count() == 2) {
          party->set_collapsed(false);
          // This time tester2 asks, over the socket, and nothing in the test answers for tester.
          sock->emit_event("party_invite", {{"target", "p_tester"}});
          mark = frame;
          step = Step::asked;
        }
        if (frame > mark + 600) step = Step::done;
        break;
      }
      case Step::asked: {
        nadrel::Party* party = nadrel::Party::inst();
        if (party->invite_prompt() && !prompt_shown) {
          prompt_shown = true;
          prompt_at = Clock::now();
          mark = frame;
        }
        // By the clock: a loaded machine draws few frames in the prompt's 5 s.
        if (prompt_shown && step == Step::asked && Clock::now() - prompt_at > 1s && party->invite_prompt()) {
          // Taken after more than 1 s but with the prompt still up, so the picture shows the party
          // frame and the invitation together.
          bars_shown = party->frame_rows()->find_child("Bar") != nullptr;
          shot("party_frame_invite.png");
          mark = frame;
          step = Step::expired;
        }
        // Gives up when no prompt came within 600 frames, or when it vanished before the picture.
        // After a good picture the prompt is still there, so the step set above stands.
        if ((!prompt_shown && frame > mark + 600) || (prompt_shown && !party->invite_prompt())) step = Step::done;
        break;
      }
      case Step::expired:
        // No click or call closes the prompt, so its absence means that it ran out by itself.
        if (!nadrel::Party::inst()->invite_prompt()) {
          prompt_gone = true;
          step = Step::done;
        }
        if (frame > mark + 900) step = Step::done;
        break;
      case Step::done:
        app.request_quit();
        break;
    }
  };

  // A named string, because argv points into it for as long as client_main runs.
  std::string server_arg = "--server=" + server.origin();
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  const int code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  // Steps that gave up end in `done` too, so this only rules out the time limit and an early exit;
  // the flags below tell the rest.
  EXPECT_EQ(step, Step::done);
  EXPECT_TRUE(shown_once) << "the line shows once, as the server echoes it";
  EXPECT_TRUE(refused_here);
  EXPECT_TRUE(strip_counted);
  const auto sends = server.wait_received("kind=chat_send&username=tester", 1000ms);
  ASSERT_TRUE(sends.is_array());
  ASSERT_EQ(sends.size(), 1u) << "the second line never reached the server: " << sends.dump();
  EXPECT_EQ(sends[0].value("message", ""), "hello from tester [b]plain[/b]");
  EXPECT_TRUE(panel_opened) << "tester2's whisper opens a panel";
  EXPECT_TRUE(history_single) << "the history does not double the line";
  EXPECT_TRUE(three_stepped);
  EXPECT_TRUE(other_got("party_formed")) << "tester2 was told as well";
  EXPECT_TRUE(bars_shown);
  EXPECT_TRUE(prompt_shown);
  EXPECT_TRUE(prompt_gone);
  const auto answers = server.wait_received("kind=party", 1000ms);
  bool declined = false;
  // tester2's own acceptance is among these records, hence the test for the pid. A record without
  // `accepted` reads as true and does not pass for a refusal.
  for (const auto& r : answers)
    declined = declined || (r.value("op", "") == "respond" && r.value("pid", "") == "p_tester" && r.value("accepted", true) == false);
  EXPECT_TRUE(declined) << "the unanswered invitation was declined: " << answers.dump();
  // The steps save four pictures in all, so each one must have succeeded.
  EXPECT_GE(shot_files.size(), 4u);
  // The event handler writes to `other_events`, which is declared after `other` and would be
  // destroyed before it. Ending the client here keeps the list alive until the socket is gone.
  other.reset();
}

}  // namespace
