// The driver's performance census: what each part of the world costs per frame, found by
// switching the parts off one at a time and sampling the frame's processing time and draw calls.
#include "client/autotest.h"

#include "client/autotest_steps.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/atmo.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/sound/ambience.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/render/frame_report.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/ui/node_names.h"

#include <fmt/format.h>

#include <chrono>
#include <iostream>

namespace nadrel {
namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

// Uses the steady clock, so a change of the system time during a sample doesn't bend the averages.
double now_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool does_frame_work(const engine::Node& n) { return n.is_processing(); }

void census_counts(const engine::Node& n, std::map<std::string, int>& out) {
  if (does_frame_work(n)) {
    // Counts under the class's own name, or under the engine's node kind when it has none.
    std::string name = engine::own_class_name(n);
    ++out[name.empty() ? engine::node_kind_name(n) : name];
  }
  // Goes on below a node that does no frame work itself, as its children may.
  for (const auto& c : n.children()) census_counts(*c, out);
}

}  // namespace

// Turns the collected nodes into the list of things to switch off, one measurement for each entry.
// Null nodes are dropped, and the references are weak because the census takes many seconds, in
// which monsters and windows can go.
std::vector<CensusTarget> census_targets(const CensusParts& p) {
  std::vector<CensusTarget> out;
  const auto add = [&out](std::string label, const std::vector<engine::Node*>& nodes, bool own_work = false) {
    for (auto it = out.begin(); it != out.end(); ++it) {
      // A label stands once in the list: adding it again drops the earlier entry and puts the new
      // one at the end.
      if (it->label == label) {
        out.erase(it);
        break;
      }
    }
    CensusTarget t{std::move(label), {}, own_work};
    for (engine::Node* n : nodes)
      if (n) t.nodes.emplace_back(n);
    out.push_back(std::move(t));
  };
  for (engine::Node* n : p.map_children) {
    const std::string own = engine::own_class_name(*n);
    if (!own.empty()) add(own, {n});
  }
  add(fmt::format("#mobs({})", p.mobs.size()), p.mobs);
  add(fmt::format("#chars({})", p.chars.size()), p.chars);
  // Marked as own work, so that just the screen's processing stops. Switching the node off whole
  // would take the map and the interface with it and measure nearly everything.
  if (p.world) add("world_screen._process", {p.world}, true);
  if (p.minimap) add("minimap", {p.minimap});
  for (engine::Node* n : p.hud_children) {
    const std::string own = engine::own_class_name(*n);
    add(own.empty() ? "hud/" + n->name() : fmt::format("hud/{} [{}]", n->name(), own), {n});
  }
  if (p.ui) add("UI", {p.ui});
  if (p.hud) add("hud", {p.hud});
  if (p.atmo) add("atmo", {p.atmo});
  if (p.ambience) add("ambience", {p.ambience});
  return out;
}

// The minus before the label says the part was off, and the brackets hold the change against the
// base. With 6.50 ms against a base of 8.00 the line shows (-1.50): the part costs about 1.5 ms a
// frame.
std::string perf_line(const std::string& label, double process_ms, double base_process_ms, double draws,
                      double base_draws) {
  return fmt::format("[perf] -{:<28} process {:6.2f} ms ({:+.2f})  draws {:5.0f} ({:+.0f})", label, process_ms,
                     process_ms - base_process_ms, draws, draws - base_draws);
}

engine::Task<Autotest::PerfSample> Autotest::_perf_sample(double seconds) {
  engine::Weak<Autotest> self(this);
  const double start = now_s();
  double process = 0, draws = 0, prims = 0;
  int frames = 0;
  while (now_s() < start + seconds) {
    co_await engine::next_frame();
    // The driver can be destroyed while this waits for a frame. The weak reference is tested after
    // the wait, and the sample ends with zeros, which _perf drops by making the same test.
    if (!self.get()) co_return PerfSample{};
    const engine::FrameReport& r = engine::FrameReports::last();
    process += r.process_ms;
    draws += r.stats.draw_calls;
    prims += r.stats.primitives;
    ++frames;
  }
  // A span too short to hold a frame would otherwise divide by zero.
  frames = std::max(frames, 1);
  // Real time per frame, including waits outside the processing: 150 frames in 2.5 s give 16.7 ms,
  // however small the process time is.
  const double elapsed_ms = (now_s() - start) * 1000.0;
  co_return PerfSample{process / frames, draws / frames, prims / frames, elapsed_ms / frames};
}

