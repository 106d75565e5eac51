// The whole client among the development server's monsters: the automation driver takes it into
// the town and the test moves the hero to the field. Monsters arrive from snapshots with their
// pictures and rigs and walk with their gaits; a wolf put near the hero notices it, chases and
// strikes; a kill through the control route plays the death and the entity leaves; a spawn pops
// in; near the ogre chief the boss warning reaches the HUD once. A picture goes to the build folder.
#include "client/main_shell.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/hud/world_hud.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/platform/window.h"
#include "engine/ui/color_rect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;
using nadrel::MobEnt;

constexpr double T = 32.0;
// Has to match the name in the client's log entry exactly, or the count stays at zero.
constexpr const char* BOSS_NAME = "Gorrak the Ogre Chief";

std::string area_of(const nadrel::WorldScreen* w) { return engine::jstr(w->data, "area"); }

// A null world counts as not settled, and the order of the tests keeps the later ones from reading
// through null. The hero has to exist and the covers have to be gone, so positions and pictures
// can be relied on from here.
bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w && w->active() && area_of(w) == area && w->me && !w->hud->covered() && !w->hud->cover()->visible();
}

// Null for an unknown id, for an entity already freed and for one that is not a monster. Look it
// up again each frame rather than keeping the pointer, since entities leave between frames.
MobEnt* mob(nadrel::WorldScreen* w, const std::string& id) {
  auto it = w->ents.find(id);
  return it == w->ents.end() ? nullptr : dynamic_cast<MobEnt*>(it->second.get());
}

