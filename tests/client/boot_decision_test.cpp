/*
 * Exercises the update decision, the manifest parser, the pack path filter, the relaunch
 * arguments, the choice of server and the self-check mode. Most tests call static functions with
 * table rows and need no scene tree. The server test sets a process-wide command line and
 * environment, which its fixture clears again after the test. The self-check test runs a whole
 * boot through the shared fixture, because its result shows only in printed lines and exit codes.
 */
#include "tests/client/boot_fixture.h"

namespace boot_test {
namespace {

using nadrel::Boot;
using nadrel::BootDecision;
using nadrel::Patch;
using nadrel::PlatformFamily;
using nadrel::VersionInfo;

// Minimums left out stay 0, below the rows' current build of 5, so they ask for no newer client.
// The order is exe, apk, ios: info(6, 0, 6) sets min_apk alone.
VersionInfo info(int build, int min_exe = 0, int min_apk = 0, int min_ios = 0) {
  VersionInfo v;
  v.build = build;
  v.min_exe = min_exe;
  v.min_apk = min_apk;
  v.min_ios = min_ios;
  return v;
}

TEST(BootDecision, TableOverPlatformBuildsAndInstalledPack) {
  using P = PlatformFamily;
  using D = BootDecision;
  // The installed pack is passed in as a plain flag, so the rows need no files on disk.
  struct Case {
    P family;
    int current;
    VersionInfo manifest;
    bool installed_newest;
    D want;
  };
  // The minimum is judged before the installed pack: on Windows at build 5, info(6, 6) gives the
  // notice although the newest pack is installed. With info(6, 5) the minimum does not exceed 5,
  // so the pack is downloaded. Android is held to both min_exe and min_apk.
  const std::vector<Case> cases = {
      // The newest is not newer: always current, whatever the minimums say.
      {P::windows, 5, info(5, 9), false, D::up_to_date},
      {P::linux_desktop, 5, info(4), true, D::up_to_date},
      {P::ios, 5, info(5, 0, 0, 9), false, D::up_to_date},
      {P::android, 5, info(5, 0, 9), false, D::up_to_date},
      // A newer client is needed.
      {P::windows, 5, info(6, 6), true, D::new_client_notice},
      {P::macos, 5, info(6, 6), false, D::new_client_notice},
      {P::linux_desktop, 5, info(6, 6), false, D::new_client_notice},
      {P::android, 5, info(6, 0, 6), false, D::new_client_notice},
      {P::android, 5, info(6, 6), false, D::new_client_notice},
      {P::linux_desktop, 5, info(6, 0, 6), false, D::download} /* min_apk is Android's only */,
      {P::windows, 5, info(6, 5), false, D::download} /* at the current build is enough */,
      // iOS never downloads.
      {P::ios, 5, info(6, 0, 0, 6), false, D::store_notice},
      {P::ios, 5, info(6, 9, 9, 5), true, D::start_game},
      // A pack is due.
      {P::windows, 5, info(6), true, D::launch_installed},
      {P::macos, 5, info(6), true, D::launch_installed},
      {P::linux_desktop, 5, info(6), true, D::launch_installed},
      {P::android, 5, info(6), true, D::launch_installed},
      {P::windows, 5, info(6), false, D::download},
      {P::android, 5, info(6), false, D::download},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Boot::decide(c.family, c.current, c.manifest, c.installed_newest), c.want) << "case " << i;
  }
}

TEST(BootDecision, ManifestKeysDefaultsAndRefusals) {
  // A wrong shape, a missing build or a build given as text yields no manifest at all, rather than
  // one with build 0.
  EXPECT_FALSE(VersionInfo::from_json(engine::Json::array({1})));
  EXPECT_FALSE(VersionInfo::from_json(engine::Json::parse(R"({"sha256": "x"})")));
  EXPECT_FALSE(VersionInfo::from_json(engine::Json::parse(R"({"build": "7"})")));
  // Numbers are cut, not rounded, so 7.9 becomes 7, and a negative size becomes 0. A text in
  // min_exe falls back to the default without refusing the whole manifest, unlike a text in build.
  const auto v = VersionInfo::from_json(engine::Json::parse(R"({"build": 7.9, "size": -5, "min_exe": "3"})"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->build, 7);
  EXPECT_EQ(v->size, 0);
  EXPECT_EQ(v->min_exe, 0) << "a text is no number";
  EXPECT_EQ(v->download, "/static/downloads/client.zip");
  EXPECT_EQ(v->download_mac, "/static/downloads/client-mac.zip");
  EXPECT_EQ(v->download_android, "/static/downloads/client-android.apk");
  EXPECT_EQ(v->download_ios, "");

  for (const char* good : {"/static/client/game-2.pck", "/a"}) EXPECT_TRUE(Boot::pck_path_ok(good)) << good;
  for (const char* bad : {"", "/", "game.pck", "//evil.test/x", "@evil.test/x", "/a b", "/a\\b", "/a\nb",
                          "https://evil.test/x"}) {
    EXPECT_FALSE(Boot::pck_path_ok(bad)) << bad;
  }
}

TEST(BootDecision, RelaunchedCopyGetsOwnArgumentsAndTheResolvedOrigin) {
  // The leading "--" is there even with nothing to keep, because what follows it counts as the
  // client's own arguments.
  EXPECT_EQ(Boot::relaunch_args({}, "https://o.test"),
            (std::vector<std::string>{"--", "--server=https://o.test", "--updated"}));
  // Both old server arguments are dropped and one with the resolved origin is put after the kept
  // "--x". The first server argument wins at start-up, so an old one left in front would beat it.
  EXPECT_EQ(
      Boot::relaunch_args({"--server=https://a.test", "--x", "--server=https://b.test"}, "https://a.test"),
      (std::vector<std::string>{"--", "--x", "--server=https://a.test", "--updated"}));
}

class BootServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine::env_clear_overrides();
    engine::CommandLine::set(std::vector<std::string>{});
  }
};

