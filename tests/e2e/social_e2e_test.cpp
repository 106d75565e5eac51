// The social windows in the whole client against the development server, with tester2 logged in
// beside it over HTTP and its own socket: the friends list as the server seeds it, tester2 removed
// and then asking again by name, accepted in the windows host's prompt, the open list refreshed;
// then the mailbox opened on its first letter, the gift's gold taken and the reader showing who
// took it. And a guild founded with the hero's gold, tester2 invited by name from the chat dock's
// online list, joining, promoted and removed through the members' menu. And an earned title
// chosen, the PvP board, a bug filed and a feature up-voted twice, the vote coming back.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/net/socketio.h"
#include "client/ui/ui.h"
#include "client/ui/chat_dock.h"
#include "client/ui/windows/achievements_window.h"
#include "client/ui/windows/feedback_window.h"
#include "client/ui/windows/friends_window.h"
#include "client/ui/windows/guild_window.h"
#include "client/ui/windows/leaderboard_window.h"
#include "client/ui/windows/mailbox_window.h"
#include "client/ui/windows_host.h"
#include "client/world/world_screen.h"
#include "tests/e2e/session_client.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/app.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using testing_support::SessionClient;
using testing_support::WithGame;
using Clock = std::chrono::steady_clock;

// Looks at the root's direct children only. Null is an ordinary result while the shell is not
// there yet, and the callbacks then skip the frame.
nadrel::Main* shell_of(engine::SceneTree& tree) {
  for (const auto& c : tree.root()->children())
    if (auto* m = dynamic_cast<nadrel::Main*>(c.get())) return m;
  return nullptr;
}

// The last button showing `text` in tree order: the one on the topmost layer.
engine::Button* last_button(engine::Node* n, const std::string& text) {
  // Skips a whole subtree that is about to be deleted, so a prompt already dismissed cannot offer
  // its button again.
  if (!n || n->is_queued_for_deletion()) return nullptr;
  engine::Button* found = nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text) found = b;
  // The children come after the node's own match and overwrite it. With "Remove" both in a list
  // and in a prompt added later in the tree, the prompt's button is returned.
  for (const auto& c : n->children())
    if (auto* b = last_button(c.get(), text)) found = b;
  return found;
}

// Compares the whole text, so a prompt must read exactly as given. A null node counts as showing
// nothing, and hidden labels are not left out.
bool shows(engine::Node* n, const std::string& text) {
  if (!n) return false;
  if (auto* l = dynamic_cast<engine::Label*>(n); l && l->text() == text) return true;
  for (const auto& c : n->children())
    if (shows(c.get(), text)) return true;
  return false;
}

bool has_friend(const nadrel::FriendsWindow* w, const std::string& pid) {
  for (const auto& f : w->state.friends)
    if (f.pid == pid) return true;
  return false;
}

// Copies the run's pictures to /tmp, where the prefix keeps the tests from overwriting each
// other's files and a repeated run replaces its own. Without a picture folder it does nothing.
void keep_pictures(const std::filesystem::path& shots, const std::string& prefix) {
  if (!std::filesystem::exists(shots)) return;
  for (const auto& e : std::filesystem::directory_iterator(shots))
    std::filesystem::copy_file(e.path(), std::filesystem::path("/tmp") / (prefix + e.path().filename().string()),
                               std::filesystem::copy_options::overwrite_existing);
}

