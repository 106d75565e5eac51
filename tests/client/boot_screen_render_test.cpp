// The boot screen drawn by the real GL path offscreen: during a download and with the new-client
// notice. The pictures land in the build's test_output/ui folder for a person to look at; the
// checks catch a bar, a notice colour or a primary button that stopped drawing.
#include "source_paths.h"
#include "tests/client/boot_screen_fixture.h"
#include "tests/engine/render/gl_fixture.h"

#include "client/ui/style.h"
#include "engine/render/canvas_renderer.h"

#include <filesystem>
#include <string>

namespace boot_test {
namespace {

using nadrel::Style;

// The shared offscreen window and renderer of the render tests.
struct Gl : engine::test::GlTest {
  using GlTest::renderer_;
  using GlTest::SetUpTestSuite;
};

constexpr int SIZE = 512;

class BootScreenRender : public BootScreenFixture {
 public:
  static void SetUpTestSuite() { Gl::SetUpTestSuite(); }

  void SetUp() override {
    BootScreenFixture::SetUp();
    out = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "ui";
    std::filesystem::create_directories(out);
  }

  engine::Image draw(const std::string& name) {
    engine::CanvasRenderer cr;
    engine::Batcher batch;
    cr.build(tree->root(), {float(SIZE), float(SIZE)}, batch);
    auto target = engine::RenderTarget::create(SIZE, SIZE, engine::TextureFilter::nearest);
    Gl::renderer_->begin_frame();
    Gl::renderer_->render(batch, target.get(), {}, Style::BG);
    Gl::renderer_->end_frame();
    engine::Image img = Gl::renderer_->capture(*target);
    img.unpremultiply_alpha();
    img.save_png((out / ("boot_screen_" + name + ".png")).string());
    return img;
  }

  // Pixels of a region within `tol` of a colour.
  static int count_near(const engine::Image& img, engine::Rect2 r, engine::Color want, int tol) {
    int n = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y)
      for (int x = int(r.position.x); x < int(r.end().x); ++x)
        if (engine::test::near_color(img, x, y, want, tol)) ++n;
    return n;
  }

  std::filesystem::path out;
};

TEST_F(BootScreenRender, DownloadShowsTheBarFilledToTheBytesReceived) {
  ASSERT_NE(Gl::renderer_, nullptr);
  offer(current + 1, test_pack());
  manifest["notes"] = "New icons for the top bar.";
  hold_downloads = true;
  make_screen();
  screen->set_screen({float(SIZE), float(SIZE)});
  ASSERT_TRUE(run_until([&] { return !downloads().empty(); }));
  const auto n = static_cast<std::int64_t>(pack.size());
  downloads()[0]->request.on_progress(n * 2 / 5, n);
  settle();

  const engine::Image img = draw("download");
  const engine::Rect2 bar = screen->progress->get_root_rect();
  ASSERT_GT(bar.size.x, 100);
  const int y = int(bar.position.y + bar.size.y / 2);
  // Filled to 40 %: accent at a fifth of the way, the faint track at four fifths.
  EXPECT_TRUE(engine::test::near_color(img, int(bar.position.x + bar.size.x * 0.2f), y, Style::ACCENT, 6));
  EXPECT_FALSE(engine::test::near_color(img, int(bar.position.x + bar.size.x * 0.8f), y, Style::ACCENT, 40));
  EXPECT_FALSE(engine::test::near_color(img, int(bar.position.x + bar.size.x * 0.8f), y, Style::BG, 2))
      << "the empty part of the bar still shows its track";
  // Body-coloured text in the status line, no percentage over the bar.
  EXPECT_GT(count_near(img, screen->status_label->get_root_rect(), Style::TEXT, 30), 20);
  EXPECT_EQ(count_near(img, bar, Style::TEXT, 30), 0);
}

TEST_F(BootScreenRender, NewClientNoticeInThePaleAccentWithAPrimaryButton) {
  ASSERT_NE(Gl::renderer_, nullptr);
  offer(current + 1, test_pack());
  manifest["min_exe"] = current + 1;
  make_screen();
  screen->set_screen({float(SIZE), float(SIZE)});
  ASSERT_TRUE(run_until([&] { return !boot->buttons.empty(); }));
  settle();

  const engine::Image img = draw("notice");
  EXPECT_GT(count_near(img, screen->status_label->get_root_rect(), Style::ACCENT_PALE, 30), 20);
  EXPECT_EQ(count_near(img, screen->status_label->get_root_rect(), Style::TEXT, 8), 0)
      << "a notice is not drawn in the body colour";
  engine::Button* download = button("Download");
  ASSERT_NE(download, nullptr);
  EXPECT_GT(count_near(img, download->get_root_rect(), nadrel::rgb(0x5a4316), 6), 100)
      << "the primary button's own fill";
  EXPECT_FALSE(screen->progress->visible());
}

}  // namespace
}  // namespace boot_test
