// A window with tabs, body and foot buttons, a toast and a confirmation, drawn by the real GL path
// offscreen in each of the six colour themes. The pictures land in the build's test_output/ui folder
// for a person to look at; the checks below catch a dialog that stopped drawing.
#include "source_paths.h"
#include "client/settings.h"
#include "client/ui/game_window.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "tests/engine/render/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <filesystem>
#include <memory>
#include <string>

namespace nadrel::test {
namespace {

using GameWindowRender = engine::test::GlTest;

constexpr int SIZE = 512;

TEST_F(GameWindowRender, WindowToastAndConfirmationInEveryTheme) {
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  engine::env_override("NADREL_MOBILE", std::nullopt);
  const auto out = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "ui";
  std::filesystem::create_directories(out);

  for (const ThemeRow& row : Style::THEMES) {
    Style::apply_theme(row.key);
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    tree.root()->make_child<Settings>();
    UI* ui = tree.root()->make_child<UI>();
    ui->set_screen({float(SIZE), float(SIZE)});

    auto w = std::make_unique<GameWindow>();
    w->build("Blacksmith", 440, 0);
    GameWindow* win = ui->open(std::move(w), "blacksmith");
    win->set_tabs({"Repair", "Upgrade", "Salvage"}, [win](int) {
      win->body->add_child(GameWindow::section("Equipped"));
      win->body->add_child(GameWindow::kv("Iron sword", "12 gold"));
      win->body->add_child(GameWindow::kv("Leather cap", "4 gold", Style::SUCCESS));
      auto note = Style::label("Repairs restore every piece of gear to full durability.", 14, Style::DIM);
      note->set_wrap(engine::TextWrap::word);
      win->body->add_child(std::move(note));
    });
    win->add_foot_button("Close", [win] { win->close(); });
    win->add_foot_button(
        "Repair all", [] {}, ButtonLook::primary);
    ui->toast("Repaired \x1b[33m2\x1b[0m items");
    auto draw = [&] {
      engine::CanvasRenderer cr;
      engine::Batcher batch;
      cr.build(tree.root(), {float(SIZE), float(SIZE)}, batch);
      return draw_to_target(batch, Style::BG, SIZE);
    };
    for (int i = 0; i < 20; ++i) {
      clock.advance_ms(20);
      tree.step();
    }
    draw().save_png((out / ("game_window_" + std::string(row.key) + "_plain.png")).string());

    engine::Control* dialog = ui->confirm(
        "Salvage the Iron sword? This cannot be undone.", [] {}, "SALVAGE", Danger::yes, {}, "SALVAGE");
    // Fade-in of the toast, then the fits at the ends of frames.
    for (int i = 0; i < 20; ++i) {
      clock.advance_ms(20);
      tree.step();
    }

    engine::Image img = draw();
    img.save_png((out / ("game_window_" + std::string(row.key) + ".png")).string());

    // The confirmation's panel is drawn in the theme's panel colour (under the shade, nothing else
    // is), and its red button shows; the toast's border shows above everything.
    auto* panel = dialog->find_child_of_type<engine::PanelContainer>();
    const engine::Rect2 pr = panel->get_root_rect();
    EXPECT_TRUE(engine::test::near_color(img, int(pr.position.x + 6), int(pr.position.y + pr.size.y / 2),
                                         Style::PANEL, 6))
        << row.key;
    int red = 0;
    for (int y = int(pr.position.y); y < int(pr.end().y); ++y)
      for (int x = int(pr.position.x); x < int(pr.end().x); ++x) {
        const engine::Color c = img.get_pixel(x, y);
        if (c.r > 0.2f && c.r < 0.3f && c.g < 0.1f && c.b < 0.1f) ++red;
      }
    EXPECT_GT(red, 200) << row.key << ": the danger button's fill";
    const engine::Rect2 tr = ui->toast_panels().at(0)->get_root_rect();
    EXPECT_TRUE(engine::test::near_color(img, int(tr.position.x + tr.size.x / 2), int(tr.position.y),
                                         Style::BORDER_GOLD, 12))
        << row.key;
  }
  Style::apply_theme("default");
  engine::set_user_data_dir({});
  engine::env_clear_override("NADREL_MOBILE");
}

}  // namespace
}  // namespace nadrel::test
