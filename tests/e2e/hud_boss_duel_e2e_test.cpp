// The HUD's boss, duel, channel and dungeon displays of the whole client against the development
// server: near the ogre chief the ground trembles, its panel opens and its intro is spoken; its
// fall shows in the banner; a duel counts down, fights, ends in victory and clears; a restored
// shard shows its story banner; the minimap's
// channel button opens the channel pop-up and a choice moves the hero to that channel; at an open
// dungeon door the interact key pauses the world with the dungeon card, which holds the cover
// at least 3 s (with the boss's silhouette) before the iris opens on the dungeon. Screenshots of
// each go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/ui/grad_bar.h"
#include "client/ui/ui.h"
#include "client/world/hud/dungeon_load.h"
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

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

constexpr double T = 32.0;

// Collects label texts depth first, a parent before its children, so the order follows the tree.
// Hidden labels count too, and a null node gives an empty list.
std::vector<std::string> texts_in(const engine::Node* n) {
  std::vector<std::string> out;
  // The lambda calls itself, so it needs the named std::function type; an auto variable could not
  // be used inside its own initializer.
  std::function<void(const engine::Node*)> walk = [&](const engine::Node* k) {
    if (auto* l = dynamic_cast<const engine::Label*>(k)) out.push_back(l->text());
    for (const auto& c : k->children()) walk(c.get());
  };
  if (n) walk(n);
  return out;
}

// The part must lie within one label, since each text is searched by itself. Visibility is not
// looked at, so the steps below check visible() or the alpha next to this call where it matters.
bool has_text(const engine::Node* n, const std::string& part) {
  for (const auto& t : texts_in(n))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

// A live overlay of the HUD by name.
engine::Control* overlay(nadrel::WorldHud* hud, const std::string& name) {
  // Looks at direct children of the HUD and not deeper. A control queued for deletion can still be
  // among the children, and without the last test an overlay on its way out would pass for a live
  // one.
  for (const auto& c : hud->children())
    if (auto* ctl = dynamic_cast<engine::Control*>(c.get()); ctl && ctl->name() == name && !ctl->is_queued_for_deletion())
      return ctl;
  return nullptr;
}

// Depth-first search that tests the node itself before its children, so the first match in tree
// order wins. A null node gives null, and so does a tree without a match.
engine::Button* button_starting(engine::Node* n, const std::string& prefix) {
  if (!n) return nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text().starts_with(prefix)) return b;
  for (const auto& c : n->children())
    if (auto* b = button_starting(c.get(), prefix)) return b;
  return nullptr;
}

