/*
 * Checks what Diag posts to the crash path: the log of a crashed run, sent at most once per run,
 * and network reports held to a minimum spacing. The crashed run's files must be on disk before
 * add_diag(), which reads the flag and sets the old log aside. Both kinds of upload go through an
 * Api node in the tree. The transport answers from the main queue, so a frame has to pass before
 * the result row appears.
 */
#include "tests/client/diag_fixture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>

namespace {

using diag_test::DiagTest;
using engine::Json;
using nadrel::Diag;
using ::testing::Contains;
using ::testing::HasSubstr;

// The previous run's log: rows with characters of several byte lengths, longer than the upload.
std::string long_log() {
  std::string text;
  // The loop stops on bytes, while the upload limit counts characters. A row with a four-digit
  // number is 24 bytes but 21 characters, so mixing up the two would show.
  for (int i = 0; text.size() < 150000; ++i)
    text += fmt::format("12:00:{:02} row {} \u00e9\u2026\n", i % 60, i);
  return text;
}

std::size_t chars_in(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST_F(DiagTest, RunAfterACrashUploadsTheTailOnceAfterLogin) {
  const std::string crashed = long_log();
  leave_crashed_run(crashed);
  add_api();
  Diag* d = add_diag();

  d->send_previous();
  d->send_previous();  // a second login in the same run
  for (int i = 0; i < 3; ++i) frame();

  auto uploads = transport.bodies_to("/api/client/crash");
  ASSERT_EQ(uploads.size(), 1u);
  const Json& body = uploads[0];
  EXPECT_EQ(body.find("kind"), body.end()) << "a crash report has no kind";
  const std::string log = engine::jstr(body, "log");
  // The tail holds whole rows only, as many as fit.
  EXPECT_LE(chars_in(log), Diag::SEND_TAIL);
  // The longest row is 21 characters, so a tail more than 40 short of the limit would have left
  // out a row that fits.
  EXPECT_GT(chars_in(log), Diag::SEND_TAIL - 40);
  EXPECT_TRUE(crashed.ends_with(log));
  // The byte just before the tail ends a row, so the tail begins at a row start.
  EXPECT_EQ(crashed[crashed.size() - log.size() - 1], '\n');
  EXPECT_EQ(engine::jint(body, "build", -1), 1);
  EXPECT_FALSE(engine::jstr(body, "os").empty());
  EXPECT_TRUE(body.contains("model"));
  EXPECT_EQ(transport.requests[0].method, "POST");
  EXPECT_THAT(texts_in_ring(*d), Contains("previous run's log sent: true"));
}

TEST_F(DiagTest, ShortCrashedLogGoesWholeAndAFailedUploadIsNotRetried) {
  leave_crashed_run("12:00:00 short\n");
  // Set before the upload starts, since the transport copies the status when it takes the request.
  transport.status = 503;
  add_api();
  Diag* d = add_diag();
  d->send_previous();
  // Lets the 503 arrive, so the second call is made with the failure already known.
  frame();
  d->send_previous();
  frame();
  auto uploads = transport.bodies_to("/api/client/crash");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(engine::jstr(uploads[0], "log"), "12:00:00 short\n");
  EXPECT_THAT(texts_in_ring(*d), Contains("previous run's log sent: false"));
}

TEST_F(DiagTest, RunAfterACleanExitSendsNothing) {
  {
    add_api();
    Diag* first = add_diag();
    first->line("a normal run");
    tree.notify(engine::NOTIFICATION_WM_CLOSE_REQUEST);
    // The first node must be gone before the second starts, as two runs would be. The Api stays in
    // the tree, so a missing Api cannot be why nothing is sent.
    first->queue_free();
    frame();
  }
  Diag* second = add_diag();
  EXPECT_FALSE(second->previous_crashed());
  second->send_previous();
  frame();
  EXPECT_TRUE(transport.bodies_to("/api/client/crash").empty());
}

// With no run.log to move aside there is nothing to upload, though the run still counts as
// crashed.
TEST_F(DiagTest, CrashFlagWithoutAPreviousLogSendsNothing) {
  ASSERT_TRUE(engine::files::make_dirs(logs()).ok);
  ASSERT_TRUE(engine::files::write_atomic(logs() / "running", "1").ok);
  add_api();
  Diag* d = add_diag();
  EXPECT_TRUE(d->previous_crashed());
  d->send_previous();
  frame();
  EXPECT_TRUE(transport.requests.empty());
}

TEST_F(DiagTest, NetworkReportsAtMostEveryTwoMinutes) {
  add_api();
  Diag* d = add_diag();
  d->line("[sock] disconnected");
  d->send_net_report("reconnect 1");
  frame(30000);
  d->send_net_report("reconnect 2");  // 30 s later: dropped
  frame(89000);
  d->send_net_report("reconnect 3");  // 119 s after the first: dropped
  frame(2000);
  // The spacing is measured from the last report sent; dropped ones do not restart it, or this one
  // would be only 2 s after the third.
  d->send_net_report("reconnect 4");  // 121 s: sent
  frame();

  auto reports = transport.bodies_to("/api/client/crash");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(engine::jstr(reports[0], "kind"), "net");
  EXPECT_EQ(reports[0].begin().key(), "kind");
  const std::string log = engine::jstr(reports[0], "log");
  EXPECT_THAT(log, HasSubstr(" [sock] disconnected\n"));
  // The report's own row is added before the log is gathered, so it comes last, without a line
  // break.
  EXPECT_TRUE(log.ends_with(" [net] report: reconnect 1")) << log;
  EXPECT_THAT(engine::jstr(reports[1], "log"), HasSubstr("[net] report: reconnect 4"));
  auto ring = texts_in_ring(*d);
  // A dropped report leaves no row either.
  EXPECT_EQ(std::count(ring.begin(), ring.end(), "[net] report: reconnect 2"), 0);
}

TEST_F(DiagTest, UploadsWithoutAnApiAreDroppedQuietly) {
  leave_crashed_run("12:00:00 boom\n");
  Diag* d = add_diag();
  d->send_previous();
  d->send_net_report("no api");
  frame();
  EXPECT_TRUE(transport.requests.empty());
  // Without an Api the crash upload still records its outcome, as a failure.
  EXPECT_THAT(texts_in_ring(*d), Contains("previous run's log sent: false"));
}

}  // namespace
