/*
 * Runs whole boots against the scripted server and checks where each one ends: a pack mounted in
 * place, a new process, a notice with buttons or the built-in game. A test prepares the platform
 * family, the files on disk and the offer, makes the Boot and steps frames. The outcome is read
 * from the status texts, the recorded exits and processes, the mounted packs and the update
 * folder. Tests that cover two starts call restart in between, which keeps the files but resets
 * the settings, so the second half sets up again what it needs.
 */
#include "tests/client/boot_fixture.h"

#include <algorithm>

namespace boot_test {
namespace {

using nadrel::Boot;
using nadrel::Patch;
using nadrel::PlatformFamily;
namespace files = engine::files;
namespace data_files = engine::data_files;

// The reason is put straight in front of the starting text, which brings its own leading blank, so
// no separator is added here.
std::string starting(const char* reason) { return std::string(reason) + Boot::STARTING_GAME_TEXT; }

using BootUpdateTest = BootFixture;

TEST_F(BootUpdateTest, NewerPackIsDownloadedVerifiedInstalledAndReadInPlace) {
  offer(current + 1, test_pack());
  manifest["notes"] = "Fresh icons.";
  make_boot();
  run();
  ASSERT_TRUE(boot->game_started);
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(started.empty()) << "Linux loads the pack without a new process";
  // Searched among all recorded statuses, because later texts have replaced this one by the time
  // the run ends. The notes follow on a line of their own.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                      "Downloading update (build " + std::to_string(current + 1) + ")…\nFresh icons."),
            statuses.end());
  EXPECT_EQ(boot->status, Boot::STARTING_TEXT);

  ASSERT_EQ(downloads().size(), 1u);
  // The vector from downloads() is gone after this statement, but the call is also held by
  // http.calls, so the reference stays valid.
  const auto& req = downloads()[0]->request;
  EXPECT_EQ(req.url, std::string(ORIGIN) + "/static/client/game-" + std::to_string(current + 1) + ".pck");
  EXPECT_EQ(req.headers, std::vector<std::string>{"User-Agent: " + nadrel::Api::USER_AGENT}) << "no cookies";
  EXPECT_EQ(req.timeout_s, Boot::DOWNLOAD_TIMEOUT_S);
  ASSERT_FALSE(progress.empty());
  // The last report has to reach the full size on both sides, or the bar would stop short of its
  // end.
  EXPECT_EQ(progress.back().first, static_cast<double>(pack.size()));
  EXPECT_EQ(progress.back().second, static_cast<double>(pack.size()));

