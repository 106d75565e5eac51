// The world HUD's action bar at rest: the world screen on its services (as its tests build it) in
// the field with a full bar (two mouse buttons, five skills, two potions), frame after frame with
// nothing happening. After each frame every drawing item of the bar that asked to be drawn again
// is recorded, as the canvas walk would, and counted with the CPU time that took. Then the same
// with one potion cooling (its slot must redraw every frame, the others not) and in town, where
// the bar has faded out. Target: no item of an idle bar recorded again after the first frames.
//
//   bench_hud_bar_bench [frames]   (default 600 per case)
#include "bench/bench_support.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/world_hud.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/render/canvas_item.h"
#include "engine/ui/panel_container.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using engine::Json;

Json full_bar() {
  Json skills = Json::array();
  const char* names[] = {"Cleave", "Heal", "Frost Nova", "Fire Bolt", "Quick Strike"};
  const char* effects[] = {"damage", "heal", "ice", "fire", "slash"};
  for (int i = 0; i < 5; ++i)
    skills.push_back({{"n", names[i]}, {"e", effects[i]}, {"mp", 10 + i}, {"cd", 4}, {"d", "A skill."}});
  return Json{{"party", Json::array({{{"id", "p1"}, {"n", "Aria"}, {"lv", 5}, {"hp", 90}, {"mhp", 100}, {"mp", 60},
                                      {"mmp", 80}, {"exp", 120}, {"next", 500}}})},
              {"gold", 1200},
              {"bag", Json::array({4, 24})},
              {"skills", skills},
              {"binds", {{"lmb", "attack"}, {"rmb", "Heal"}}},
              {"items", {{"Health Potion", 3}, {"MP Tonic", 2}}},
              {"pots", {{"hp", "Health Potion"}, {"mp", "MP Tonic"}}},
              {"item_cd", 6}};
}

class BarBench : public nadrel::testing_world::WorldFixture {
 public:
  void TestBody() override {}
  void start() {
    SetUp();
    docs["field"] = nadrel::testing_world::map_doc(40, 30);
    enter("field", {{"zones", Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 320}, {"h", 320}}})}});
  }
  void stop() { TearDown(); }
  void step() { frames(1); }
  nadrel::WorldScreen* screen() { return world; }
};

// Records every item under `n` that asked to be drawn again; their number.
int record_dirty(engine::Node* n) {
  int count = 0;
  if (auto* ci = dynamic_cast<engine::CanvasItem*>(n); ci && ci->redraw_queued()) {
    (void)ci->draw_list();
    ++count;
  }
  for (std::size_t i = 0; i < n->child_count(); ++i) count += record_dirty(n->child_at(i));
  return count;
}

struct Figures {
  double items_per_frame = 0;
  int worst = 0;
  double us_per_frame = 0;
};

Figures run(BarBench& b, engine::Node* bar, int frames) {
  int total = 0, worst = 0;
  double cpu = 0;
  for (int i = 0; i < frames; ++i) {
    b.step();
    const double at = bench::thread_cpu_ms();
    const int n = record_dirty(bar);
    cpu += bench::thread_cpu_ms() - at;
    total += n;
    worst = std::max(worst, n);
  }
  return {double(total) / frames, worst, cpu * 1000.0 / frames};
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  BarBench b;
  b.start();
  nadrel::WorldScreen* w = b.screen();
  if (!w->active() || !w->hud || !w->hud->hotbar()) {
    std::fprintf(stderr, "the map did not build\n");
    return 1;
  }
  nadrel::WorldHud* hud = w->hud;
  w->self_state = full_bar();
  hud->set_self(w->self_state);
  w->me->x = 600;
  w->me->y = 500;
  // Settle: the bar fades in and its first drawings are recorded.
  for (int i = 0; i < 120; ++i) {
    b.step();
    record_dirty(hud->hotbar());
  }
  int slots = 0;
  std::vector<engine::Node*> stack{hud->hotbar()};
  while (!stack.empty()) {
    engine::Node* n = stack.back();
    stack.pop_back();
    if (dynamic_cast<nadrel::HotSlot*>(n)) ++slots;
    for (std::size_t i = 0; i < n->child_count(); ++i) stack.push_back(n->child_at(i));
  }

  const Figures idle = run(b, hud->hotbar(), frames);
  // One potion cooling for longer than the case runs.
  hud->slot("hp")->set_cooldown(60.0, 60.0);
  const Figures cooling = run(b, hud->hotbar(), frames);
  hud->slot("hp")->cd_until = 0;
  for (int i = 0; i < 240; ++i) {  // the cool-down's end flash fades
    b.step();
    record_dirty(hud->hotbar());
  }
  // In town the bar fades out, then rests.
  w->me->x = 100;
  w->me->y = 100;
  for (int i = 0; i < 120; ++i) {
    b.step();
    record_dirty(hud->hotbar());
  }
  const Figures town = run(b, hud->hotbar(), frames);

  std::printf("action bar of %d slots, %d frames per case\n", slots, frames);
  std::printf("  idle in the field:   %.3f items recorded per frame (worst %d), %.2f us of recording per frame\n",
              idle.items_per_frame, idle.worst, idle.us_per_frame);
  std::printf("  one potion cooling:  %.3f items recorded per frame (worst %d), %.2f us of recording per frame\n",
              cooling.items_per_frame, cooling.worst, cooling.us_per_frame);
  std::printf("  idle in town:        %.3f items recorded per frame (worst %d), %.2f us of recording per frame\n",
              town.items_per_frame, town.worst, town.us_per_frame);
  const bool ok = idle.worst == 0 && town.worst == 0 && cooling.worst <= 1;
  std::printf("idle bar draws nothing again: %s (target: 0 items per idle frame, 1 while one slot cools)\n",
              ok ? "yes" : "NO");
  b.stop();
  return 0;
}
