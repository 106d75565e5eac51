// The interface factor, its watcher, panel fitting and the window-opacity fade.
#include "tests/client/ui_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/center_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"

#include <cmath>
#include <string>

namespace nadrel::test {
namespace {

using UiScale = UiFixture;

TEST_F(UiScale, FactorFromWindowSizeAndSettings) {
  struct Case {
    float w, h;
    int scale;
    bool automatic;
    bool mobile;
    double want;
  };
  const Case cases[] = {
      {2560, 1600, 100, true, false, 2.0},
      {1280, 720, 100, true, false, 1.0},
      {1920, 1080, 100, true, false, 1.35},
      {1920, 1080, 150, true, false, 2.025},
      {1920, 1080, 150, false, false, 1.5},
      {640, 400, 70, true, false, 0.7},
      {800, 600, 100, false, false, 1.0},
      {9000, 9000, 100, true, false, 3.0},
      // Phones measure against a 600 px height: 1600 x 720 is 1.2 there, 1.0 on a desktop.
      {1600, 720, 100, true, true, 1.2},
      {1600, 720, 100, true, false, 1.0},
      {1334, 750, 100, true, true, 1.05},
  };
  for (const Case& c : cases) {
    if (c.mobile)
      engine::env_override("NADREL_MOBILE", "1");
    else
      engine::env_override("NADREL_MOBILE", std::nullopt);
    settings->set_value("ui_scale", c.scale);
    settings->set_value("ui_auto", c.automatic);
    ui->set_screen({c.w, c.h});
    EXPECT_NEAR(ui->ui_factor(), c.want, 1e-9) << c.w << "x" << c.h << " scale " << c.scale;
  }
}

TEST_F(UiScale, TheWatcherFiresOnlyWhenTheFactorChanges) {
  step();  // the start frame installs the watcher
  int fired = 0;
  ui->ui_scale_changed.connect([&] { ++fired; });
  ui->set_screen({1280, 700});  // still 1.0
  EXPECT_EQ(fired, 0);
  ui->set_screen({1920, 1080});
  EXPECT_EQ(fired, 1);
  settings->set_value("ui_scale", 100);  // announced, but nothing changed
  EXPECT_EQ(fired, 1);
  settings->set_value("ui_auto", false);
  EXPECT_EQ(fired, 2);
  EXPECT_NEAR(ui->ui_factor(), 1.0, 1e-9);
  settings->set_value("ui_scale", 120);
  EXPECT_EQ(fired, 3);
}

TEST_F(UiScale, AWindowWiderThanTheRoomIsScaledDownToFitAndStaysCentred) {
  // Room: 616 - 16 = 600 px across.
  ui->set_screen({616, 700});
  GameWindow* w = ui->open(window("Wide", 700));
  step();
  step();
  auto* center = dynamic_cast<engine::CenterContainer*>(w->panel->get_parent());
  ASSERT_NE(center, nullptr);
  EXPECT_LE(center->scale().x, 600.0f / 700.0f + 1e-4f);
  EXPECT_GE(center->scale().x, 0.4f);
  const engine::Rect2 r = w->panel->get_root_rect();
  EXPECT_LE(r.size.x, 600.5f);
  EXPECT_NEAR(r.position.x + r.size.x / 2, 308.0f, 1.0f);
  EXPECT_NEAR(r.position.y + r.size.y / 2, 350.0f, 1.0f);
  EXPECT_GE(r.position.x, 0.0f);
}

// A page root made during a frame has no size until the frame loop hands it the screen; a panel
// registered on it then, or a panel inside an overlay away from the root's corner, is centred on
// the screen at the interface factor once the root has its size, and again after each resize.
TEST_F(UiScale, PanelsOfARootThatGetsItsSizeLateAreFittedAndCentredOnTheScreen) {
  ui->set_screen({1920, 1080});  // factor 1.35
  auto* page = tree->root()->make_child<engine::UiRoot>("page");
  // An overlay inside a frame that does not start at the root's corner (the menu's frame).
  auto* frame = page->make_child<engine::Control>("frame");
  frame->set_full_rect(40);
  auto* center = frame->make_child<engine::CenterContainer>();
  center->set_full_rect();
  auto* panel = center->make_child<engine::PanelContainer>("panel");
  panel->set_custom_minimum_size({400, 300});
  ui->scale_panel(panel);
  step();  // fitted while the page root is still 0 x 0: nothing to fit into yet
  auto check = [&](engine::Vec2 screen, double k, const char* when) {
    const engine::Rect2 r = panel->get_root_rect();
    EXPECT_NEAR(r.size.x / panel->get_size().x, k, 1e-3) << when;
    EXPECT_NEAR(r.position.x + r.size.x / 2, screen.x / 2, 1.0f) << when;
    EXPECT_NEAR(r.position.y + r.size.y / 2, screen.y / 2, 1.0f) << when;
  };
  page->set_viewport_size({1920, 1080});  // the size the loop gives it before the next frame
  step();
  check({1920, 1080}, 1.35, "after the root got its size");
  // The same screen again (set_screen returns early) must not undo anything; a new size refits.
  ui->set_screen({1920, 1080});
  step();
  check({1920, 1080}, 1.35, "same screen again");
  page->set_viewport_size({1280, 720});
  ui->set_screen({1280, 720});
  step();
  check({1280, 720}, 1.0, "after a resize");
}

TEST_F(UiScale, AFixedHeightWindowWantsItsScrollAreaAndAGrowingOneFillsTheScreenThenScrolls) {
  GameWindow* shop = ui->open(window("Shop", 820, 560));
  step();
  step();
  EXPECT_GE(shop->panel->get_minimum_size().x, 820.0f);
  EXPECT_GE(shop->panel->get_minimum_size().y, 560.0f);
  EXPECT_EQ(shop->title_label->shown_text(), "SHOP");
  EXPECT_NEAR(shop->scroll->get_minimum_size().y, 420.0f, 0.5f);

  // Height 0: the scroll area follows the body until the screen is full.
  GameWindow* log = ui->open(window("Log", 480, 0));
  for (int i = 0; i < 3; ++i) log->body->add_child(Style::label("line " + std::to_string(i)));
  step();
  step();
  const float small = log->scroll->get_minimum_size().y;
  EXPECT_GE(small, 80.0f);
  EXPECT_LT(small, 200.0f);
  EXPECT_FALSE(log->scroll->bar_visible());
  for (int i = 0; i < 200; ++i) log->body->add_child(Style::label("more " + std::to_string(i)));
  for (int i = 0; i < 4; ++i) step();
  const float tall = log->scroll->get_minimum_size().y;
  EXPECT_GT(tall, small);
  // The whole panel, scaled, stays inside the 720 px screen less its margin, and the body scrolls.
  auto* center = static_cast<engine::Control*>(log->panel->get_parent());
  EXPECT_LE(log->panel->get_minimum_size().y * center->scale().y, 720.0f - 16.0f + 1.0f);
  EXPECT_TRUE(log->scroll->bar_visible());

  // A tiny screen never squeezes a fixed-height scroll area below 80 px.
  ui->set_screen({400, 200});
  for (int i = 0; i < 4; ++i) step();
  EXPECT_GE(shop->scroll->get_minimum_size().y, 80.0f - 0.5f);
  EXPECT_LT(shop->scroll->get_minimum_size().y, 420.0f);
}

TEST_F(UiScale, WindowOpacityFadesTheFillOnly) {
  GameWindow* w = ui->open(window("Faded"));
  step();
  const engine::FrameBox before = w->panel->theme_frame("panel");
  EXPECT_NEAR(before.style.bg.a, 0.94f, 1e-4f) << "the default opacity is 94 %";
  settings->set_value("chat_opacity", 50);
  const engine::FrameBox half = w->panel->theme_frame("panel");
  EXPECT_NEAR(half.style.bg.a, 0.5f, 1e-4f);
  EXPECT_EQ(half.style.border.a, before.style.border.a);
  settings->set_value("chat_opacity", 5);  // held at 30 %
  EXPECT_NEAR(w->panel->theme_frame("panel").style.bg.a, 0.3f, 1e-4f);

  // A faded panel that is not scaled follows the setting too, from its own base alpha.
  auto* hud = ui->root->make_child<engine::PanelContainer>("hud");
  hud->set_frame_override("panel", Style::box({0, 0, 0, 0.8f}));
  ui->fade_panel(hud);
  EXPECT_NEAR(hud->theme_frame("panel").style.bg.a, 0.8f * 0.3f, 1e-4f);
  settings->set_value("chat_opacity", 100);
  EXPECT_NEAR(hud->theme_frame("panel").style.bg.a, 0.8f, 1e-4f);
  EXPECT_EQ(hud->scale().x, 1.0f);
}

TEST_F(UiScale, TheFrameRateLabelFollowsTheSetting) {
  engine::Control* box = ui->fps_label()->get_parent_control();
  EXPECT_FALSE(box->visible());
  settings->set_value("show_fps", true);
  EXPECT_TRUE(box->visible());
  // Frames of whole milliseconds, as the hand-stepped clock keeps time.
  run(0.6, 0.020);
  EXPECT_EQ(ui->fps_label()->text(), "50 FPS");
  EXPECT_EQ(ui->fps_label()->theme_color("font_color"), rgb(0x8fe0a2));
  run(1.1, 0.025);
  EXPECT_EQ(ui->fps_label()->text(), "40 FPS");
  EXPECT_EQ(ui->fps_label()->theme_color("font_color"), rgb(0xf0c46a));
  run(1.1, 0.050);
  EXPECT_EQ(ui->fps_label()->theme_color("font_color"), rgb(0xff7a6a));
  settings->set_value("show_fps", false);
  EXPECT_FALSE(box->visible());
}

}  // namespace
}  // namespace nadrel::test
