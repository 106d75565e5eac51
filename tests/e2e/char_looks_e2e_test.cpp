// The whole client showing characters with their looks: the hero selection shows each saved hero's
// portrait, and in the town the hero, the non-player characters and the simulated players are
// drawn from their composed sheets. The simulated players wear gear glow and auras from their
// equipment overlays; the test gives the hero enhanced gear (as the automation does) and checks
// that glows, weapon flames and auras show. Pictures of both screens go to the build folder.
#include "client/main_shell.h"
#include "client/ui/hero_card.h"
#include "client/world/entities/char_ent.h"
#include "client/world/fx/vfx.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/platform/window.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/sprite.h"
#include "engine/ui/texture_rect.h"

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
using engine::Json;

void collect_cards(engine::Node* n, std::vector<nadrel::HeroCard*>& out) {
  if (auto* c = dynamic_cast<nadrel::HeroCard*>(n)) out.push_back(c);
  for (const auto& child : n->children()) collect_cards(child.get(), out);
}

std::string shots_dir() {
  const std::string d = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(d);
  return d;
}

TEST(CharLooksE2E, TheHeroSelectionShowsPortraits) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  int portraits = 0, cards = 0;
  bool shot = false;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_SLOT", "stay"}, {"NADREL_QUIT", "40"}}, 45.0,
      [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        std::vector<nadrel::HeroCard*> found;
        collect_cards(tree.root(), found);
        int with = 0, framed = 0;
        for (auto* c : found) {
          if (!c->portrait()) continue;
          ++framed;
          if (c->portrait()->texture()) ++with;
        }
        if (framed > 0 && with == framed) {
          cards = framed;
          portraits = with;
          shot = renderer.save_screen_png(shots_dir() + "/hero_selection.png", app.window().pixel_width(),
                                          app.window().pixel_height());
          app.request_quit();
        }
      });
  EXPECT_FALSE(run.guarded) << "the portraits never all arrived";
  EXPECT_EQ(cards, 2) << "the two saved heroes";
  EXPECT_EQ(portraits, cards);
  EXPECT_TRUE(shot);
}

TEST(CharLooksE2E, TheTownShowsLooksGlowsFlamesAndAuras) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;

  enum class Step { town, dress, watch, done };
  Step step = Step::town;
  Clock::time_point until{};
  int drawn = 0, undrawn = 0, npcs = 0, others = 0, auras = 0, others_glowing = 0, others_burning = 0;
  std::size_t hero_glows = 0, hero_flames = 0;
  bool hero_glow_visible = false, effects = false, shot = false;
  std::string missing;

  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_HOUR", "12"}, {"NADREL_QUIT", "60"}}, 70.0,
      [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        nadrel::WorldScreen* world = shell ? shell->world : nullptr;
        if (!world || !world->active() || !world->me || world->hud->covered()) return;
        auto hero_it = world->ents.find(world->me_id);
        auto* hero = hero_it == world->ents.end() ? nullptr : dynamic_cast<nadrel::CharEnt*>(hero_it->second.get());
        if (!hero) return;
        switch (step) {
          case Step::town:
            until = Clock::now() + 1500ms;  // the simulated players come into view
            step = Step::dress;
            break;
          case Step::dress: {
            if (Clock::now() < until) break;
            // The hero's gear as the automation sets it; the others wear what the server sends.
            hero->glow_override = Json{{"w", {10, "mythic"}}, {"a", {9, "epic"}}};
            hero->set_glow(Json());
            until = Clock::now() + 3s;
            step = Step::watch;
            break;
          }
          case Step::watch: {
            if (Clock::now() < until) break;
            // Players who came into view late may still wait for their pictures (the server draws
            // each part on its first request): give them a little longer.
            bool all = true;
            for (const auto& [id, weak] : world->ents) {
              auto* c = dynamic_cast<nadrel::CharEnt*>(weak.get());
              if (c && !c->body()->region().texture) all = false;
              // Glows are built one after another once their parts' sheets are there.
              if (c && c->glow_count() < nadrel::CharEnt::wanted_glows(c->glow_override.value_or(c->glow()), c->look).size())
                all = false;
            }
            if (!all && Clock::now() < until + 8s) break;
            effects = nadrel::Vfx::inst() != nullptr;
            hero_glows = hero->glow_count();
            hero_flames = hero->flame_count();
            for (std::size_t i = 0; i < hero->glow_count(); ++i)
              hero_glow_visible = hero_glow_visible || hero->glow_sprite(i)->visible();
            const auto look_at = [&](const std::string& id, nadrel::CharEnt* c) {
              if (!c) return;
              if (c->body()->region().texture) ++drawn;
              else {
                ++undrawn;
                missing += id + " ";
              }
              if (c->aura_sprite() && c->aura_sprite()->visible()) ++auras;
            };
            for (const auto& [id, weak] : world->ents) {
              auto* c = dynamic_cast<nadrel::CharEnt*>(weak.get());
              if (!c) continue;
              look_at(id, c);
              if (id != world->me_id && c->kind == "p") {
                ++others;
                if (c->glow_count() > 0) ++others_glowing;
                if (c->flame_count() > 0) ++others_burning;
              }
            }
            for (const auto& [id, weak] : world->npcs) {
              look_at(id, weak.get());
              ++npcs;
            }
            shot = renderer.save_screen_png(shots_dir() + "/town_looks.png", app.window().pixel_width(),
                                            app.window().pixel_height());
            step = Step::done;
            app.request_quit();
            break;
          }
          case Step::done:
            break;
        }
      });

  EXPECT_FALSE(run.guarded) << "stopped at step " << int(step);
  ASSERT_EQ(step, Step::done);
  EXPECT_GT(npcs, 0);
  EXPECT_GT(others, 0) << "no simulated players in the town";
  EXPECT_EQ(undrawn, 0) << "without a picture: " << missing;
  EXPECT_GT(drawn, npcs + others);
  EXPECT_TRUE(effects);
  EXPECT_EQ(hero_glows, 2u);
  EXPECT_TRUE(hero_glow_visible);
  EXPECT_GT(hero_flames, 0u) << "the glowing back item sheds flames";
  EXPECT_GT(others_glowing, 0) << "the server's gear glow";
  EXPECT_GT(others_burning, 0) << "the server's glowing weapons";
  EXPECT_GE(auras, 2) << "the server's auras";
  EXPECT_TRUE(shot);
}

}  // namespace