// Two clients share one thread: the autotest run drives the hero's client, and its callback also
// steps tester2's. `stage` advances when the awaited state is seen, so the test depends on what
// the windows show and not on fixed delays.
TEST(SocialE2E, AFriendRequestByNameAcceptedInThePromptThenALettersGoldTaken) {
  DevServer server;
  ASSERT_TRUE(server.start());

  auto other = std::make_unique<SessionClient>(server.origin(), WithGame::no);
  auto login = other->wait(other->api->login("tester2", "tester-pass"));
  ASSERT_TRUE(login && login->ok);
  auto* sock = other->tree->root()->make_child<nadrel::SocketIO>();
  sock->open(other->api->base, other->api->cookie_header());
  // Nothing else steps tester2's tree before the run starts, so the connection has to be pumped to
  // completion here.
  ASSERT_TRUE(other->pump_until([&] { return sock->is_open(); }));

  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  // Filled in stage 4 and read after the run. It lives outside the callback so that the request
  // outlasts the frame that sent it.
  std::optional<engine::Future<nadrel::RequestResult>> asked;
  // Set by the last stage. The run then goes on for another second before quitting, which leaves
  // time for the last picture and for records on their way to the server.
  std::optional<Clock::time_point> done;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "150"}},
      200.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        // Comes before every early return below: tester2's socket and its pending request make
        // progress only while this tree is stepped, also in frames where the hero's side waits.
        other->tree->step();
        if (done && Clock::now() - *done > 1s) app.request_quit();
        nadrel::Main* m = shell_of(tree);
        nadrel::UI* ui = nadrel::UI::inst();
        auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
        // Until the hero is logged in and the world is active, no stage runs and no frame is
        // counted down.
        if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
        // Counts frames, not time. A stage that sets it to 10 lets ten callbacks pass before the
        // next stage runs, so the window can settle for its picture.
        if (wait_frames > 0) {
          --wait_frames;
          return;
        }
        auto* friends = dynamic_cast<nadrel::FriendsWindow*>(ui->get_window_by_key("friends"));
        auto* mail = dynamic_cast<nadrel::MailboxWindow*>(ui->get_window_by_key("mail"));
        switch (stage) {
          case 0:
            m->windows->open("friends");
            stage = 1;
            break;
          case 1:
            if (!friends || !has_friend(friends, "p_tester2")) break;
            wait_frames = 10;
            stage = 2;
            break;
          case 2:
            driver->_save_shot("friends");
            wait_frames = 3;  // the picture is taken as the frame ends
            stage = 20;
            break;
          // A stage of its own between 2 and 3: the removal prompt opens only after the picture of
          // the list has been taken, and so does not cover it.
          case 20:
            friends->ask_remove("p_tester2", "tester2");
            stage = 3;
            break;
          case 3:
            // "Remove" alone could belong to another button, so the prompt's question must be on
            // screen as well before the press.
            if (engine::Button* yes = last_button(ui->root, "Remove"); yes && shows(ui->root, "Remove tester2 from your friends?")) {
              yes->pressed.emit();
              stage = 4;
            }
            break;
          case 4:
            // The removal has to show in the list before tester2 asks again. Otherwise stage 7
            // would find the old friendship and pass without the request having been accepted.
            if (has_friend(friends, "p_tester2")) break;
            asked = other->api->post_json("/api/friends/request", engine::Json{{"name", "tester"}});
            stage = 5;
            break;
          case 5:
            // The request travels from tester2's HTTP call through the server to this client, so
            // the prompt turns up some frames later.
            if (!shows(ui->root, "tester2 wants to be your friend.")) break;
            wait_frames = 5;
            stage = 6;
            break;
          case 6:
            driver->_save_shot("friend_prompt");
            if (engine::Button* accept = last_button(ui->root, "Accept")) {
              accept->pressed.emit();
              stage = 7;
            }
            break;
          case 7:
            // The window has been open since stage 0 and nothing here reloads it, so tester2
            // reappears only if the open list is brought up to date after the acceptance.
            if (!friends || !has_friend(friends, "p_tester2")) break;
            friends->close();
            m->windows->open("mail");
            stage = 8;
            break;
          case 8:
            if (!mail || mail->mail.empty()) break;
            EXPECT_EQ(mail->_sel, mail->mail.front().id) << "the first letter is selected";
            mail->select(4);
            wait_frames = 10;
            stage = 9;
            break;
          case 9:
            driver->_save_shot("mailbox");
            // Searches the reader and not the whole interface, so the press goes to the letter
            // being read.
            if (engine::Button* take = last_button(mail->reader(), "Take")) {
              take->pressed.emit();
              stage = 10;
            }
            break;
          case 10: {
            const nadrel::MailLetter* l = mail->selected();
            // Waits for both signs of success: the letter marked as claimed and a status that
            // starts with the bag text. Comparing `rfind(text, 0)` with 0 is a prefix test, so
            // whatever follows the prefix may vary.
            if (!l || !l->claimed || mail->status_text.rfind(nadrel::MailboxWindow::INTO_BAG_TEXT, 0) != 0) break;
            wait_frames = 10;
            stage = 11;
            break;
          }
          case 11:
            // Takes the name from the letter itself, so this checks that the reader and the
            // letter's data agree on who took the gift.
            EXPECT_TRUE(shows(mail->reader(), "Taken by " + mail->selected()->claimed_by + "."));
            driver->_save_shot("mailbox_taken");
            stage = 12;
            done = Clock::now();
            break;
          default:
            break;
        }
      });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 12) << run.out;
  // A run that stalled before stage 4 leaves `asked` empty, and an unanswered request is not
  // ready; `value()` below needs both.
  ASSERT_TRUE(asked && asked->ready());
  EXPECT_EQ(engine::jstr(asked->value().json, "msg").rfind("Friend request sent to ", 0), 0u) << asked->value().text;

  const auto answers = server.wait_received("kind=friend_respond", 2000ms);
  // Exactly one answer: accepting in the prompt must not be sent twice.
  ASSERT_EQ(answers.size(), 1u) << server.output();
  EXPECT_EQ(answers[0].value("pid", ""), "p_tester2");
  // The default is the opposite of what is expected, so a record without the field fails as well.
  EXPECT_TRUE(answers[0].value("accept", false));
  const auto taken = server.wait_received("kind=mail", 2000ms);
  bool took_gold = false;
  // Other mail records may be present, so the loop looks for a "take" whose `got` list holds the
  // gold and nothing else.
  for (const auto& r : taken)
    if (r.value("action", "") == "take" && r.contains("got") && r["got"].size() == 1 && r["got"][0] == "25,000 gold") took_gold = true;
  EXPECT_TRUE(took_gold) << server.output();
  keep_pictures(shots, "social_e2e_");
}

