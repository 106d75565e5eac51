/*
 * Checks what a player sees and can click on the boot screen while a Boot runs against the
 * scripted server. A test shapes an offer, makes Boot and screen together, steps frames until Boot
 * reaches the wanted state and compares labels, bar and buttons with it. Clicks go through the
 * screen's input routing and show up in the fixture's records of opened links and exits. Sizes and
 * click positions need settle first, since the scale is fitted at the end of a frame.
 */
#include "tests/client/boot_screen_fixture.h"

#include "client/ui/style.h"

#include <string>
#include <vector>

namespace boot_test {
namespace {

using nadrel::Boot;
using nadrel::PlatformFamily;
using nadrel::Style;

using BootScreenTest = BootScreenFixture;

// Used where a build number follows the fixed words.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST_F(BootScreenTest, ChecksThenFollowsTheDownloadOnTheBar) {
  offer(current + 1, test_pack());
  manifest["notes"] = "Fresh icons.";
  // Keeps the download open, so the bar moves only when the test reports progress.
  hold_downloads = true;
  make_screen();

  // No frame has been stepped yet, so the screen has to take over Boot's state when it is made and
  // not wait for a change.
  EXPECT_EQ(screen->title->text(), "NADREL");
  EXPECT_EQ(screen->status_label->text(), Boot::CHECKING_TEXT);
  EXPECT_EQ(screen->build_label->text(), "build " + std::to_string(current));
  EXPECT_FALSE(screen->progress->visible()) << "no bar before a download starts";
  EXPECT_FALSE(screen->button_row->visible());

  ASSERT_TRUE(run_until([&] { return !downloads().empty(); }));
  const std::string downloading = "Downloading update (build " + std::to_string(current + 1) + ")…";
  EXPECT_EQ(screen->status_label->text(), downloading + "\nFresh icons.");
  EXPECT_EQ(status_color(screen), Style::TEXT);
  ASSERT_TRUE(screen->progress->visible());
  EXPECT_EQ(screen->progress->ratio(), 0.0);
  EXPECT_TRUE(button_texts().empty());

