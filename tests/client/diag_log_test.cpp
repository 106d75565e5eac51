/*
 * Runs a Diag node in the fixture's scene tree and checks the two places its rows go: the ring
 * read through recent() and run.log on disk. Rows reach the ring at once but the file only at a
 * flush, so tests that read the file first send a pause or close notification, free the node, or
 * step the clock far enough. A pause and a clean exit each add a row of their own, which the
 * counts and last-row checks allow for. Time moves only when a test moves the clock, so stall and
 * memory rows come at known moments.
 */
#include "tests/client/diag_fixture.h"

#include "engine/core/log.h"
#include "engine/core/node.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using diag_test::DiagTest;
using nadrel::Diag;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// Searches inside each row, so a caller need not know the time prefix.
bool has_text(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

// The old files must exist before add_diag(), because the node rotates them as it starts. The
// "older" text shows that an existing prev_run.log is replaced, not appended to.
TEST_F(DiagTest, StartMovesTheLastLogAsideOpensAFreshOneAndRaisesTheFlag) {
  ASSERT_TRUE(engine::files::make_dirs(logs()).ok);
  ASSERT_TRUE(engine::files::write_atomic(logs() / "run.log", "12:00:00 the last run\n").ok);
  ASSERT_TRUE(engine::files::write_atomic(logs() / "prev_run.log", "older\n").ok);
  Diag* d = add_diag();

  EXPECT_FALSE(d->previous_crashed()) << "no flag: the last run ended cleanly";
  EXPECT_EQ(read("prev_run.log"), "12:00:00 the last run\n");
  EXPECT_EQ(read("running"), std::to_string(clock.wall_ms() / 1000));
  // 1.1 s is long enough for a flush yet too short for a stall or memory row, so the start row
  // stands alone in the file.
  frame(1100);  // the first flush
  auto rows = rows_of(read("run.log"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_THAT(rows[0], MatchesRegex(R"([0-9]{2}:[0-9]{2}:[0-9]{2} start build 1 \(mounted 0\) .+ .+ .+)"));
  EXPECT_EQ(Diag::inst(), d);
}

// Only the leftover flag file differs from a clean start; the text of the old log plays no part in
// the verdict.
TEST_F(DiagTest, FlagLeftBehindMeansThePreviousRunCrashed) {
  leave_crashed_run("12:00:00 boom\n");
  Diag* d = add_diag();
  EXPECT_TRUE(d->previous_crashed());
  EXPECT_EQ(read("prev_run.log"), "12:00:00 boom\n");
}

TEST_F(DiagTest, CleanExitWritesOnceRemovesTheFlagAndLaterRowsOnlyReachTheRing) {
  Diag* d = add_diag();
  d->line("hello");
  tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  EXPECT_FALSE(engine::files::exists(logs() / "running"));
  EXPECT_FALSE(d->log_open());
  const std::string after_first = read("run.log");
  auto rows = rows_of(after_first);
  // The three certain rows are the start row, "hello" and "clean exit".
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(text_of(rows[1]), "hello");
  EXPECT_EQ(text_of(rows.back()), "clean exit");

  tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
  d->line("after the end");
  EXPECT_EQ(read("run.log"), after_first) << "a second close writes nothing";
  EXPECT_EQ(texts_in_ring(*d).back(), "after the end");
}

TEST_F(DiagTest, FreeingTheNodeIsACleanExit) {
  Diag* d = add_diag();
  // queue_free() takes effect during the next frame. After that d dangles, so the checks read only
  // the files and the static inst().
  d->queue_free();
  frame();
  EXPECT_FALSE(engine::files::exists(logs() / "running"));
  EXPECT_EQ(text_of(rows_of(read("run.log")).back()), "clean exit");
  EXPECT_EQ(Diag::inst(), nullptr);
}

TEST_F(DiagTest, RingKeepsTheLastRowsOnly) {
  Diag* d = add_diag();
  for (int i = 0; i < 300; ++i) d->line("row " + std::to_string(i));
  auto ring = texts_in_ring(*d);
  ASSERT_EQ(ring.size(), Diag::RECENT);
  // 300 rows were written and the ring holds 120, so rows 0 to 179 and the start row before them
  // have been pushed out.
  EXPECT_EQ(ring.front(), "row 180");
  EXPECT_EQ(ring.back(), "row 299");
}

TEST_F(DiagTest, RowsCarryTheClocksWallTime) {
  Diag* d = add_diag();
  std::time_t t = 1'700'000'000 + 3723;  // a known time; its local hour depends on the zone
  clock.set_wall_ms(static_cast<std::int64_t>(t) * 1000);
  d->line("tick");
  // The expected text goes through the same local zone as the row, so the test passes in any zone.
  // In UTC it would be 23:15:23.
  std::tm tm{};
  localtime_r(&t, &tm);
  char want[16];
  std::snprintf(want, sizeof want, "%02d:%02d:%02d tick", tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_EQ(d->recent().back(), want);
}

TEST_F(DiagTest, TextWithLineBreaksStaysOneRow) {
  Diag* d = add_diag();
  d->line("first\nsecond\r\nthird");
  tree.notify(engine::NOTIFICATION_APP_PAUSED);  // flushes
  auto rows = rows_of(read("run.log"));
  // Each break character becomes one space: "\n" gives one, "\r\n" gives two.
  EXPECT_THAT(rows, Contains(EndsWith("first second  third")));
}

// A row is 9 bytes of time, 5 digits, a space, 990 x and a newline, 1006 bytes in all. The 401
// rows make 403406 bytes, just over the limit, so one halving is enough.
TEST_F(DiagTest, WritingPastTheLimitHalvesTheFile) {
  Diag* d = add_diag();
  const std::string filler(990, 'x');
  int n = 0;
  // 1000-byte rows: the file passes 400000 bytes at about row 400.
  for (; n < 401; ++n) d->line(fmt::format("{:05} {}", n, filler));
  d->line("the newest row");
  tree.notify(engine::NOTIFICATION_APP_PAUSED);
  const std::string text = read("run.log");
  // Plain checks: a matcher would print the whole log on failure.
  EXPECT_TRUE(text.starts_with("\u2026(trimmed)\n"));
  // The kept half starts with a whole row.
  const std::size_t first_row = std::string("\u2026(trimmed)\n").size();
  const std::size_t row_end = text.find('\n', first_row);
  ASSERT_NE(row_end, std::string::npos);
  EXPECT_THAT(text.substr(first_row, row_end - first_row), MatchesRegex(".* [0-9]{5} x{990}"));
  // The two bounds bracket half of 400000 bytes, with room for the marker, the last short rows and
  // the cut moving to a row start.
  EXPECT_LT(text.size(), 220000u);
  EXPECT_GT(text.size(), 190000u);
  EXPECT_NE(text.find("00399 x"), std::string::npos);
  EXPECT_EQ(text.find(" 00100 x"), std::string::npos) << "the older half is gone";
  auto rows = rows_of(text);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(text_of(rows[rows.size() - 2]), "the newest row");
  EXPECT_EQ(text_of(rows.back()), "app paused (background)");
  // Later rows are appended to the halved file, which keeps its bound.
  for (int i = 0; i < 250; ++i) d->line(fmt::format("{:05} {}", n + i, filler));
  tree.notify(engine::NOTIFICATION_APP_PAUSED);
  // At least 190000 bytes plus 250 rows of 1006 come to over 441000, so the file has to be trimmed
  // again. The slack of 1100 lets it overshoot by about one row.
  EXPECT_LE(read("run.log").size(), Diag::MAX_LOG + 1100);
}

TEST_F(DiagTest, TrimmingNeverCutsACharacterInTwo) {
  Diag* d = add_diag();
  const std::string wide = [] {
    std::string s;
    for (int i = 0; i < 333; ++i) s += "\u00e9";  // two bytes each
    return s;
  }();
  // A row takes 9 + 666 + 1 = 676 bytes, so 700 rows make 473200 and force a trim.
  for (int i = 0; i < 700; ++i) d->line(wide);
  tree.notify(engine::NOTIFICATION_APP_PAUSED);
  const std::string text = read("run.log");
  const std::string mark = "\u2026(trimmed)\n";
  ASSERT_TRUE(text.starts_with(mark));
  const unsigned char first = static_cast<unsigned char>(text[mark.size()]);
  EXPECT_NE(first & 0xC0, 0x80) << "the kept half starts on a character";
}

TEST_F(DiagTest, EngineReportsBecomeRows) {
  Diag* d = add_diag();
  // The console switch is global, so it is turned back on before the checks and later tests still
  // print.
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::log_warning("texture too big", "client/world/deep/nest/c.cpp", 12, "f");
  engine::log_error("shader failed", "engine\\render\\gl.cpp", 7, "compile");
  engine::log_message(engine::LogKind::SHADER, "  bad uniform  ", {"shaders/glow.cpp", 3, "link"});
  engine::log_error("  something threw  ");
  engine::log_error("Unexpected NUL character in the text", "a/b.cpp", 1, "g");
  engine::log_warning("Unexpected NUL character", "a/b.cpp", 1, "g");
  engine::log_info("[net] connected");
  engine::set_console_log(engine::ConsoleLog::ON);

  auto ring = texts_in_ring(*d);
  ring.erase(ring.begin());  // the start row
  // Of seven reports four become rows: both NUL reports and the info line are dropped. Paths lose
  // their folders with either kind of slash, the text is trimmed, and an error without a source
  // location gets the short "E" form.
  EXPECT_EQ(ring, (std::vector<std::string>{
                      "WARNING texture too big (c.cpp:12 f)",
                      "ERROR shader failed (gl.cpp:7 compile)",
                      "SHADER bad uniform (glow.cpp:3 link)",
                      "E something threw",
                  }));
}

// engine_row() is static, so the table needs no Diag node. An empty optional means the report
// makes no row.
TEST_F(DiagTest, EngineRowTable) {
  using engine::LogKind;
  struct Case {
    LogKind kind;
    std::string text;
    engine::SourceLocation where;
    std::optional<std::string> row;
  };
  const std::vector<Case> cases = {
      {LogKind::WARNING, "w", {"x/y/z/c", 12, "f"}, "WARNING w (c:12 f)"},
      {LogKind::SCRIPT, "s", {"main.gd", 1, "_ready"}, "SCRIPT s (main.gd:1 _ready)"},
      {LogKind::ERROR, "", {"a.cpp", 2, "h"}, "ERROR ERROR reported without a message (a.cpp:2 h)"},
      {LogKind::WARNING, "plain", {}, "WARNING plain (:0 )"},
      {LogKind::INFO, "info", {"a.cpp", 2, "h"}, std::nullopt},
      {LogKind::ERROR, "x Unexpected NUL character y", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Diag::engine_row(c.kind, c.text, c.where), c.row) << c.text;
}

// Half of each thread's rows come through line() and half through the engine's log, so both
// entries run at once against the same ring and file.
TEST_F(DiagTest, LinesFromManyThreadsAllArrive) {
  Diag* d = add_diag();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([d, t] {
      for (int i = 0; i < 200; ++i) {
        if (i % 2)
          d->line(fmt::format("t{} {}", t, i));
        else
          engine::log_message(engine::LogKind::WARNING, fmt::format("t{} {}", t, i), {"w.cpp", i, "run"});
      }
    });
  }
  engine::set_console_log(engine::ConsoleLog::OFF);
  // All threads must be done before the pause flushes, or late rows would be absent from the file.
  for (auto& th : threads) th.join();
  engine::set_console_log(engine::ConsoleLog::ON);
  tree.notify(engine::NOTIFICATION_APP_PAUSED);
  // The start row, 4 x 200 thread rows and the pause row. No frame is stepped, so no stall or
  // memory row joins them.
  EXPECT_EQ(rows_of(read("run.log")).size(), 1u + 800u + 1u);
  EXPECT_EQ(d->recent().size(), Diag::RECENT);
}

TEST_F(DiagTest, StallsFocusAndPauseAreLogged) {
  Diag* d = add_diag();
  frame(16);
  frame(2500);
  tree.notify(engine::NOTIFICATION_WM_FOCUS_OUT);
  frame(1900);  // under the limit: no stall
  frame(3000);
  tree.notify(engine::NOTIFICATION_WM_FOCUS_IN);
  tree.notify(engine::NOTIFICATION_APP_PAUSED);
  tree.notify(engine::NOTIFICATION_APP_RESUMED);
  auto ring = texts_in_ring(*d);
  std::vector<std::string> wanted = {"[stall] no frame for 2.5s (focused true)",
                                     "[focus] window lost focus",
                                     "[stall] no frame for 3.0s (focused false)",
                                     "[focus] window focused",
                                     "app paused (background)",
                                     "app resumed"};
  std::vector<std::string> got;
  for (const auto& r : ring) {
    // The frames add up to about 7.4 s, so memory rows turn up among the wanted ones and are left
    // out here.
    if (!r.starts_with("[mem]") && !r.starts_with("start build")) got.push_back(r);
  }
  EXPECT_EQ(got, wanted);
  // Pausing flushes at once: the rows are on disk before any flush timer ran.
  EXPECT_TRUE(has_text(rows_of(read("run.log")), "app paused (background)"));
}

TEST_F(DiagTest, MemoryLineEveryThreeSecondsOfFrames) {
  Diag* d = add_diag();
  // Frames of 100 ms stay far below the stall limit. Memory rows fall due at about 3, 6 and 9 s,
  // which gives three in 10 s.
  for (int i = 0; i < 100; ++i) frame(100);  // 10 s of frames
  auto ring = texts_in_ring(*d);
  auto mem =
      std::count_if(ring.begin(), ring.end(), [](const std::string& r) { return r.starts_with("[mem] "); });
  EXPECT_EQ(mem, 3);
  EXPECT_THAT(
      Diag::mem_line(),
      MatchesRegex(
          R"(\[mem\] device free [0-9]+MB of [0-9]+MB, game uses [0-9]+MB \| ram 0MB \(peak 0\) vid 0MB )"
          R"(tex 0MB buf 0MB objs [0-9]+ nodes [0-9]+ orphans 0 fps 0 scene -)"));
  // 59.6 tells rounding from cutting off, which would print 59.
  Diag::set_frame_rate_source([] { return 59.6; });
  EXPECT_THAT(Diag::mem_line(), HasSubstr(" fps 60 scene"));
  // The source is static and outlives this test; left set, it would break the "fps 0" expected
  // above in a later run.
  Diag::set_frame_rate_source(nullptr);
}

TEST(DiagMemoryTest, DeviceValuesFromTheProcessTables) {
  const std::string meminfo =
      "MemTotal:       16303948 kB\nMemFree:          812344 kB\nMemAvailable:    8123904 kB\n";
  const std::string status = "Name:\tnadrel\nVmPeak:\t  900000 kB\nVmRSS:\t  204800 kB\n";
  // Values are kB divided by 1024 with the fraction cut: 8123904 gives 7933.5 and prints 7933.
  // Free memory comes from MemAvailable, as MemFree would give 793, and use comes from VmRSS, not
  // VmPeak.
  EXPECT_EQ(Diag::device_memory(meminfo, status), "device free 7933MB of 15921MB, game uses 200MB");
  EXPECT_EQ(Diag::device_memory(std::nullopt, status), "device free ? of ?, game uses 200MB");
  EXPECT_EQ(Diag::device_memory("MemTotal: 2048 kB\n", std::nullopt), "device free ? of 2MB, game uses ?");
  // A value that is no number, a key with no value and a key with no colon all print "?".
  EXPECT_EQ(Diag::device_memory("MemTotal: lots\nMemAvailable:", "VmRSS"), "device free ? of ?, game uses ?");
}

TEST_F(DiagTest, UnwritableLogFolderStillFillsTheRing) {
  // A file where the folder should be: nothing can be opened below it.
  ASSERT_TRUE(engine::files::write_atomic(logs(), "not a folder").ok);
  Diag* d = add_diag();
  d->line("still here");
  EXPECT_FALSE(d->log_open());
  EXPECT_EQ(texts_in_ring(*d).back(), "still here");
  // Closing with no log file open must also get through without failing.
  tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
}

}  // namespace
