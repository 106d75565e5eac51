// The client playing itself against the development server with no input at all: the driver
// logs in from the environment, plays slot 0, lets the server pick the channel, saves timed
// pictures of the town and quits at its time. A wrong password ends on the login screen, still
// at the quit time.
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;

TEST(AutotestE2E, LogsInPlaysSlotZeroAndPicturesTheTown) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  const auto run = testing_support::run_autotest(server.origin(), dir.path() / "user",
                                                 {{"NADREL_USER", "tester"},
                                                  {"NADREL_PASS", "tester-pass"},
                                                  {"NADREL_SHOTS", shots.string()},
                                                  {"NADREL_SHOT_TIMES", "5,6.5"},
                                                  {"NADREL_WALK", "D@0.6,CLOSE"},
                                                  {"NADREL_QUIT", "15"}});  // time for the map to build on a loaded machine
  EXPECT_FALSE(run.guarded) << run.out;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("[login] {\"ok\":true}"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("tester-pass"), std::string::npos) << "the password is never printed";
  EXPECT_NE(run.out.find(" title_menu "), std::string::npos);
  EXPECT_NE(run.out.find("[world_enter] t="), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[counts] {"), std::string::npos);
  EXPECT_NE(run.out.find("[shot] 5"), std::string::npos);
  EXPECT_NE(run.out.find("[walk] done D t="), std::string::npos) << "the walk plan starts 3 s after the entry";
  EXPECT_FALSE(server.wait_received("kind=world&event=world_ready", 1000ms).empty()) << server.output();
  for (const char* name : {"shot_05.png", "shot_06.5.png"}) {
    EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
    if (std::filesystem::exists(shots / name)) {
      EXPECT_GT(std::filesystem::file_size(shots / name), 1000u);
      std::filesystem::copy_file(shots / name, std::filesystem::path("/tmp") / (std::string("autotest_") + name),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

TEST(AutotestE2E, WrongPasswordStaysOnTheLoginScreenUntilTheQuit) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(), {{"NADREL_USER", "tester"}, {"NADREL_PASS", "wrong-pass"}, {"NADREL_QUIT", "2.5"}});
  EXPECT_FALSE(run.guarded);
  EXPECT_EQ(run.exit_code, 0);
  const size_t at = run.out.find("[login] {\"ok\":false,\"error\":\"");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("wrong-pass"), std::string::npos);
  EXPECT_EQ(run.out.find(" title_menu "), std::string::npos);
  EXPECT_NE(run.out.find("[counts] {}"), std::string::npos) << run.out;
}

}  // namespace