// An empty `rank` matches any rank: stage 7 asks whether tester2 is in at all, stage 9 passes
// "officer" and so waits for the promotion itself.
bool has_member(const nadrel::GuildWindow* w, const std::string& key, const std::string& rank = "") {
  for (const auto& m : engine::jarr(w->state, "members"))
    if (engine::jstr(m, "key") == key && (rank.empty() || engine::jstr(m, "rank") == rank)) return true;
  return false;
}

// Returns a copy, so the entry stays valid when the window's state is replaced. For an unknown key
// it is an empty object; the stages call this after `has_member` has found the key.
engine::Json member_of(const nadrel::GuildWindow* w, const std::string& key) {
  for (const auto& m : engine::jarr(w->state, "members"))
    if (engine::jstr(m, "key") == key) return m;
  return engine::Json::object();
}

TEST(SocialE2E, AGuildFoundedAMemberInvitedByNamePromotedAndRemoved) {
  DevServer server;
  ASSERT_TRUE(server.start());
  auto other = std::make_unique<SessionClient>(server.origin(), WithGame::no);
  auto login = other->wait(other->api->login("tester2", "tester-pass"));
  ASSERT_TRUE(login && login->ok);
  auto* sock = other->tree->root()->make_child<nadrel::SocketIO>();
  bool invited = false;
  // Connected before the socket opens, so no early event is missed. The flag latches: once the
  // invitation has come, later events do not clear it.
  sock->event.connect([&](const std::string& n, const engine::Json&) { invited = invited || n == "guild_invite"; });
  sock->open(other->api->base, other->api->cookie_header());
  ASSERT_TRUE(other->pump_until([&] { return sock->is_open(); }));
  // Both settings go in before the hero's client starts: stage 5 needs tester2 in the online list,
  // and founding the guild in stage 1 costs gold.
  ASSERT_EQ(server.post_json("/__test/chat", R"({"what": "playing", "username": "tester2"})").status, 200);
  ASSERT_EQ(server.post_json("/__test/gold", R"({"username": "tester", "gold": 200000})").status, 200);

  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  std::optional<engine::Future<nadrel::RequestResult>> joined;
  std::optional<Clock::time_point> done;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "150"}},
      200.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        other->tree->step();
        if (done && Clock::now() - *done > 1s) app.request_quit();
        nadrel::Main* m = shell_of(tree);
        nadrel::UI* ui = nadrel::UI::inst();
        auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
        if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
        if (wait_frames > 0) {
          --wait_frames;
          return;
        }
        auto* win = dynamic_cast<nadrel::GuildWindow*>(ui->get_window_by_key("guild"));
        auto* dock = dynamic_cast<nadrel::ChatDock*>(ui->chat.get());
        switch (stage) {
          case 0:
            m->windows->open("guild");
            stage = 1;
            break;
          case 1:
            // The window can exist before its state has arrived; "costs" in the state is the sign
            // that founding can be tried.
            if (!win || !win->state.contains("costs")) break;
            win->show_tab(1);
            win->found("Night Owls");
            stage = 2;
            break;
          case 2:
            // Founding asks for confirmation first, and the prompt may take a few frames to
            // appear.
            if (engine::Button* yes = last_button(ui->root, "Found")) {
              yes->pressed.emit();
              stage = 3;
            }
            break;
          case 3:
            // The change to the overview tab is what shows that the guild now exists; until then
            // the window is still on the tab used for founding.
            if (win->tab_key != "overview") break;
            EXPECT_EQ(engine::jstr(m->windows->guild_state["guild"], "name"), "Night Owls") << "the host holds the state";
            wait_frames = 10;
            stage = 4;
            break;
          case 4:
            driver->_save_shot("guild_overview");
            wait_frames = 3;  // the picture is taken as the frame ends
            stage = 40;
            break;
          // Kept apart from stage 4 so that the tab does not change before the overview's picture
          // is taken.
          case 40:
            // Once there is a guild, place 1 holds the members tab, which stage 7 confirms by its
            // key.
            win->show_tab(1);
            stage = 5;
            break;
          case 5: {
            bool listed = false;
            // Goes through an empty list while there is no dock, so the stage simply waits. The
            // invitation is held back until tester2 is listed as online.
            for (const auto& p : dock ? dock->online : engine::Json::array()) listed = listed || engine::jstr(p, "pid") == "p_tester2";
            if (!listed) break;
            // The capitals are deliberate input: the name must be found whatever its case, while
            // the member's key stays "tester2".
            win->invite_by_name("TESTER2");
            stage = 6;
            break;
          }
          case 6:
            // tester2 answers only after the invitation has reached its own socket, which also
            // proves that the server delivered the event.
            if (!invited) break;
            joined = other->api->post_json("/api/guild/invite/respond", engine::Json{{"accept", true}});
            stage = 7;
            break;
          case 7:
            // The hero's window has to learn of the new member by itself, as the joining happened
            // in the other client.
            if (!has_member(win, "tester2")) break;
            EXPECT_EQ(win->tab_key, "members");
            win->open_member_menu(member_of(win, "tester2"), {700, 300});
            wait_frames = 10;
            stage = 8;
            break;
          case 8:
            driver->_save_shot("guild_members_menu");
            wait_frames = 3;
            stage = 80;
            break;
          // The menu must stay open until its picture is taken, so the press waits for a stage of
          // its own.
          case 80:
            if (engine::Button* up = last_button(ui->root, "⬆ Make Officer")) {
              up->pressed.emit();
              stage = 9;
            }
            break;
          case 9:
            if (!has_member(win, "tester2", "officer")) break;
            // Opened again with a freshly read entry, because the one used in stage 7 still
            // carries the rank from before the promotion.
            win->open_member_menu(member_of(win, "tester2"), {700, 300});
            stage = 10;
            break;
          case 10:
            if (engine::Button* out = last_button(ui->root, "✕ Remove from guild")) {
              out->pressed.emit();
              stage = 11;
            }
            break;
          case 11:
            // This prompt's button has the same label as the one for removing a friend; the
            // guild's question tells which prompt is open.
            if (engine::Button* yes = last_button(ui->root, "Remove"); yes && shows(ui->root, "Remove tester2 from the guild?")) {
              yes->pressed.emit();
              stage = 12;
            }
            break;
          case 12:
            if (has_member(win, "tester2")) break;
            // Settings is the last tab, so its place follows from the number of tabs: with five it
            // would be 4. Stage 13 checks the key in case the order changes.
            win->show_tab(int(win->tabs.size()) - 1);
            wait_frames = 10;
            stage = 13;
            break;
          case 13:
            EXPECT_EQ(win->tab_key, "settings");
            driver->_save_shot("guild_settings");
            stage = 14;
            done = Clock::now();
            break;
          default:
            break;
        }
      });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 14) << run.out;
  ASSERT_TRUE(joined && joined->ready());
  EXPECT_EQ(engine::jstr(joined->value().json, "msg"), "Welcome to «Night Owls».");
  const auto recorded = server.wait_received("kind=guild", 2000ms);
  std::vector<std::string> done_actions;
  // Collects successful actions only. The check below asks that each of the five steps is among
  // them, not in which order or how often they were recorded.
  for (const auto& r : recorded)
    if (r.value("ok", false)) done_actions.push_back(r.value("action", ""));
  for (const char* action : {"create", "invite", "invite_respond", "rank", "kick"})
    EXPECT_NE(std::find(done_actions.begin(), done_actions.end(), action), done_actions.end()) << action << "\n" << server.output();
  keep_pictures(shots, "guild_e2e_");
}

