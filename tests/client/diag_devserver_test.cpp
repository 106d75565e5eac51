// The crash and network reports against the development server: real HTTP through Api, the
// server's record of what arrived.
#include "client/diag.h"
#include "client/net/api.h"

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "tests/support/devserver.h"
#include "tests/support/real_time.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace {

using engine::Json;
using nadrel::Api;
using nadrel::Diag;
using testing_support::DevServer;
using namespace std::chrono_literals;

// Runs the log upload and the network report over real HTTP against a development server, then
// compares what the server recorded with what was on disk. The test plants the files of a crashed
// run, creates Api and Diag, logs in, and only then asks for the upload. Transfers need both real
// time and steps of the scene tree, so waiting is done by stepping the tree until a condition
// holds or a limit passes.
class DiagDevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    // Has to happen before Diag is created, so that its log files land in the temporary directory.
    engine::set_user_data_dir(home.path());
  }
  // The directory is set for the whole process and the temporary one is about to go, so later
  // tests must not inherit it.
  void TearDown() override { engine::set_user_data_dir({}); }

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return testing_support::step_until(tree, done, limit);
  }

  // Compares only the end of each row, since rows carry a prefix before the message.
  static bool ring_has(const Diag& d, const std::string& text) {
    auto rows = d.recent();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& r) { return r.ends_with(" " + text); });
  }

  DevServer server;
  testing_support::TempDir home;
  // Declared last and so destroyed first: the nodes go while the server and the directory still
  // exist.
  engine::SceneTree tree;  // the system clock: real transfers
};

// Writes through the caller's pointers, so those variables must live until it finishes. The done
// flag is set last; whoever sees it can read ok.
engine::Task<void> log_in(Api* api, bool* done, bool* ok) {
  nadrel::LoginResult r = co_await api->login("tester", "tester-pass");
  *ok = r.ok;
  *done = true;
}

TEST_F(DiagDevServerTest, CrashedRunIsUploadedOnceAfterLoginAndNetworkReportsFollow) {
  // The crashed run's log, longer than the upload.
  std::string crashed;
  for (int i = 0; crashed.size() < 90000; ++i) crashed += "12:00:00 [game] row " + std::to_string(i) + "\n";
  ASSERT_TRUE(engine::files::make_dirs(home.path() / "logs").ok);
  ASSERT_TRUE(engine::files::write_atomic(home.path() / "logs" / "run.log", crashed).ok);
  // Both files must be there before Diag is created, because run.log is then used for the lines of
  // the present run.
  ASSERT_TRUE(engine::files::write_atomic(home.path() / "logs" / "running", "1700000000").ok);

  Api* api = tree.root()->make_child<Api>();
  api->base = server.origin();
  Diag* diag = tree.root()->make_child<Diag>();

  bool done = false, ok = false;
  engine::spawn(api, log_in(api, &done, &ok));
  ASSERT_TRUE(run_until([&] { return done; }));
  ASSERT_TRUE(ok);
  // Nothing on the way wrote the password or the session cookie into the log that gets uploaded.
  const auto session = api->cookies.get("nadrel_session");
  ASSERT_TRUE(session.has_value());
  engine::log_warning("a warning after login", "client/x.cpp", 1, "f");
  tree.notify(engine::NOTIFICATION_APP_PAUSED);
  const std::string run_log = engine::files::read_file(home.path() / "logs" / "run.log").value_or("");
  // Comes first for a reason: it proves that the file holds this run's lines, without which the
  // two absences below would mean nothing.
  EXPECT_NE(run_log.find("a warning after login"), std::string::npos);
  EXPECT_EQ(run_log.find("tester-pass"), std::string::npos);
  EXPECT_EQ(run_log.find(*session), std::string::npos);

  diag->send_previous();
  // The repeated call must not lead to a second upload; the single record below checks that.
  diag->send_previous();
  ASSERT_TRUE(run_until([&] { return ring_has(*diag, "previous run's log sent: true"); }));

  Json crash = server.wait_received("kind=crash", 5s);
  ASSERT_EQ(crash.size(), 1u) << crash.dump();
  const Json& report = crash[0]["report"];
  EXPECT_EQ(crash[0]["username"], "tester");
  EXPECT_FALSE(report.contains("kind"));
  const std::string log = report.value("log", "");
  EXPECT_LE(log.size(), Diag::SEND_TAIL);
  // The tail is cut at a line start, so it may fall short of the limit by part of one row. A row
  // here has about 25 bytes, well under the 40 allowed.
  EXPECT_GT(log.size(), Diag::SEND_TAIL - 40);
  EXPECT_TRUE(crashed.ends_with(log));
  // The byte just before the uploaded part ends a row, so the upload starts with a whole one.
  EXPECT_EQ(crashed[crashed.size() - log.size() - 1], '\n');
  EXPECT_EQ(report.value("build", -1), 1);
  EXPECT_TRUE(report.contains("os") && report.contains("model"));

  diag->send_net_report("reconnected after 3.0s");
  diag->send_net_report("reconnected after 4.0s");  // within two minutes: not sent
  Json net;
  ASSERT_TRUE(run_until([&] {
    // Waits only briefly each time, because the client's transfer needs the tree to be stepped
    // between two looks at the server.
    net = server.wait_received("kind=crash", 10ms);
    return net.size() >= 2;
  }));
  // The condition is never true, so this simply steps for 300 ms and gives a wrongly sent second
  // report time to arrive before the count.
  run_until([] { return false; }, 300ms);
  net = server.wait_received("kind=crash", 10ms);
  ASSERT_EQ(net.size(), 2u);
  EXPECT_EQ(net[1]["report"]["kind"], "net");
  EXPECT_NE(net[1]["report"].value("log", "").find("[net] report: reconnected after 3.0s"),
            std::string::npos);
}

}  // namespace