TEST_F(BootServerTest, FirstArgumentThenEnvironmentThenRememberedThenDefault) {
  // The optionals tell an unset value from one that is set but empty; the last two rows expect the
  // default server for both.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::optional<std::string> remembered;
    std::string want;
  };
  // In the first row the argument after "--" beats the one before it and loses its two trailing
  // slashes. In the third an empty "--server=" counts as not given, so the environment is used.
  // The remembered server is returned as it stands, slash included.
  const std::vector<Case> cases = {
      {{"--server=http://p1.test", "--", "--server=http://c1.test//", "--server=http://c2.test"},
       "http://env.test",
       "http://mem.test",
       "http://c1.test"},
      {{"--server=http://p1.test", "--server=http://p2.test", "--"},
       "http://env.test",
       std::nullopt,
       "http://p1.test"},
      {{"--", "--server="}, "http://env.test/", "http://mem.test", "http://env.test"},
      {{}, std::nullopt, "http://mem.test/", "http://mem.test/"},
      {{}, "", "", nadrel::Api::DEFAULT_SERVER},
      {{}, std::nullopt, std::nullopt, nadrel::Api::DEFAULT_SERVER},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    engine::CommandLine::set(c.args);
    // Passed on in every row, with or without a value, so that no row inherits the variable of the
    // row before.
    engine::env_override("NADREL_SERVER", c.env);
    nadrel::BootPlatform platform;
    platform.remembered_server = [&c] { return c.remembered; };
    EXPECT_EQ(Boot::server(platform), c.want) << "case " << i;
  }
}

TEST(BootSelfCheck, SynthRendersTheFiveRecipes) {
  std::vector<std::string> lines;
  EXPECT_EQ(Boot::run_synth_check([&](const std::string& l) { lines.push_back(l); }), 0);
  // Stops the test here on a wrong count, since the loop indexes five lines.
  ASSERT_EQ(lines.size(), 5u);
  const char* names[] = {"blade", "impact", "boom", "door", "warble"};
  // Sample counts are matched exactly, so a recipe whose length changes needs its number changed
  // here. The peak only has to differ from 0.000 and the time only has to be present.
  const int samples[] = {5072, 4411, 21169, 11246, 14554};
  for (int i = 0; i < 5; ++i) {
    const std::string head =
        std::string("[synth] ") + names[i] + " samples=" + std::to_string(samples[i]) + " peak=";
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    EXPECT_EQ(lines[i].find("peak=0.000"), std::string::npos) << "every recipe sounds: " << lines[i];
    EXPECT_NE(lines[i].find(" ms="), std::string::npos);
  }
}

using BootCheckTest = BootFixture;

TEST_F(BootCheckTest, EnvironmentPicksTheSelfCheckAndItsExitStatus) {
  struct Case {
    const char* value;
    bool broken_file;
    const char* first_line;
    int status;
  };
  // Being set is enough: the empty text runs the data file check just as "scripts" does, while
  // "synth" picks the renderer.
  const std::vector<Case> cases = {
      {"synth", false, "[synth] blade", 0},
      {"", false, "[check] done, 0 failed", 0},
      {"scripts", true, "[check] FAIL data/sub/broken.json", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Has to come before the override, because it clears the environment settings.
    fresh_case();
    engine::env_override("NADREL_CHECK", std::string(c.value));
    engine::files::make_dirs(dir / "packaged/data/sub");
    // The fixture's own icons.json is plain text and not JSON, so the check would report it as
    // broken.
    engine::files::write_atomic(dir / "packaged/data/icons.json", "{}");
    // The temporary folder lives through the whole test, so a broken file from an earlier row
    // would still be there.
    engine::files::remove_file(dir / "packaged/data/sub/broken.json");
    if (c.broken_file) engine::files::write_atomic(dir / "packaged/data/sub/broken.json", "{not json");
    make_boot();
    run(3);
    EXPECT_EQ(exits, std::vector<int>{c.status});
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0].rfind(c.first_line, 0), 0u) << printed[0];
    EXPECT_TRUE(http.calls.empty()) << "no update check";
    EXPECT_FALSE(boot->game_started);
  }
  // A pack that breaks a data file is caught too.
  fresh_case();
  engine::files::remove_file(dir / "packaged/data/sub/broken.json");
  engine::files::write_atomic(dir / "packaged/data/icons.json", "{}");
  engine::env_override("NADREL_CHECK", std::string("1"));
  // The packaged files are all valid now, so the one failure has to come from the pack: "[]"
  // parses and "[" does not. Mounting follows fresh_case, which unmounts every pack.
  engine::files::write_atomic(dir / "bad.pck",
                              testing_support::make_zip({{"data/icons.json", "[]"}, {"data/w.json", "["}}));
  ASSERT_TRUE(engine::data_files::mount_pack(dir / "bad.pck").ok);
  make_boot();
  run(3);
  EXPECT_EQ(printed, (std::vector<std::string>{"[check] FAIL data/w.json", "[check] done, 1 failed"}));
}

}  // namespace
}  // namespace boot_test