// Needs no second client: everything is done by the hero and checked against the server's records
// afterwards.
TEST(SocialE2E, ATitleChosenTheBoardsABugFiledAndAVoteTakenBack) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  // A weak reference, because the list may rebuild its buttons while a vote is on its way. A
  // deleted button then reads as null and the stage keeps waiting instead of using a dangling
  // pointer.
  engine::Weak<engine::Button> vote;
  std::vector<std::string> votes_seen;
  std::optional<Clock::time_point> done;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "150"}},
      200.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        if (done && Clock::now() - *done > 1s) app.request_quit();
        nadrel::Main* m = shell_of(tree);
        nadrel::UI* ui = nadrel::UI::inst();
        auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
        if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
        if (wait_frames > 0) {
          --wait_frames;
          return;
        }
        auto* ach = dynamic_cast<nadrel::AchievementsWindow*>(ui->get_window_by_key("achievements"));
        auto* board = dynamic_cast<nadrel::LeaderboardWindow*>(ui->get_window_by_key("leaderboard"));
        auto* fb = dynamic_cast<nadrel::FeedbackWindow*>(ui->get_window_by_key("feedback"));
        switch (stage) {
          case 0:
            m->windows->open("achievements");
            stage = 1;
            break;
          case 1:
            if (!ach || ach->tabs.empty()) break;
            wait_frames = 10;
            stage = 2;
            break;
          case 2:
            driver->_save_shot("achievements");
            wait_frames = 3;
            stage = 3;
            break;
          case 3:
            // The titles are on the last tab, so the place is taken from the number of tabs.
            ach->show_tab(int(ach->tabs.size()) - 1);
            wait_frames = 10;
            stage = 4;
            break;
          case 4:
            driver->_save_shot("title_picker");
            wait_frames = 3;
            stage = 5;
            break;
          case 5:
            // The button's text spans two lines and must match in full. Once the title is chosen,
            // "✓ Active" is added to it, so this search finds the title only while it is not
            // active.
            if (engine::Button* b = last_button(ach->body, "Giantsbane\nFrom: Giant Slayer")) {
              b->pressed.emit();
              stage = 6;
            }
            break;
          case 6:
            // Waits for the window's data to name the title, and then checks that the button was
            // redrawn to match.
            if (engine::jstr(ach->data, "active_title") != "Giantsbane") break;
            EXPECT_TRUE(last_button(ach->body, "Giantsbane\nFrom: Giant Slayer    ✓ Active"));
            ach->close();
            m->windows->open("leaderboard");
            stage = 7;
            break;
          case 7:
            if (!board || board->tab_buttons().empty()) break;
            board->show_tab(3);
            wait_frames = 10;
            stage = 8;
            break;
          case 8:
            // One win and seven losses are 1 of 8 games, or 12.5 %, which the board shows rounded
            // up to 13 %.
            EXPECT_TRUE(shows(board->body, "⚔ 1 wins   1-7-0 · 13%"));
            driver->_save_shot("pvp_board");
            wait_frames = 3;
            stage = 9;
            break;
          case 9:
            board->close();
            m->windows->open("feedback");
            stage = 10;
            break;
          case 10:
            if (!fb || !fb->title_field()) break;
            fb->title_field()->set_text("Door sticks in the inn");
            fb->submit();
            fb->submit();  // a second press while the first is on its way files nothing
            stage = 11;
            break;
          case 11:
            // The thanks are the sign that the report went through; changing the tab earlier could
            // lose the message this stage reads.
            if (fb->message()->text() != "Bug reported — thank you!") break;
            fb->show_tab(1);
            stage = 12;
            break;
          case 12:
            // From here on the button is followed by reference. Its text changes with the vote, so
            // a new search for "👍 1" could miss it or find another feature.
            if (engine::Button* b = last_button(fb->list(), "👍 1")) {
              vote = engine::Weak<engine::Button>(b);
              b->pressed.emit();
              stage = 13;
            }
            break;
          case 13:
            // Waits for the new count on the very same button, so the row must be updated in
            // place. The second press comes only after the first vote has been counted.
            if (!vote.get() || vote->text() != "👍 2") break;
            votes_seen.push_back(vote->text());
            vote->pressed.emit();
            stage = 14;
            break;
          case 14:
            if (!vote.get() || vote->text() != "👍 1") break;
            votes_seen.push_back(vote->text());
            wait_frames = 10;
            stage = 15;
            break;
          case 15:
            driver->_save_shot("feature_list");
            stage = 16;
            done = Clock::now();
            break;
          default:
            break;
        }
      });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 16) << run.out;
  // The counts in the order they were seen: one vote up from 1 to 2, then back to 1.
  EXPECT_EQ(votes_seen, (std::vector<std::string>{"👍 2", "👍 1"}));
  const auto titles = server.wait_received("kind=title", 2000ms);
  ASSERT_EQ(titles.size(), 1u) << server.output();
  EXPECT_EQ(titles[0].value("title", ""), "Giantsbane");
  const auto reports = server.wait_received("kind=bug_report", 2000ms);
  ASSERT_EQ(reports.size(), 1u) << "one report for two presses";
  // The test sets no severity, so this is what the form sends when the player leaves it alone.
  EXPECT_EQ(reports[0].value("severity", ""), "medium");
  const auto upvotes = server.wait_received("kind=bug_upvote", 2000ms);
  ASSERT_EQ(upvotes.size(), 2u);
  // Both defaults are the opposite of the expected value, so a missing "voted" field fails either
  // check. The first press must be recorded as a vote, the second as its withdrawal.
  EXPECT_TRUE(upvotes[0].value("voted", false));
  EXPECT_FALSE(upvotes[1].value("voted", true));
  keep_pictures(shots, "more_e2e_");
}

}  // namespace
