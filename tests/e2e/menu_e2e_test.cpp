// The menu screen against the development server's text menu: the real client services and the
// real screen on one tree, answered by clicks through the interface root. The server's records
// show which answers arrived and in which order.
#include "client/ui/hero_card.h"
#include "client/ui/menu_screen.h"
#include "client/ui/ui.h"
#include "tests/e2e/devserver_suite.h"
#include "tests/e2e/session_client.h"
#include "tests/support/devserver.h"

#include "engine/platform/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Json;
using nadrel::HeroCard;
using nadrel::MenuScreen;
using testing_support::DevServerSuite;
using testing_support::SessionClient;
using testing_support::WithGame;
using namespace std::chrono_literals;

// Walks depth first and adds a node before its children, so results come in tree order. A node
// queued for deletion is passed over with all its children, which keeps cards of a replaced
// overlay out of the count. Null is accepted and adds nothing.
template <class T>
void collect(engine::Node* n, std::vector<T*>& out) {
  if (!n || n->is_queued_for_deletion()) return;
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (std::size_t i = 0; i < n->child_count(); ++i) collect(n->child_at(i), out);
}

class MenuE2E : public DevServerSuite<MenuE2E> {
 protected:
  void SetUp() override {
    DevServerSuite::SetUp();
    // A fatal failure in the base set-up returns from that function only, so it is checked here
    // before the server is used.
    if (HasFatalFailure()) return;
    // These tests walk the menu with the story scroll between the hero and the channel picker.
    ASSERT_TRUE(server->post_json("/__test/config", R"({"scroll_on_play": true})").ok());
    // No value is put over the variable for the ordinary tests; the last test replaces this with
    // "1" before it calls start().
    engine::env_override("NADREL_DROP_TITLE", std::nullopt);
  }
  void TearDown() override {
    // The client goes first, so it has run wholly under the override. After this, root and menu
    // point to nothing.
    client.reset();
    engine::env_clear_override("NADREL_DROP_TITLE");
  }

  // The screen joins the tree before login and connection, so it is there when the first menu
  // arrives. Anything that shapes the first menu, in the server's config or the environment, has
  // to be set before this call.
  void start() {
    client = std::make_unique<SessionClient>(server->origin(), WithGame::yes);
    auto* ui = client->tree->root()->make_child<nadrel::UI>();
    ui->set_screen({1280, 800});
    root = client->tree->root()->make_child<engine::UiRoot>();
    root->set_viewport_size({1280, 800});
    menu = root->make_child<MenuScreen>();
    auto r = client->wait(client->api->login("tester", "tester-pass"));
    ASSERT_TRUE(r && r->ok);
    client->game->connect_and_start();
  }
  bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds t = 10s) {
    return client->pump_until(pred, t);
  }
  // The question now waiting for an answer, once it is there.
  bool prompt_is(const std::string& text) {
    return pump_until([&] { return engine::jstr(client->game->input_request, "prompt", "") == text; });
  }
  // Gathered afresh on each call, in tree order, which the tests read as slot numbers. Take the
  // list again after the menu changes, since older pointers may belong to cards that are gone.
  std::vector<HeroCard*> cards() {
    std::vector<HeroCard*> out;
    collect(menu->overlay(), out);
    return out;
  }
  engine::Button* button(engine::Node* under, const std::string& text) {
    std::vector<engine::Button*> all;
    collect(under, all);
    for (auto* b : all)
      if (b->text() == text && b->visible()) return b;
    return nullptr;
  }
  void click(engine::Control* c) {
    // A button that was not found arrives here as null and fails the test instead of being
    // dereferenced.
    ASSERT_NE(c, nullptr);
    client->tree->step();  // laid out and under the pointer
    const engine::Rect2 r = c->get_root_rect();
    // The middle of the control: one at (100, 40) measuring 80 x 20 is clicked at (140, 50).
    const float x = r.position.x + r.size.x / 2, y = r.position.y + r.size.y / 2;
    root->handle_input(engine::InputEvent::mouse_motion(x, y, 0, 0));
    auto down = engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, x, y, false);
    down.button_mask = 1;
    root->handle_input(down);
    root->handle_input(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, x, y));
    client->tree->step();
  }
  // Waits 0 ms, so it returns what the server has recorded by now. Call it after a prompt or
  // overlay that follows the answer in question.
  std::vector<std::string> choices() {
    std::vector<std::string> out;
    for (const Json r : server->wait_received("kind=choice", 0ms))
      out.push_back(engine::jstr(r, "choice", ""));
    return out;
  }
  // Kind and number are tested in the same frame. Empty slots have cards too, so two heroes still
  // make three.
  bool heroes_shown(std::size_t n = 3) {
    return pump_until(
        [&] { return menu->overlay_kind() == MenuScreen::Overlay::heroes && cards().size() == n; });
  }

  std::unique_ptr<SessionClient> client;
  // The client's tree holds these two; they are valid from start() until the client is reset.
  engine::UiRoot* root = nullptr;
  MenuScreen* menu = nullptr;
};