TEST(MonstersE2E, MonstersWalkNoticeStrikeDieSpawnAndTheBossWarns) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  // Each step acts once, sets the time allowed for the next and moves on. A step that runs out of
  // time calls fail(), which leaves the step where it stopped for the report.
  enum class Step { town, field, seen, near, struck, dying, spawned, boss, warned, done };
  Step step = Step::town;
  std::string failure, wolf, fresh;
  std::set<std::string> bodies;
  std::vector<std::string> wolf_states;
  int calm_frames = 0;
  bool gait = false, noticed = false, struck = false, death_played = false, popped = false, shot = false;
  std::size_t warnings = 0;
  // Weak, so the test can follow the wolf after it has left the entity map and see when it is
  // freed.
  engine::Weak<MobEnt> dying;
  Clock::time_point until{};
  // North of the pond, away from the hunters' beats.
  const double hx = 38 * T, hy = 12 * T;

  auto post = [&](const std::string& path, const std::string& body) {
    auto r = server.post_json(path, body);
    // Parsing does not throw: an unreadable answer becomes a value that is no object, and the
    // callers turn that into an empty id.
    return nlohmann::json::parse(r.body, nullptr, false);
  };
  // Only asks the client to quit. The reason is reported after the run, when the expectations are
  // checked.
  auto fail = [&](engine::App& app, const std::string& why) {
    failure = why;
    app.request_quit();
  };

  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_HOUR", "12"}, {"NADREL_QUIT", "120"}},
      110.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        nadrel::WorldScreen* world = shell ? shell->world : nullptr;
        if (!world) return;
        // What every monster on screen does.
        if (settled(world, "forest_edge")) {
          for (const auto& [id, weak] : world->ents) {
            auto* m = dynamic_cast<MobEnt*>(weak.get());
            // A monster whose rig is not there yet is left out until it has one.
            if (!m || !m->rig()) continue;
            bodies.insert(nadrel::MobRig::body_name(m->rig()->body()));
            if (m->rig()->gait() > 0.4) gait = true;
            if (id == wolf) {
              // Only changes are noted, so a wolf that chases for a hundred frames adds one entry.
              // The list is printed if the notice never comes.
              if (wolf_states.empty() || wolf_states.back() != m->state) wolf_states.push_back(m->state);
              if (m->notices > 0) noticed = true;
              // The count of swings and the attack state have to hold in the same frame.
              if (m->swings > 0 && m->state == "attack") struck = true;
            }
          }
        }
        switch (step) {
          case Step::town:
            if (settled(world, "brightwater")) {
              // Enters the field at 38 and 12 tiles, which is x 1216 and y 384; the next step
              // waits until the hero's x is within half a pixel of that.
              server.post_json("/__test/world_enter", "{\"to\": \"tester\", \"map\": \"forest_edge\", \"x\": " +
                                                          std::to_string(hx) + ", \"y\": " + std::to_string(hy) + "}");
              step = Step::field;
              until = Clock::now() + 20s;
            }
            break;
          case Step::field:
            if (settled(world, "forest_edge") && std::abs(world->me->x - hx) < 0.5) {
              // A wolf of our own, out of its reach at first.
              const auto r = post("/__test/world_mob", "{\"action\": \"spawn\", \"kind\": \"wolf\", \"x\": " +
                                                           std::to_string(hx + 330) + ", \"y\": " + std::to_string(hy) + "}");
              wolf = r.is_object() ? r.value("id", "") : "";
              // An empty id ends the run at once, instead of waiting 20 seconds for a wolf that
              // will not come.
              if (wolf.empty()) return fail(app, "the wolf was not spawned");
              step = Step::seen;
              // Its picture and rig come over a loaded machine's loopback: time of its own.
              until = Clock::now() + 20s;
            } else if (Clock::now() > until) {
              fail(app, "never reached the field");
            }
            break;
          case Step::seen:
            // The counter stands last in the condition, so it rises only in frames where the wolf
            // is there, has its rig and is calm. It is not set back in between: five such frames
            // in total are enough.
            if (MobEnt* m = mob(world, wolf); m && m->rig() && m->state != "chase" && m->state != "attack" &&
                                               ++calm_frames >= 5) {
              // Its rig has seen it calm for a few frames: now it is put 145 px from the hero, just
              // inside its notice.
              post("/__test/world_mob", "{\"id\": \"" + wolf + "\", \"action\": \"place\", \"x\": " +
                                            std::to_string(hx + 145) + ", \"y\": " + std::to_string(hy) + "}");
              step = Step::near;
              until = Clock::now() + 10s;
            } else if (Clock::now() > until) {
              fail(app, "the spawned wolf never showed with its rig");
            }
            break;
          case Step::near:
            // Both flags come from the watch above; this step only waits for them.
            if (noticed && struck) {
              step = Step::struck;
            } else if (Clock::now() > until) {
              fail(app, std::string("the wolf did not ") + (noticed ? "strike" : "notice the hero"));
            }
            break;
          case Step::struck: {
            // Taken before the kill, while the wolf is still in the field.
            shot = renderer.save_screen_png(shots + "/monsters_field.png", app.window().pixel_width(),
                                            app.window().pixel_height());
            MobEnt* m = mob(world, wolf);
            if (!m) return fail(app, "the wolf left before it was killed");
            // Taken before the request to die, while the id still leads to the entity.
            dying = engine::Weak<MobEnt>(m);
            post("/__test/world_mob", "{\"id\": \"" + wolf + "\", \"action\": \"die\"}");
            step = Step::dying;
            // The rig takes at most 50 ms a frame, so its 1.25 s last 25 frames at least.
            until = Clock::now() + 25s;
            break;
          }
          case Step::dying:
            if (MobEnt* m = dying.get(); m && m->dying) death_played = true;
            // Three things have to hold: the death was seen for at least one frame, the entity is
            // freed, and its id is gone from the map. A wolf that just vanished would not pass.
            if (death_played && !dying.get() && !world->ents.count(wolf)) {
              const auto r = post("/__test/world_mob", "{\"action\": \"spawn\", \"kind\": \"goblin\", \"x\": " +
                                                           std::to_string(hx + 60) + ", \"y\": " +
                                                           std::to_string(hy + 40) + "}");
              fresh = r.is_object() ? r.value("id", "") : "";
              step = Step::spawned;
              until = Clock::now() + 8s;
            } else if (Clock::now() > until) {
              // The message tells which part is missing: whether the entity still exists, whether
              // its id is still listed, and how far the rig's death clock has come.
              MobEnt* left = dying.get();
              fail(app, death_played ? std::string("the dead wolf never left: ") + (left ? "alive" : "freed") +
                                           (world->ents.count(wolf) ? ", in the entities" : "") +
                                           (left && left->rig() ? " rig dead " + std::to_string(left->rig()->death_clock()) : "")
                                     : "the wolf never died");
            }
            break;
          case Step::spawned:
            if (MobEnt* m = mob(world, fresh); m && m->rig()) {
              // Read once, in the first frame that finds the goblin with its rig, because the
              // popping in is over soon after.
              popped = m->fresh && m->rig()->spawning();
              // Emptied before the hero is moved, so the count holds only warnings from this
              // approach.
              nadrel::StandInLog::clear();
              // 250 px short of tile 50, which is x 1350, at y 640.
              server.post_json("/__test/world_enter", "{\"to\": \"tester\", \"map\": \"forest_edge\", \"x\": " +
                                                          std::to_string(50 * T - 250) + ", \"y\": " +
                                                          std::to_string(20 * T) + "}");
              step = Step::boss;
              until = Clock::now() + 20s;
            } else if (Clock::now() > until) {
              fail(app, "the spawned goblin never showed");
            }
            break;
          case Step::boss:
            if (nadrel::StandInLog::count(std::string("hud.boss_near ") + BOSS_NAME) > 0) {
              step = Step::warned;
              // The client runs on for 2.5 seconds after the first warning, long enough for a
              // repeated one to show in the count.
              until = Clock::now() + 2500ms;
            } else if (Clock::now() > until) {
              fail(app, "the boss never warned");
            }
            break;
          case Step::warned:
            // Here the time running out is the success, unlike in the steps before.
            if (Clock::now() >= until) {
              warnings = nadrel::StandInLog::count(std::string("hud.boss_near ") + BOSS_NAME);
              renderer.save_screen_png(shots + "/monsters_boss.png", app.window().pixel_width(),
                                       app.window().pixel_height());
              step = Step::done;
              app.request_quit();
            }
            break;
          case Step::done:
            break;
        }
      });

  EXPECT_FALSE(run.guarded) << "stopped at step " << int(step) << " after " << run.frames << " frames";
  // Catches a run that ended early for whatever reason, and prints the reason given to fail() if
  // there was one.
  EXPECT_EQ(step, Step::done) << "stopped at step " << int(step) << ": " << failure;
  EXPECT_TRUE(failure.empty()) << failure;
  std::printf("[monsters e2e] %d frames\n", run.frames);
  EXPECT_GE(bodies.size(), 3u) << "few kinds of body in the field";
  EXPECT_TRUE(gait) << "no monster walked with its gait";
  std::string states;
  for (const auto& st : wolf_states) states += st + " ";
  EXPECT_TRUE(noticed) << "the wolf went " << states;
  EXPECT_TRUE(struck);
  EXPECT_TRUE(death_played);
  EXPECT_TRUE(popped) << "the spawned goblin did not pop in";
  // More than one would mean that the warning repeats while the hero stands near the boss.
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(shot);
  // The pictures the client fetched: the size folder and the sprite as one segment.
  const auto got = server.wait_received("kind=http&path=/images/monsters/Transparent/1x%2520Size/001_1.png", 1000ms);
  EXPECT_TRUE(got.is_array() && !got.empty()) << got.dump();
}

}  // namespace