  // Read back from disk, as the next start would do, and not taken from the running Boot.
  const nadrel::InstalledPack installed = Patch::read_installed(update);
  EXPECT_EQ(installed.build, current + 1);
  EXPECT_EQ(installed.size, static_cast<std::int64_t>(pack.size()));
  EXPECT_EQ(installed.sha256, engine::sha256_hex(pack));
  EXPECT_FALSE(files::exists(Patch::part_path(update, current + 1)));
  // Read through the data layer and not from the pack file, which shows that the mounted pack now
  // covers the packaged icons.
  EXPECT_EQ(data_files::read("data/icons.json"), "icons from the pack");
}

TEST_F(BootUpdateTest, CurrentBuildEmptiesTheUpdateFolderButKeepsWhatIsInUse) {
  // Leftovers of two kinds, a nested folder and the part file of another build, are to go. The
  // mounted pack and the executable written below lie in the same folder and have to stay.
  ASSERT_TRUE(files::make_dirs(update / "old/deeper").ok);
  ASSERT_TRUE(files::write_atomic(update / "old/deeper/x", "x").ok);
  ASSERT_TRUE(files::write_atomic(Patch::part_path(update, 3), "part").ok);
  ASSERT_TRUE(files::write_atomic(update / "mounted.pck", test_pack()).ok);
  ASSERT_TRUE(data_files::mount_pack(update / "mounted.pck").ok);
  // Placed inside the update folder, as for a client that was started from its updated copy. The
  // platform callback returns this path, so Boot can tell which file is running.
  exe = update / "NadrelOnline.exe";
  ASSERT_TRUE(files::write_atomic(exe, "running copy").ok);
  // The offered build equals the running one, so there is nothing to download and only the
  // clean-up is left to see.
  offer(current, test_pack());
  make_boot();
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_TRUE(downloads().empty());
  EXPECT_FALSE(files::exists(update / "old"));
  EXPECT_FALSE(files::exists(Patch::part_path(update, 3)));
  EXPECT_TRUE(files::exists(update / "mounted.pck")) << "the overlay still reads it";
  EXPECT_TRUE(files::exists(exe)) << "the running executable";
}

TEST_F(BootUpdateTest, DigestsAreCheckedStrictlyButWithoutRegardToLetterCase) {
  struct Case {
    const char* what;
    // Receives the pack's real digest and returns what the manifest is to claim.
    std::function<std::string(const std::string&)> digest;
    bool installs;
  };
  // Only a change of letter case is forgiven. The row cut short has 63 of 64 digits and the one
  // with a blank has 65 characters, so comparing a prefix or trimming would wrongly pass them. An
  // empty digest does not mean that no check is wanted.
  const std::vector<Case> cases = {
      {"upper-case hex",
       [](const std::string& d) {
         std::string u = d;
         std::transform(u.begin(), u.end(), u.begin(), ::toupper);
         return u;
       },
       true},
      {"empty", [](const std::string&) { return std::string(); }, false},
      {"another pack's", [](const std::string&) { return engine::sha256_hex("other"); }, false},
      {"cut short", [](const std::string& d) { return d.substr(0, 63); }, false},
      {"with a blank", [](const std::string& d) { return d + " "; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The upper-case row installs its pack, which would otherwise still be in the update folder
    // for the rows after it.
    fresh_case();
    const std::string bytes = test_pack();
    offer(current + 1, bytes, c.digest(engine::sha256_hex(bytes)));
    make_boot();
    run();
    EXPECT_TRUE(boot->game_started);
    // With nothing installed the record reads as build 0.
    EXPECT_EQ(Patch::read_installed(update).build, c.installs ? current + 1 : 0);
    EXPECT_EQ(data_files::read("data/icons.json"), c.installs ? "icons from the pack" : "packaged icons");
    if (!c.installs) {
      EXPECT_EQ(boot->status, starting(Boot::DAMAGED_TEXT));
      EXPECT_FALSE(files::exists(Patch::part_path(update, current + 1))) << "a damaged download is deleted";
    }
  }
}

TEST_F(BootUpdateTest, FailuresFallBackToTheBuiltInGameAfterASecond) {
  struct Case {
    const char* what;
    // Changes the fixture through its parameter, so the rows capture nothing.
    std::function<void(BootUpdateTest&)> arrange;
    const char* reason;
    bool part_left;
  };
  // The reason tells how far the update got: no usable manifest, no complete download, or a pack
  // that differs from what the manifest states. Only status 200 counts as a download, so 206 is
  // refused too. A refused status leaves the part file, while a damaged pack is deleted.
  const std::vector<Case> cases = {
      {"manifest not found", [](BootUpdateTest& t) { t.manifest_reply = testing_support::http_reply(404); },
       Boot::NO_CHECK_TEXT, false},
      {"manifest unreachable",
       [](BootUpdateTest& t) {
         t.manifest_reply = testing_support::http_failure(engine::HttpFailure::timeout);
       },
       Boot::NO_CHECK_TEXT, false},
      {"manifest without build", [](BootUpdateTest& t) { t.manifest.erase("build"); }, Boot::NO_CHECK_TEXT,
       false},
      {"manifest not an object",
       [](BootUpdateTest& t) { t.manifest_reply = testing_support::http_reply(200, {}, "[1,2]"); },
       Boot::NO_CHECK_TEXT, false},
      {"pack status 500", [](BootUpdateTest& t) { t.pack_status = 500; }, Boot::NO_DOWNLOAD_TEXT, true},
      {"pack status 206", [](BootUpdateTest& t) { t.pack_status = 206; }, Boot::NO_DOWNLOAD_TEXT, true},
      {"no pck", [](BootUpdateTest& t) { t.manifest.erase("pck"); }, Boot::NO_DOWNLOAD_TEXT, false},
      {"pck leaving the origin", [](BootUpdateTest& t) { t.manifest["pck"] = "@evil.test/game.pck"; },
       Boot::NO_DOWNLOAD_TEXT, false},
      {"pck to another host", [](BootUpdateTest& t) { t.manifest["pck"] = "//evil.test/game.pck"; },
       Boot::NO_DOWNLOAD_TEXT, false},
      {"size other than stated",
       [](BootUpdateTest& t) { t.manifest["size"] = static_cast<std::int64_t>(t.pack.size()) + 10; },
       Boot::DAMAGED_TEXT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_case();
    // Comes before arrange, because offer builds the whole manifest anew and would wipe out the
    // row's change.
    offer(current + 1, test_pack());
    c.arrange(*this);
    make_boot();
    // Ends on the frame that first shows the reason, so the time below is counted from there.
    ASSERT_TRUE(run_until([&] { return boot->status == starting(c.reason); })) << boot->status;
    ASSERT_FALSE(boot->game_started);
    // Eight frames of 0.1 s make 0.8 s, still inside the second; the four after them bring it to
    // 1.2 s.
    run(8);
    EXPECT_FALSE(boot->game_started) << "the reason stays up for a second";
    run(4);
    EXPECT_TRUE(boot->game_started);
    EXPECT_TRUE(data_files::mounted_packs().empty());
    EXPECT_EQ(files::exists(Patch::part_path(update, current + 1)), c.part_left);
    // The row's name decides this check: a bad path must be refused before any request is made.
    // Renaming a row can switch the check on or off.
    if (std::string(c.what).find("pck") != std::string::npos) {
      EXPECT_TRUE(downloads().empty());
    }
  }
}

TEST_F(BootUpdateTest, AnInstalledNewerPackIsTheFallBackOnlyWhileItIsIntact) {
  ASSERT_TRUE(files::make_dirs(update).ok);
  const std::string bytes = test_pack("installed icons");
  ASSERT_TRUE(files::write_atomic(update / "dl.part", bytes).ok);
  // Installed directly and recorded as one build above the running one, so no download is
  // involved.
  ASSERT_TRUE(Patch::install(update, update / "dl.part", current + 1).ok);
  // The server gives no manifest, and the newer pack on disk is then preferred to the packaged
  // game.
  manifest_reply = testing_support::http_reply(503);
  make_boot();
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_EQ(data_files::read("data/icons.json"), "installed icons");

  // The same pack changed on disk after its install is not loaded again.
  restart();
  std::string changed = bytes;
  // Flips one bit in the middle and keeps the length, so comparing sizes would not notice it; only
  // the digest can.
  changed[changed.size() / 2] ^= 1;
  ASSERT_TRUE(files::write_atomic(Patch::pack_path(update), changed).ok);
  // Set again because restart has cleared it.
  manifest_reply = testing_support::http_reply(503);
  make_boot();
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_EQ(boot->status, starting(Boot::NO_CHECK_TEXT));
  EXPECT_TRUE(data_files::mounted_packs().empty());
}

TEST_F(BootUpdateTest, TheInstalledNewestPackIsUsedWithoutADownloadAndACurrentNameAloneIsNotEnough) {
  const std::string bytes = test_pack("installed icons");
  ASSERT_TRUE(files::make_dirs(update).ok);
  ASSERT_TRUE(files::write_atomic(update / "dl.part", bytes).ok);
  ASSERT_TRUE(Patch::install(update, update / "dl.part", current + 1).ok);
  // The offer has the same build and the same bytes as the installed pack, so there is nothing
  // left to fetch.
  offer(current + 1, bytes);
  make_boot();
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_TRUE(downloads().empty());
  EXPECT_EQ(data_files::read("data/icons.json"), "installed icons");

  // installed.json names the build but the pack is missing: download again.
  restart();
  // Only the pack goes; the record beside it still names the newest build.
  files::remove_file(Patch::pack_path(update));
  // Other icons than before, so the last check can tell the new download from the old pack.
  offer(current + 1, test_pack("new icons"));
  make_boot();
  run();
  EXPECT_EQ(downloads().size(), 1u);
  EXPECT_EQ(data_files::read("data/icons.json"), "new icons");
}

TEST_F(BootUpdateTest, APackLargerThanTheManifestSaysIsStopped) {
  offer(current + 1, test_pack());
  hold_downloads = true;
  make_boot();
  // Enough frames to get the manifest and start the download, which then stays open.
  run(3);
  ASSERT_EQ(downloads().size(), 1u);
  EXPECT_TRUE(boot->progress_visible);
  // The bar's maximum comes from the manifest's size, as no progress has been reported yet.
  EXPECT_EQ(boot->progress_max, static_cast<double>(pack.size()));
  // One byte over the stated size, with -1 and so no usable total from the response: the limit has
  // to come from the manifest.
  downloads()[0]->request.on_progress(static_cast<std::int64_t>(pack.size()) + 1, -1);
  run(3);
  EXPECT_TRUE(downloads()[0]->cancelled());
  EXPECT_EQ(boot->status, starting(Boot::NO_DOWNLOAD_TEXT));
}

TEST_F(BootUpdateTest, NewClientNoticeOffersTheDownloadPageOrPlayingOn) {
  struct Case {
    PlatformFamily family;
    // The manifest key to fill in; with none, the platform's default page is expected.
    const char* key;
    std::string want;
  };
  // Windows and Linux share the "download" key, while macOS and Android have their own pages. In
  // the last row the key holds a full address instead of a path, so the default page on the origin
  // is used.
  const std::vector<Case> cases = {
      {PlatformFamily::linux_desktop, nullptr, std::string(ORIGIN) + "/static/downloads/client.zip"},
      {PlatformFamily::windows, "download", std::string(ORIGIN) + "/get/win.zip"},
      {PlatformFamily::macos, nullptr, std::string(ORIGIN) + "/static/downloads/client-mac.zip"},
      {PlatformFamily::android, "download_android", std::string(ORIGIN) + "/get/a.apk"},
      {PlatformFamily::linux_desktop, "download", std::string(ORIGIN) + "/static/downloads/client.zip"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    fresh_case();
    // Set after fresh_case, which puts the family back to Linux.
    nadrel::set_platform_family(c.family);
    offer(current + 2, test_pack());
    // The minimum lies between the running and the newest build. At build 7 the offer is 9 and the
    // minimum 8, and the notice names 9.
    manifest["min_exe"] = current + 1;
    // The value is chosen by the row's index, so moving a row in the table means changing this
    // line too.
    if (c.key) manifest[c.key] = i == 4 ? "https://evil.test/x" : (i == 1 ? "/get/win.zip" : "/get/a.apk");
    make_boot();
    run(5);
    EXPECT_EQ(boot->status, "A new version of the client is out (build " + std::to_string(current + 2) +
                                ") and needs a fresh download.");
    EXPECT_TRUE(boot->status_notice);
    ASSERT_EQ(boot->buttons.size(), 2u);
    EXPECT_EQ(boot->buttons[0].label, "Download");
    EXPECT_TRUE(boot->buttons[0].primary);
    // Opening the page leaves the notice in place, so the second button can still be pressed
    // afterwards.
    boot->press(0);
    EXPECT_EQ(opened, std::vector<std::string>{c.want});
    EXPECT_FALSE(boot->game_started);
    boot->press(1);
    EXPECT_FALSE(boot->buttons_visible);
    // Two frames, 0.2 s, let the starting text show before the wait is over; the next twelve pass
    // the one-second mark.
    run(2);
    EXPECT_EQ(boot->status, Boot::STARTING_GAME_TEXT) << "an empty reason keeps its leading blank";
    run(12);
    EXPECT_TRUE(boot->game_started);
    EXPECT_TRUE(downloads().empty());
  }
}

TEST_F(BootUpdateTest, IosOnlyAsksForTheStoreAndNeverDownloads) {
  nadrel::set_platform_family(PlatformFamily::ios);
  offer(current + 2, test_pack());
  // The running build is below the iOS minimum, so the store notice comes up.
  manifest["min_ios"] = current + 1;
  make_boot();
  // Three seconds, well past the one-second wait of a fall-back, so a Boot on its way to the game
  // would have started it by now.
  run(30);
  EXPECT_FALSE(boot->game_started);
  EXPECT_TRUE(boot->buttons.empty()) << "no way on without a store link";
  EXPECT_EQ(boot->status, "A new version is out (build " + std::to_string(current + 2) +
                              ") — update NADREL Online in TestFlight or the App Store.");

  restart();
  nadrel::set_platform_family(PlatformFamily::ios);
  offer(current + 2, test_pack());
  manifest["min_ios"] = current + 1;
  // Opened exactly as given: unlike the other download keys, this one may hold a full address.
  manifest["download_ios"] = "https://store.test/app";
  make_boot();
  run(5);
  ASSERT_EQ(boot->buttons.size(), 1u);
  boot->press(0);
  EXPECT_EQ(opened, std::vector<std::string>{"https://store.test/app"});

  restart();
  nadrel::set_platform_family(PlatformFamily::ios);
  // A newer pack but no iOS minimum: the built-in game starts and the pack is left alone.
  offer(current + 2, test_pack());
  make_boot();
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_TRUE(downloads().empty());
}

TEST_F(BootUpdateTest, WindowsStartsTheUpdatedCopyWithTheCheckedOrigin) {
  nadrel::set_platform_family(PlatformFamily::windows);
  // Three server arguments in different places: the first one after "--" is used and loses its
  // slash. The new process gets neither the platform's argument before "--" nor the later b.test.
  engine::CommandLine::set(std::vector<std::string>{"--server=http://platform.test", "--",
                                                    "--server=" + std::string(ORIGIN) + "/", "--autoplay",
                                                    "--server=http://b.test"});
  // Lies outside the update folder, so Boot has to make a copy there and start that one.
  exe = dir / "install/nadrel.exe";
  ASSERT_TRUE(files::make_dirs(exe.parent_path()).ok);
  ASSERT_TRUE(files::write_atomic(exe, "the running executable").ok);
  offer(current + 1, test_pack());
  make_boot();
  run();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].exe, Patch::exe_copy_path(update));
  EXPECT_EQ(started[0].args,
            (std::vector<std::string>{"--", "--autoplay", "--server=" + std::string(ORIGIN), "--updated"}));
  EXPECT_EQ(files::read_file(Patch::exe_copy_path(update)), "the running executable");
  // The old process ends itself with status 0 once the copy has been started, and does not start
  // the game as well.
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(boot->game_started);

  // A copy of the same length but other bytes is replaced.
  restart();
  nadrel::set_platform_family(PlatformFamily::windows);
  exe = dir / "install/nadrel.exe";
  // Only the last letter differs, so the length is the same and just a comparison of the contents
  // shows that the copy is stale.
  ASSERT_TRUE(files::write_atomic(Patch::exe_copy_path(update), "the running executablX").ok);
  // A process number of 0 stands for a start that failed.
  pid = 0;
  make_boot();
  // With no manifest to go by, Boot falls back on the pack installed in the first half, and that
  // again needs the executable's copy.
  manifest_reply = testing_support::http_reply(500);
  run(25);
  EXPECT_EQ(files::read_file(Patch::exe_copy_path(update)), "the running executable");
  // One attempt in this half, as restart has emptied the record of the first.
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(exits.empty());
  EXPECT_TRUE(boot->game_started) << "no process: the built-in game";
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), Boot::NO_START_TEXT), statuses.end());
}