TEST_F(MenuE2E, DeleteThenPlayThroughScrollAndChannelToTheGame) {
  start();
  ASSERT_TRUE(heroes_shown()) << server->output();
  ASSERT_TRUE(prompt_is("Choose your hero"));
  auto c = cards();
  EXPECT_EQ(c[0]->hero_name(), "Aria");
  EXPECT_TRUE(c[0]->active());
  EXPECT_EQ(c[1]->hero_name(), "Corvin");
  EXPECT_FALSE(c[2]->filled());

  // Our own confirmation first: nothing goes out until it is confirmed.
  click(button(c[1], "Delete"));
  EXPECT_TRUE(choices().empty());
  // The card's button reads "Delete" and the confirmation's "Delete hero"; matching the whole text
  // keeps them apart.
  click(button(menu, "Delete hero"));
  // Then the server's own question, as a prompt card.
  ASSERT_TRUE(prompt_is("Delete Corvin? (y/n)"));
  // The prompt text and the overlay are waited for separately, because one being there does not
  // show that the other is.
  ASSERT_TRUE(pump_until([&] { return menu->overlay_kind() == MenuScreen::Overlay::prompt; }));
  EXPECT_EQ(menu->card_caption(), "Delete hero");
  auto opts = menu->option_buttons();
  ASSERT_EQ(opts.size(), 2u);
  EXPECT_EQ(opts[0]->text(), "Yes, delete Corvin");
  EXPECT_EQ(opts[1]->text(), "No, keep Corvin");
  click(opts[0]);

  // Back at the title with slot 1 empty.
  ASSERT_TRUE(prompt_is("Choose your hero"));
  // The size is tested before now[1] is read, since the list may still be short while the overlay
  // changes.
  ASSERT_TRUE(pump_until([&] {
    auto now = cards();
    return menu->overlay_kind() == MenuScreen::Overlay::heroes && now.size() == 3 && !now[1]->filled();
  }));
  // Taken from a new cards() call, because c dates from before the deletion.
  click(button(cards()[0], "Play"));
  EXPECT_TRUE(menu->veiled());

  ASSERT_TRUE(pump_until([&] { return menu->overlay_kind() == MenuScreen::Overlay::scroll; }));
  ASSERT_TRUE(prompt_is("__scroll_ack__"));
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::scroll);  // the reserved prompt left it open
  click(button(menu->overlay(), "Continue"));

  ASSERT_TRUE(pump_until([&] { return menu->overlay_kind() == MenuScreen::Overlay::channels; }));
  ASSERT_TRUE(prompt_is("__channel__"));
  // The text is matched exactly, both spaces included. What goes out is "auto", not the channel's
  // number.
  click(button(menu->overlay(), "Auto  (Channel 2)"));
  ASSERT_TRUE(prompt_is("__world__"));
  EXPECT_EQ(menu->overlay_kind(), MenuScreen::Overlay::none);

  // One answer for each step, in order: Corvin's slot 1 deleted, the server's question confirmed,
  // Aria's slot 0 played, the scroll acknowledged, the channel left to the server.
  EXPECT_EQ(choices(), (std::vector<std::string>{"del:1", "y", "play:0", "ok", "auto"}));
  std::vector<std::string> outcomes;
  for (const Json r : server->wait_received("kind=menu", 0ms))
    outcomes.push_back(engine::jstr(r, "screen", "") + "/" + engine::jstr(r, "outcome", ""));
  // The title appears twice because the deletion leads back to it. A refused or repeated answer
  // would change this list.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"title/accepted", "confirm_delete/accepted", "title/accepted",
                                                "scroll/accepted", "channel/accepted"}));
}

TEST_F(MenuE2E, ServerLeavingOutTheFirstListIsRecoveredByAskingAgain) {
  // Set before start(), since the list to be dropped is the first one after connecting.
  ASSERT_TRUE(server->post_json("/__test/config", R"({"drop_first_title_menu": true})").ok());
  start();
  ASSERT_TRUE(prompt_is("Choose your hero")) << server->output();
  EXPECT_EQ(server->wait_received("kind=menu_drop", 3s).size(), 1u);
  // Checked between the prompt and the recovery, to show that the list really was missing for a
  // while.
  EXPECT_NE(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  ASSERT_TRUE(heroes_shown());
  auto joins = server->wait_received("kind=socket&event=join_session", 0ms);
  ASSERT_GE(joins.size(), 2u);
  // The last join has to resume the same session; a join under a new id would not be a recovery.
  EXPECT_EQ(joins.back()["data"]["reconnect"], true);
  EXPECT_EQ(joins.back()["data"]["session_id"], client->game->session_id);
}

TEST_F(MenuE2E, ClientLeavingOutTheFirstListIsRecoveredByAskingAgain) {
  engine::env_override("NADREL_DROP_TITLE", "1");
  start();
  ASSERT_TRUE(prompt_is("Choose your hero")) << server->output();
  EXPECT_NE(menu->overlay_kind(), MenuScreen::Overlay::heroes);
  ASSERT_TRUE(heroes_shown());
  // Exactly two joins: the first one and a single repeat. A client that kept asking would fail
  // here.
  EXPECT_EQ(server->wait_received("kind=socket&event=join_session", 0ms).size(), 2u);
  click(button(cards()[0], "Play"));
  ASSERT_TRUE(pump_until([&] { return menu->overlay_kind() == MenuScreen::Overlay::scroll; }));
  EXPECT_EQ(choices(), std::vector<std::string>{"play:0"});
}

}  // namespace