  // The response states a length other than the manifest's size: the bar follows the response.
  const auto on_progress = downloads()[0]->request.on_progress;
  const auto n = static_cast<std::int64_t>(pack.size());
  on_progress(n / 4, n);
  // The expected value repeats the integer division: with 203 bytes the bar stands at 50/203, not
  // at exactly a quarter.
  EXPECT_DOUBLE_EQ(screen->progress->ratio(), double(n / 4) / double(n));
  on_progress(n, n);
  EXPECT_DOUBLE_EQ(screen->progress->ratio(), 1.0);
  settle();
  EXPECT_EQ(screen->progress->get_size().y, nadrel::BootScreen::BAR_HEIGHT_PX) << "a thin bar";
  EXPECT_EQ(screen->progress->get_size().x, screen->column->get_size().x) << "across the column";
}

TEST_F(BootScreenTest, NewClientNoticeOffersBothWaysAndEachButtonPressesBootsEntry) {
  offer(current + 1, test_pack());
  // The minimum is above the running build, so Boot shows the notice instead of downloading the
  // offered pack.
  manifest["min_exe"] = current + 1;
  make_screen();
  ASSERT_TRUE(run_until([&] { return !boot->buttons.empty(); }));
  settle();

  EXPECT_TRUE(starts_with(screen->status_label->text(), "A new version of the client is out"));
  EXPECT_EQ(status_color(screen), Style::ACCENT_PALE) << "a notice is shown in the pale accent";
  EXPECT_FALSE(screen->progress->visible());
  ASSERT_EQ(button_texts(), (std::vector<std::string>{"Download", "Play anyway"}));
  EXPECT_TRUE(screen->button_row->visible());

  click(button("Download"));
  // The manifest names no download page, so the default path is appended to the origin.
  ASSERT_EQ(opened, std::vector<std::string>{std::string(ORIGIN) + "/static/downloads/client.zip"});
  EXPECT_EQ(button_texts().size(), 2u) << "the notice stays after opening the page";

  // Leads into the same wait as a failed update, with an empty reason, so the status becomes the
  // starting text alone.
  click(button("Play anyway"));
  EXPECT_TRUE(button_texts().empty());
  EXPECT_FALSE(screen->button_row->visible());
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_EQ(screen->status_label->text(), Boot::STARTING_GAME_TEXT) << "an empty reason keeps its blank";
  EXPECT_EQ(status_color(screen), Style::TEXT);
  // The second click started the game and did not open the page again.
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(BootScreenTest, NoticesPerPlatformShowTheirOwnButtons) {
  struct Case {
    const char* what;
    PlatformFamily family;
    // Applied after offer, because the iOS rows copy the build number that offer has put into the
    // manifest.
    std::function<void(engine::Json&)> edit;
    std::vector<std::string> buttons;
    const char* status_begins;
  };
  const std::vector<Case> cases = {
      {"iOS store notice without a store link: no way on",
       PlatformFamily::ios,
       [](engine::Json& m) { m["min_ios"] = m["build"]; },
       {},
       "A new version is out"},
      {"iOS store notice with a store link",
       PlatformFamily::ios,
       [](engine::Json& m) {
         m["min_ios"] = m["build"];
         m["download_ios"] = "https://store.test/nadrel";
       },
       {"Update"},
       "A new version is out"},
      {"Android after a good download",
       PlatformFamily::android,
       [](engine::Json&) {},
       {"Close"},
       "Update ready (build "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the update folder, which is enough here: the iOS rows download nothing and the Android
    // row comes last, so no row finds a pack left by another.
    restart();
    nadrel::set_platform_family(c.family);
    // Read again for the new family, since SetUp read it for Linux.
    current = Boot::local_build();
    offer(current + 1, test_pack());
    c.edit(manifest);
    make_screen();
    // Waits for the notice and not for buttons, because the first row has none.
    ASSERT_TRUE(run_until([&] { return boot->status_notice; }));
    EXPECT_TRUE(starts_with(screen->status_label->text(), c.status_begins)) << screen->status_label->text();
    EXPECT_EQ(status_color(screen), Style::ACCENT_PALE);
    EXPECT_EQ(button_texts(), c.buttons);
    EXPECT_EQ(screen->button_row->visible(), !c.buttons.empty());
    EXPECT_FALSE(screen->progress->visible()) << "the bar hides with a notice";
  }
}

TEST_F(BootScreenTest, CloseEndsTheProcessAndPrimaryButtonsStandOut) {
  nadrel::set_platform_family(PlatformFamily::android);
  current = Boot::local_build();
  // No minimum is set, so Android downloads the pack and then offers only Close.
  offer(current + 1, test_pack());
  make_screen();
  ASSERT_TRUE(run_until([&] { return !boot->buttons.empty(); }));
  settle();
  engine::Button* close = button("Close");
  ASSERT_NE(close, nullptr);
  // The brighter text is what marks a primary button here.
  EXPECT_EQ(close->theme_color("font_color"), Style::TEXT_BRIGHT);
  click(close);
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(BootScreenTest, OutlivesItsBootWithoutActingOnIt) {
  offer(current + 1, test_pack());
  manifest["min_exe"] = current + 1;
  make_screen();
  ASSERT_TRUE(run_until([&] { return !boot->buttons.empty(); }));
  settle();
  // The button belongs to the screen and not to Boot, so this pointer stays good after Boot is
  // gone.
  engine::Button* download = button("Download");
  ASSERT_NE(download, nullptr);
  const std::string last = screen->status_label->text();

  // The Boot goes away as frames are stepped, so settle has to come before the click. The
  // fixture's boot pointer must not be used after that.
  boot->queue_free();
  settle();
  click(download);
  EXPECT_TRUE(opened.empty()) << "a button of a gone Boot does nothing";
  EXPECT_EQ(screen->status_label->text(), last) << "the screen stays as it last was";
}

TEST_F(BootScreenTest, ColumnKeepsInsideASmallWindow) {
  offer(current + 1, test_pack());
  manifest["min_exe"] = current + 1;
  make_screen();
  ASSERT_TRUE(run_until([&] { return !boot->buttons.empty(); }));
  // Shrunk from 800 by 600 while the notice is already up, so the column has to be fitted again
  // and not only when it is first shown.
  screen->set_screen({360, 300});
  settle();
  const engine::Rect2 r = screen->column->get_root_rect();
  EXPECT_GE(r.position.x, 0);
  EXPECT_LE(r.end().x, 360);
  EXPECT_GE(r.position.y, 0);
  EXPECT_LE(r.end().y, 300);
  // And the buttons are still reachable in the scaled column.
  click(button("Download"));
  // The click aims at the button's rectangle after scaling, so it would miss if hit testing still
  // used the unscaled positions.
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace boot_test