engine::Task<void> Autotest::_perf() {
  engine::Weak<Autotest> self(this);
  co_await engine::wait_seconds(2.0);
  if (!self.get()) co_return;
  // This sample is thrown away. It gives loading and first-time work four seconds to settle before
  // the base is taken.
  const PerfSample warm = co_await _perf_sample(4.0);
  (void)warm;
  if (!self.get()) co_return;
  WorldScreen* w = _world();
  if (!w) {
    say("[perf] no world screen");
    say("[perf] done");
    // Set on this way out too, so that whoever waits for the census to finish isn't left waiting.
    perf_finished = true;
    co_return;
  }
  std::map<std::string, int> counts;
  census_counts(*w, counts);
  say("[perf] processing nodes: " + engine::json_dump(engine::Json(counts)));
  const PerfSample base = co_await _perf_sample(6.0);
  if (!self.get()) co_return;
  // Fetched again because six seconds have passed and the world may have been left.
  w = _world();
  int on_screen = 0;
  CensusParts parts;
  if (w && w->map) {
    for (const auto& c : w->map->children()) parts.map_children.push_back(c.get());
    if (w->map->actors) {
      for (const auto& c : w->map->actors->children()) {
        if (auto* m = dynamic_cast<MobEnt*>(c.get())) {
          parts.mobs.push_back(m);
          if (m->is_visible_in_tree()) ++on_screen;
        } else if (auto* ch = dynamic_cast<CharEnt*>(c.get())) {
          parts.chars.push_back(ch);
        }
      }
    }
  }
  say(fmt::format("[perf] monsters on screen: {}", on_screen));
  const engine::Node* top = get_tree() ? get_tree()->root() : nullptr;
  say(fmt::format("[perf] ALL ON  process {:.2f} ms  draws {:.0f}  prims {:.0f}  frame {:.1f} ms  nodes {}  render {}",
                  base.process_ms, base.draws, base.prims, base.frame_ms, top ? engine::count_nodes(*top) : 0,
                  w && w->sub ? fmt::format("{}x{}", w->sub->width(), w->sub->height()) : "-"));
  if (w) {
    parts.world = w;
    if (w->hud) {
      parts.minimap = w->hud->minimap;
      parts.hud = w->hud;
      for (const auto& c : w->hud->children()) parts.hud_children.push_back(c.get());
    }
    parts.atmo = w->atmo;
    parts.ambience = w->ambience;
  }
  parts.ui = UI::inst();
  for (const CensusTarget& target : census_targets(parts)) {
    // The states are saved before anything is switched off and put back before the next target, so
    // a part is measured with the others still running.
    std::vector<engine::NodeState> saved;
    for (const engine::Weak<engine::Node>& n : target.nodes) saved.emplace_back(n.get());
    for (engine::NodeState& st : saved) {
      if (target.own_work) {
        if (engine::Node* n = st.node()) n->set_process(false);
      } else {
        st.switch_off();
      }
    }
    // Lets the frame in which the part was switched go by, so that its cost doesn't enter the
    // sample.
    co_await engine::next_frame();
    if (!self.get()) co_return;
    const PerfSample s = co_await _perf_sample(2.5);
    if (!self.get()) co_return;
    for (const engine::NodeState& st : saved) st.restore();
    say(perf_line(target.label, s.process_ms, base.process_ms, s.draws, base.draws));
  }
  // Measured with the parts back on. If it is far from the first base, the load drifted during the
  // run and the differences above are less telling.
  const PerfSample all = co_await _perf_sample(3.0);
  if (!self.get()) co_return;
  say(fmt::format("[perf] ALL ON again process {:.2f} ms  draws {:.0f}", all.process_ms, all.draws));
  say("[perf] done");
  perf_finished = true;
}

}  // namespace nadrel