// The hook runs after a frame and handles one step per call: it waits until that step's condition
// holds, acts, and sets the next step. What it sees goes into the locals declared before it, and
// these are checked once the client has quit.
TEST(HudBossDuelE2E, BossWarningPanelSpeechAndFallADuelChannelsAndTheDungeonCard) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  // Set before the client starts, so that its user files land in the temporary folder. The folder
  // object lives until the test ends and so outlasts the run.
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", "12");
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  enum class Step { login, to_field, boss, fall, to_town, duel, duel_end, story, channels, picked, to_door, door, card, done };
  Step step = Step::login;
  std::string failure;
  testing_support::WorldLogin login;
  int frame = 0;
  // One deadline for the whole run, not one per step. The steady clock keeps it unaffected by
  // changes to the system time.
  Clock::time_point until = Clock::now() + 120s;
  bool warned = false, paneled = false, spoke = false, fell = false, line_placed = false, story = false;
  std::vector<std::string> duel_texts;
  // A negative time means not seen yet. If neither moment comes, the difference is 0 and the lower
  // bound at the end fails, so a missed event cannot pass.
  double duel_end_ms = -1, duel_clear_ms = -1;
  std::string channel_text;
  int channel_after = 0;
  double card_at_ms = -1, open_at_ms = -1;
  bool silhouette = false, card_seen = false;
  std::string card_name;
  std::vector<std::string> shot_files;

  nadrel::ClientHooks hooks;
  // Captures everything by reference. That holds because run_client is called and returns while
  // these locals are still in scope.
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    // A path is listed only when the picture was written, so the printout at the end names no
    // missing file. The size is taken in window pixels.
    const auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, app.window().pixel_width(), app.window().pixel_height()))
        shot_files.push_back(path);
    };
    // Returns nothing, so a caller can write "return fail(...)" to leave the hook in the same
    // statement. The reason is printed later with the step check.
    const auto fail = [&](const std::string& why) {
      failure = why;
      app.request_quit();
    };
    // Builds the JSON by joining strings without escaping, so the map name must hold no quotes or
    // backslashes. std::to_string writes six decimals: 1420 is sent as 1420.000000.
    const auto enter = [&](const std::string& map, double x, double y) {
      server.post_json("/__test/world_enter",
                       "{\"to\": \"tester\", \"map\": \"" + map + "\", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}");
    };
    if (Clock::now() > until) return fail("timed out at step " + std::to_string(int(step)));
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    nadrel::WorldHud* hud = world ? world->hud : nullptr;
    const double now_ms = double(tree.clock().monotonic_ms());
    switch (step) {
      case Step::login:
        // advance() runs on each frame of this step, and the world is asked about only once it
        // returns true.
        if (login.advance(app.input(), *shell) && testing_support::world_settled(world, "brightwater")) {
          // The hero is placed at x = 50 * 32 - 180 = 1420 and y = 20 * 32 = 640. The next step
          // waits for that x, so the two expressions must stay equal.
          enter("forest_edge", 50 * T - 180, 20 * T);
          step = Step::to_field;
        }
        break;
      case Step::to_field:
        // The map name alone does not prove that the hero stands at the requested place, so x must
        // also lie within 1 of 1420 before the boss step begins.
        if (testing_support::world_settled(world, "forest_edge") && std::abs(world->me->x - (50 * T - 180)) < 1) step = Step::boss;
        break;
      case Step::boss: {
        // The warning, then the panel, then the intro (the chief speaks once it goes for the hero).
        warned = warned || overlay(hud, "BossNear");
        // The flags keep their value once set, because the warning, the panel and the speech need
        // not be on screen in the same frame.
        paneled = paneled || (hud->boss_panel()->visible() && has_text(hud->boss_panel(), "Gorrak"));
        engine::Control* line = hud->boss_line();
        if (line && has_text(line, "Who dares")) spoke = true;
        // The alpha test waits until the line has nearly faded in, so that its placement is
        // measured and the picture taken while it can be read.
        if (warned && paneled && spoke && line && line->modulate().a > 0.9f) {
          // Seen at all, a line stands centred under the panel.
          const float mid = line->get_position().x + line->get_size().x / 2;
          const engine::Control* panel = hud->boss_panel();
          // The panel is drawn scaled while get_size() gives the unscaled size, so its lower edge
          // is y + height * scale. With y 10, height 80 and scale 0.75 the line must start at 70
          // or lower.
          line_placed = std::abs(mid - hud->get_size().x / 2) < 2 &&
                        line->get_position().y >= panel->get_position().y + panel->get_size().y * panel->scale().y;
          shot("hud_boss.png");
          server.post_json("/__test/shows", R"({"what": "world_boss", "kind": "kill", "name": "Gorrak the Ogre Chief", "top": [["Aria", 1200], ["Bran", 640]]})");
          step = Step::fall;
        }
        break;
      }
      case Step::fall:
        if (has_text(hud->banner_column(), "has fallen") && hud->banner_column()->modulate().a > 0.95f) {
          // Each string must be found within a single label, so the symbol and the three spaces
          // between the ranks have to match exactly. The ranks come from the order of "top" in the
          // request.
          fell = has_text(hud->banner_column(), "\u2620 Gorrak the Ogre Chief has fallen") &&
                 has_text(hud->banner_column(), "1. Aria   2. Bran");
          shot("hud_boss_fall.png");
          server.post_json("/__test/world_enter", R"({"to": "tester", "map": "brightwater"})");
          step = Step::to_town;
        }
        break;
      case Step::to_town:
        if (testing_support::world_settled(world, "brightwater")) {
          // Three seconds of countdown and three of fighting, after which the server's result
          // arrives; the step below collects the big texts as they change.
          server.post_json("/__test/shows", R"({"what": "duel", "in": 3, "fight_s": 3, "result": "win", "reason": "time"})");
          step = Step::duel;
        }
        break;
      case Step::duel: {
        // A hidden label counts as empty, so text left over in it is not recorded.
        const std::string big = hud->duel_big()->visible() ? hud->duel_big()->text() : "";
        // Stores a text only when it differs from the last one. Frames showing 3, 3, 2, 2, 1 leave
        // "3", "2", "1", which lets the final check compare the exact sequence.
        if (!big.empty() && (duel_texts.empty() || duel_texts.back() != big)) {
          duel_texts.push_back(big);
          if (big == "FIGHT!") shot("hud_duel_fight.png");
        }
        if (big == "VICTORY") {
          duel_end_ms = now_ms;
          shot("hud_duel.png");
          step = Step::duel_end;
        }
        break;
      }
      case Step::duel_end:
        // Both parts of the display must be gone before the clearing time is taken.
        if (!hud->duel_panel()->visible() && !hud->duel_big()->visible()) {
          duel_clear_ms = now_ms;
          server.post_json("/__test/shard_restore", R"({"to": "tester", "region": 0})");
          step = Step::story;
        }
        break;
      case Step::story:
        // The restored shard's story banner, grown in and held.
        if (engine::Control* b = overlay(hud, "StoryBanner"); b && b->modulate().a > 0.99f && b->scale().x > 0.99f) {
          story = has_text(b, "RESTORED");
          shot("hud_story_banner.png");
          // This b is the minimap's button and hides the banner of the same name from the outer
          // condition.
          if (auto* b = hud->minimap->channel_button(); b && b->is_visible_in_tree()) {
            // Read before the click, because the choice that follows moves the hero to another
            // channel.
            channel_text = b->text();
            testing_support::click_control(app.input(), b);
            step = Step::channels;
          } else {
            fail("the minimap shows no channel button");
          }
        }
        break;
      case Step::channels:
        if (engine::Control* pop = nadrel::UI::inst()->current_popup()) {
          // Acts on frame numbers divisible by ten: a button first found in frame 203 is clicked
          // in frame 210.
          if (engine::Button* b = button_starting(pop, "Channel 1"); b && frame % 10 == 0) {
            shot("hud_channels.png");
            testing_support::click_control(app.input(), b);
            step = Step::picked;
          }
        }
        break;
      case Step::picked:
        // The hero was already in brightwater before the choice, so a settled map proves nothing
        // here; the channel number in the world data shows that the move has happened.
        if (testing_support::world_settled(world, "brightwater") && engine::jint(engine::jobj(world->data, "channel"), "ch") == 1) {
          channel_after = 1;
          enter("dungeon_approach", 64 * T + 60, 40 * T + 8);
          step = Step::to_door;
        }
        break;
      case Step::to_door:
        if (testing_support::world_settled(world, "dungeon_approach") && std::abs(world->me->x - (64 * T + 60)) < 1) {
          // Press and release are both sent, so the key does not stay held down while the dungeon
          // loads.
          app.input().push_event(engine::InputEvent::key(nadrel::Keys::KEY_E, 'e', true));
          app.input().push_event(engine::InputEvent::key(nadrel::Keys::KEY_E, 'e', false));
          step = Step::door;
        }
        break;
      case Step::door:
        if (nadrel::DungeonLoad* card = hud->dungeon_load(); card && card->active && card->visible()) {
          card_seen = true;
          // shown_at is in seconds, while now_ms is in milliseconds; 12.5 becomes 12500. Taking
          // the card's own time keeps the frame in which it was noticed out of the measurement.
          card_at_ms = card->shown_at * 1000.0;
          card_name = card->shown().name;
          step = Step::card;
        }
        break;
      case Step::card: {
        nadrel::DungeonLoad* card = hud->dungeon_load();
        // The picture may arrive after the card does, so this is asked again in later frames until
        // it is there and the card is more than 1.5 s old.
        if (!silhouette && card->has_boss_picture() && now_ms - card_at_ms > 1500) {
          silhouette = true;
          shot("hud_dungeon_card.png");
        }
        // Keeps the first frame in which the iris is in mode 2. It stands before the arrival
        // check, so an opening noticed in the same frame as the arrival still counts. If it is
        // never seen, -1 minus the card's time fails the 3 s check.
        if (open_at_ms < 0 && hud->iris_mode() == 2) open_at_ms = now_ms;
        if (testing_support::world_settled(world, "deep_d3")) {
          step = Step::done;
          app.request_quit();
        }
        break;
      }
      case Step::done:
        break;
    }
  };
  const int code = testing_support::run_client(server.origin(), hooks);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done) << failure;
  EXPECT_TRUE(warned);
  EXPECT_TRUE(paneled);
  EXPECT_TRUE(spoke);
  EXPECT_TRUE(line_placed);
  EXPECT_TRUE(fell);
  EXPECT_TRUE(story) << "no story banner for the restored shard";
  EXPECT_EQ(duel_texts, (std::vector<std::string>{"3", "2", "1", "FIGHT!", "VICTORY"}));
  EXPECT_GT(duel_clear_ms - duel_end_ms, 3900) << "the result clears a little over 4 s after the end";
  EXPECT_LT(duel_clear_ms - duel_end_ms, 5500);
  // Starting on channel 2 makes the choice of channel 1 a real change.
  EXPECT_EQ(channel_text, "Ch 2");
  EXPECT_EQ(channel_after, 1);
  EXPECT_TRUE(card_seen);
  EXPECT_EQ(card_name, "THE DEEP");
  EXPECT_TRUE(silhouette) << "the boss picture never reached the card";
  // The bound leaves 10 ms of slack below the full 3 s.
  EXPECT_GE(open_at_ms - card_at_ms, 2990) << "the iris opened before the card's 3 s";
  // The server's own record shows that the choice went out over the socket, which the client's
  // display alone would not.
  const auto channel = server.wait_received("kind=socket&event=world_channel", 1000ms);
  EXPECT_TRUE(channel.is_array() && !channel.empty()) << channel.dump();
  for (const auto& f : shot_files) std::printf("[hud boss e2e] screenshot %s\n", f.c_str());
}

}  // namespace
