// The chat dock fed 1,000 "chat_message" payloads with title badges, guild marks, name links,
// accounts and channel colours, then its log scrolled from the end to the start with a frame built
// per step; against a bare RichTextLabel of the same size appending the same markup prebuilt and
// scrolled the same way, in the same run. Printed: the cost per line and per scrolled frame and
// their ratios (target at most 1.5 for both), and the cost of one line appended to a log of 1,000
// lines against one of 200 (target at most 1.2: a long chat costs no more per line than a short
// one). CPU time of the main thread; medians of a few runs.
#include "bench/bench_support.h"

#include "client/game.h"
#include "client/settings.h"
#include "client/ui/chat_dock.h"
#include "client/ui/chat_text.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Json;

Json payload(int i) {
  static const char* chans[] = {"world", "channel", "party", "guild"};
  Json m{{"username", "Player" + std::to_string(i % 37)},
         {"message", "line " + std::to_string(i) + " of the evening, with [b]brackets[/b] and a few words to wrap"},
         {"time", "21:" + std::to_string(10 + i % 50)},
         {"chan", chans[i % 4]},
         {"pid", "p" + std::to_string(i % 37)},
         {"account", "acct" + std::to_string(i % 37)},
         {"is_admin", i % 29 == 0}};
  if (i % 3 == 0) m["active_title"] = "Warden";
  if (i % 2 == 0) m["guild"] = "Vale";
  return m;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Rig {
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  nadrel::Game* game = nullptr;
  nadrel::UI* ui = nullptr;
  engine::Control* page = nullptr;
  nadrel::ChatDock* dock = nullptr;
  engine::RichTextLabel* bare = nullptr;
  engine::CanvasRenderer canvas;
  engine::Batcher batch;

  Rig() {
    tree = std::make_unique<engine::SceneTree>(clock);
    tree->root()->make_child<nadrel::Settings>();
    game = tree->root()->make_child<nadrel::Game>();
    ui = tree->root()->make_child<nadrel::UI>();
    ui->set_screen({1280, 800});
    page = ui->root->make_child<engine::Control>("Page");
    page->set_anchors(0, 0, 0, 0);
    page->set_offsets(0, 0, 1280, 800);
    dock = page->make_child<nadrel::ChatDock>();
    game->pid = "p_me";
    game->server_event.emit("game_started", Json::object());
    step();
    // The bare label stands where the dock's chat log stands, at its size.
    const engine::Rect2 r = dock->chat_log()->get_root_rect();
    bare = page->make_child<engine::RichTextLabel>("Bare");
    bare->set_anchors(0, 0, 0, 0);
    bare->set_offsets(r.position.x + 600, r.position.y - 300, r.position.x + 600 + r.size.x, r.position.y - 300 + r.size.y);
    bare->set_scroll_follow(engine::ScrollFollow::yes);
    bare->set_max_paragraphs(nadrel::ChatDock::LOG_LINES);
    engine::RichTextFonts fonts;
    fonts.normal = nadrel::Style::ui_font();
    fonts.normal_px = 14;
    fonts.bold_px = 14;
    bare->set_fonts(fonts);
    step();
  }
  void step() {
    clock.advance_ms(16);
    tree->step();
  }
  void frame() { canvas.build(tree->root(), {1280, 800}, batch); }
};

// Appends `n` lines (each followed by its layout) to the dock, or the prebuilt markup to the bare
// label; the CPU ms of the whole.
double feed(Rig& rig, bool dock, int from, int n, const std::vector<std::string>& built) {
  const double t0 = bench::thread_cpu_ms();
  for (int i = from; i < from + n; ++i) {
    if (dock) {
      rig.game->server_event.emit("chat_message", payload(i));
    } else {
      const std::string& m = built[size_t(i) % built.size()];
      rig.bare->append_text(rig.bare->get_parsed_text().empty() ? m : "\n" + m);
    }
    engine::Control::flush_layout();
    (dock ? rig.dock->chat_log() : rig.bare)->content_height();
  }
  return bench::thread_cpu_ms() - t0;
}

// Scrolls a log from its end to its start in steps of 40 px with a frame built per step; CPU ms
// per frame.
double scroll_frames(Rig& rig, engine::RichTextLabel* log) {
  const float max = log->max_scroll();
  int frames = 0;
  const double t0 = bench::thread_cpu_ms();
  for (float y = max; y >= 0; y -= 40.0f) {
    log->set_scroll_offset(y);
    rig.frame();
    ++frames;
  }
  return (bench::thread_cpu_ms() - t0) / std::max(1, frames);
}

}  // namespace

int main() {
  const auto home = std::filesystem::temp_directory_path() / "nadrel-chat-bench";
  std::filesystem::create_directories(home);
  engine::set_user_data_dir(home);
  engine::App app;
  engine::Renderer renderer;
  if (!bench::open_offscreen(app, renderer, 1280, 800, "chat_bench")) return 1;

  nadrel::ChatLook look{"p_me", false, false, nadrel::Style::ACCENT_WARM};
  std::vector<std::string> built;
  for (int i = 0; i < 1000; ++i) built.push_back(nadrel::ChatText::chat_line(payload(i), look));

  std::vector<double> dock_line, bare_line, dock_frame, bare_frame, long_one, short_one;
  for (int run = 0; run < 3; ++run) {
    Rig rig;
    dock_line.push_back(feed(rig, true, 0, 1000, built) / 1000.0);
    bare_line.push_back(feed(rig, false, 0, 1000, built) / 1000.0);
    // Each is drawn alone: the other is hidden while it scrolls.
    rig.bare->hide();
    rig.frame();
    dock_frame.push_back(scroll_frames(rig, rig.dock->chat_log()));
    rig.bare->show();
    rig.dock->hide();
    rig.frame();
    bare_frame.push_back(scroll_frames(rig, rig.bare));
    rig.dock->show();
    rig.dock->chat_log()->scroll_to_end();
    std::vector<double> at_long;
    for (int i = 0; i < 50; ++i) at_long.push_back(feed(rig, true, 1000 + i, 1, built));
    long_one.push_back(median(at_long));

    Rig small;
        feed(small, true, 0, 200, built);
    std::vector<double> at_short;
    for (int i = 0; i < 50; ++i) at_short.push_back(feed(small, true, 200 + i, 1, built));
    short_one.push_back(median(at_short));
  }
  const double dl = median(dock_line), bl = median(bare_line), df = median(dock_frame), bf = median(bare_frame);
  const double lo = median(long_one), sh = median(short_one);
  std::printf("chat dock: %.1f us per line against %.1f us for the bare label, ratio %.2f (target <= 1.5)\n",
              dl * 1000, bl * 1000, dl / bl);
  std::printf("chat dock: %.3f ms per scrolled frame against %.3f ms, ratio %.2f (target <= 1.5)\n", df, bf, df / bf);
  std::printf("chat dock: one line into 1,000 lines %.1f us, into 200 lines %.1f us, ratio %.2f (target <= 1.2)\n",
              lo * 1000, sh * 1000, lo / sh);
  return 0;
}
