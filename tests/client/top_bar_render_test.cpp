// The top bar drawn offscreen at a wide and a narrow width, and with its Menu open. The pictures
// are kept under the build folder (top_bar_*.png) for a person to look at; the checks are the
// ones a broken fold would fail: the brand words are drawn only when there is room, the pill's
// background is under the buttons, and the open Menu's panel is drawn on the window layer.
#include "source_paths.h"
#include "client/settings.h"
#include "client/ui/style.h"
#include "client/ui/top_bar.h"
#include "client/ui/ui.h"
#include "tests/engine/render/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nadrel {
namespace {

using engine::Color;
using engine::Image;
using engine::Rect2;

class TopBarRenderTest : public engine::test::GlTest {
 protected:
  static constexpr int W_PX = 1700;
  static constexpr int H_PX = 360;

  TopBarRenderTest() {
    engine::set_user_data_dir(dir.path());
    engine::env_override("NADREL_MOBILE", std::nullopt);
    Style::apply_theme("default");
    tree = std::make_unique<engine::SceneTree>(clock);
    tree->root()->make_child<Settings>();
    ui = tree->root()->make_child<UI>();
    ui->set_screen({float(W_PX), float(H_PX)});
    page = tree->root()->make_child<engine::UiRoot>("page");
    page->set_viewport_size({float(W_PX), float(H_PX)});
    page->set_theme(Style::theme());
    page->make_child<engine::ColorRect>(Style::BG)->set_full_rect();
    bar = page->make_child<TopBar>();
    bar->set_playing(Playing::yes, InWorld::no);
    bar->set_mail_count(2);
    step();
  }
  ~TopBarRenderTest() override {
    tree.reset();
    engine::env_clear_override("NADREL_MOBILE");
    engine::set_user_data_dir({});
  }

  void step() {
    clock.advance_s(1.0 / 60.0);
    tree->step();
  }
  void fit(float width) {
    bar->fit(width);
    bar->set_rect({{10, 10}, {width, bar->get_minimum_size().y}});
    step();
  }
  Image draw(const std::string& name) {
    engine::CanvasRenderer cr;
    engine::Batcher batch;
    cr.build(tree->root(), {float(W_PX), float(H_PX)}, batch);
    auto target = engine::RenderTarget::create(W_PX, H_PX, engine::TextureFilter::nearest);
    renderer_->begin_frame();
    renderer_->render(batch, target.get(), {}, Color::black());
    renderer_->end_frame();
    Image img = renderer_->capture(*target);
    img.unpremultiply_alpha();
    img.save_png(std::string(NADREL_BINARY_DIR) + "/top_bar_" + name + ".png");
    return img;
  }
  // Whether some pixel of the rectangle is within `tol` of `want` on every channel.
  static bool has_color(const Image& img, Rect2 r, Color want, float tol = 0.06f) {
    for (int y = int(r.position.y); y < int(r.position.y + r.size.y); ++y)
      for (int x = int(r.position.x); x < int(r.position.x + r.size.x); ++x) {
        Color c = img.get_pixel(x, y);
        if (std::abs(c.r - want.r) < tol && std::abs(c.g - want.g) < tol && std::abs(c.b - want.b) < tol)
          return true;
      }
    return false;
  }
  static Rect2 inset(Rect2 r, float px) {
    return {r.position + engine::Vec2{px, px}, r.size - engine::Vec2{2 * px, 2 * px}};
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  UI* ui = nullptr;
  engine::UiRoot* page = nullptr;
  TopBar* bar = nullptr;
};

TEST_F(TopBarRenderTest, WideAndNarrowBarsAndTheOpenMenu) {
  // Where the brand words stand when they are shown: right of the 26 px icon.
  const Rect2 words{{10 + TopBar::BRAND_ICON_PX + 4, 10}, {180, 30}};

  fit(W_PX - 20);
  ASSERT_EQ(bar->fit_step(), 0) << bar->measure();
  Image wide = draw("wide");
  EXPECT_TRUE(has_color(wide, words, Style::ACCENT_WARM));
  // The pill's fill over the page background, just inside its left end beside the first button.
  const Rect2 map = bar->button("map")->get_root_rect();
  const Color pill = TopBar::PILL_BG;
  const Color over{pill.r * pill.a + Style::BG.r * (1 - pill.a), pill.g * pill.a + Style::BG.g * (1 - pill.a),
                   pill.b * pill.a + Style::BG.b * (1 - pill.a)};
  EXPECT_TRUE(has_color(wide, {{map.position.x - 6, map.position.y + map.size.y / 2}, {4, 2}}, over, 0.03f));

  fit(470);
  ASSERT_GT(bar->fit_step(), 2);
  Image narrow = draw("narrow");
  EXPECT_FALSE(has_color(narrow, words, Style::ACCENT_WARM));
  EXPECT_FALSE(bar->button("leaderboard")->visible());

  bar->toggle_menu();
  step();
  ASSERT_NE(bar->menu_popup(), nullptr);
  Image menu = draw("menu");
  const Rect2 panel = bar->menu_popup()->get_root_rect();
  EXPECT_TRUE(has_color(menu, inset(panel, 3), Color::hex(TopBar::MENU_BG), 0.02f));
  EXPECT_TRUE(has_color(menu, inset(panel, 3), Color::hex(TopBar::LOGOUT_TEXT), 0.12f));
}

}  // namespace
}  // namespace nadrel