TEST_F(BootUpdateTest, MacCopiesTheBundleAndPutsThePackInside) {
  nadrel::set_platform_family(PlatformFamily::macos);
  const auto bundle = dir / "Apps/Nadrel.app";
  // The executable lies three levels below the bundle's top folder, and the bundle to copy has to
  // be found from this path.
  exe = bundle / "Contents/MacOS/Nadrel";
  ASSERT_TRUE(files::make_dirs(exe.parent_path()).ok);
  ASSERT_TRUE(files::write_atomic(exe, "mac executable").ok);
  // A second file in the bundle, to show that the whole of it is copied and not just the
  // executable.
  ASSERT_TRUE(files::write_atomic(bundle / "Contents/Info.plist", "plist").ok);
  offer(current + 1, test_pack());
  make_boot();
  run();
  const auto target = Patch::bundle_copy_path(update);
  ASSERT_EQ(started.size(), 1u);
  // The path inside the bundle is unchanged; only the bundle's place differs.
  EXPECT_EQ(started[0].exe, target / "Contents/MacOS/Nadrel");
  EXPECT_EQ(started[0].args.back(), "--updated");
  EXPECT_EQ(files::read_file(target / "Contents/Info.plist"), "plist");
  // The pack is put inside the copied bundle under the executable's name with the ending .pck.
  EXPECT_EQ(files::read_file(target / "Contents/Resources/Nadrel.pck"), pack);
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(BootUpdateTest, AndroidAsksToReopenThenLoadsThePackAtTheNextStart) {
  nadrel::set_platform_family(PlatformFamily::android);
  const auto build_json = dir / "packaged/data/build.json";
  // Fixes the packaged build at 7, which is why the offers below can name 8 outright.
  ASSERT_TRUE(files::write_atomic(build_json, R"({"build": 7})").ok);
  // Made before the Boot, so that a pack installed earlier would already be mounted when the check
  // runs. With an empty update folder it reports 0.
  auto* patch = tree->root()->make_child<Patch>(build_json);
  EXPECT_EQ(patch->mounted(), 0);
  offer(8, test_pack("android icons"));
  make_boot();
  // One second is enough to download and install. The game does not start, because the pack is to
  // be loaded at the next start.
  run(10);
  EXPECT_FALSE(boot->game_started);
  EXPECT_FALSE(boot->progress_visible);
  EXPECT_EQ(boot->status, "Update ready (build 8).\nClose NADREL Online and open it again to play.");
  ASSERT_EQ(boot->buttons.size(), 1u);
  EXPECT_EQ(boot->buttons[0].label, "Close");
  boot->press(0);
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(data_files::mounted_packs().empty()) << "the running client does not change under the player";

  // The next start: Patch loads the pack, the check finds it current and the game starts.
  restart();
  nadrel::set_platform_family(PlatformFamily::android);
  // The earlier Patch went away with its tree, so the pointer is set anew. build.json is still
  // there, since restart rewrites only the icons file.
  patch = tree->root()->make_child<Patch>(build_json);
  // The packaged build stays 7 while the mounted pack is build 8, so the two numbers must not be
  // mixed up.
  EXPECT_EQ(patch->apk_build(), 7);
  EXPECT_EQ(patch->mounted(), 8);
  EXPECT_EQ(data_files::read("data/icons.json"), "android icons");
  // The same build as the mounted one, so the check finds nothing newer and the game can start.
  offer(8, test_pack("android icons"));
  make_boot();
  run();
  EXPECT_TRUE(boot->game_started);
  EXPECT_TRUE(downloads().empty());
}

TEST_F(BootUpdateTest, StartSwitchesSkipTheCheck) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* env;
    bool editor;
    bool skips;
  };
  // A switch counts only after "--", as the second row shows. The variables act by being set, even
  // to an empty text, and the forcing one overrules the skip that starting from the editor would
  // bring.
  const std::vector<Case> cases = {
      {"--updated among the client's own arguments", {"--", "--updated"}, nullptr, false, true},
      {"--updated among the platform's arguments", {"--updated", "--", "--x"}, nullptr, false, false},
      {"NADREL_NO_UPDATE, even empty", {}, "NADREL_NO_UPDATE", false, true},
      {"from the editor", {}, nullptr, true, true},
      {"from the editor with NADREL_FORCE_UPDATE", {}, "NADREL_FORCE_UPDATE", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_case();
    // Arguments, variable and callback are set after fresh_case, which resets all three, and
    // before make_boot hands the platform to Boot.
    engine::CommandLine::set(c.args);
    if (c.env) engine::env_override(c.env, "");
    platform.from_editor = [&c] { return c.editor; };
    offer(current, test_pack());
    make_boot();
    run();
    EXPECT_TRUE(boot->game_started);
    // The game starts in every row, so whether a request was made is what tells a skipped check
    // from one that was carried out.
    EXPECT_EQ(http.calls.empty(), c.skips);
  }
}

}  // namespace
}  // namespace boot_test
