/*
 * Checks how options are read from the settings file, merged with desktop or mobile defaults, and
 * saved again without disturbing what other writers put there. Most tests first write the file
 * through SettingsFile, then add a Settings node to a scene tree, which loads the file as it
 * starts, and then read values or look at the recorded change signals. The file lives in a
 * temporary user folder, so that folder must be set before anything is read or written. The user
 * folder, the mobile variable, the theme hook and the current theme are process-wide state, so
 * they are put back after use.
 */
#include "client/settings.h"
#include "client/ui/style.h"
#include "client/settings_file.h"

#include "engine/core/env.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Json;
using nadrel::Settings;
using nadrel::SettingsFile;
using nadrel::Style;

class SettingsTest : public ::testing::Test {
 protected:
  // Overriding the variable with nullopt makes it read as unset, so the desktop defaults apply
  // whatever the environment of the test run holds.
  SettingsTest() {
    engine::set_user_data_dir(dir.path());
    engine::env_override("NADREL_MOBILE", std::nullopt);
  }
  // This body runs before the members are destroyed. A hook may refer to locals of a test that has
  // already returned, so it is dropped before the tree and its Settings go.
  ~SettingsTest() override {
    Settings::set_theme_hook(nullptr);
    engine::env_clear_override("NADREL_MOBILE");
    engine::set_user_data_dir({});
  }

  // Loading happens while the node is being added, so options must be written before this call.
  // The signal is connected afterwards, so emitted holds only changes made after the start.
  Settings* start() {
    auto* s = tree.root()->make_child<Settings>();
    s->changed.connect([this](const std::string& key) { emitted.push_back(key); });
    return s;
  }

  // Written as another class would, through its own handle on the file.
  static void write_options(const Json& values) {
    // ASSERT_TRUE returns from the enclosing function, which is why this helper must return void.
    ASSERT_TRUE(SettingsFile::replace_section("options", values).ok);
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  engine::SceneTree tree{clock};
  std::vector<std::string> emitted;
};

TEST_F(SettingsTest, WithoutAFileEveryKeyHasItsDefault) {
  Settings* s = start();
  // DEFAULTS is walked as a whole, so a newly added option is covered without touching this test.
  for (const auto& [key, value] : Settings::DEFAULTS.items()) EXPECT_EQ(s->get_value(key), value) << key;
  EXPECT_EQ(s->get_string("theme"), "default");
  EXPECT_EQ(s->get_int("ui_scale"), 100);
  EXPECT_TRUE(s->get_bool("smooth"));
  EXPECT_TRUE(s->get_value("no_such_option").is_null());
  EXPECT_FALSE(engine::files::exists(SettingsFile::path())) << "reading alone writes nothing";
}

TEST_F(SettingsTest, MobileDefaultsAndStoredValuesWinOverThem) {
  engine::env_override("NADREL_MOBILE", "");  // set, even empty, means mobile
  // The stored entry has to be on disk before start(), or there would be nothing to win over the
  // mobile default.
  write_options({{"relief", true}});
  Settings* s = start();
  EXPECT_FALSE(s->get_bool("smooth"));
  EXPECT_TRUE(s->get_bool("perf"));
  EXPECT_TRUE(s->get_bool("fold_quests"));
  EXPECT_TRUE(s->get_bool("relief")) << "the stored value wins over the mobile default";
  EXPECT_TRUE(s->get_bool("glow")) << "keys without a mobile default keep the desktop one";
}

TEST_F(SettingsTest, PhonePlatformGivesMobileDefaultsWithoutTheVariable) {
  Settings::set_platform_probe([] { return true; });
  Settings* s = start();
  // The probe is static and is cleared before the checks. The mobile values still hold afterwards,
  // so they were chosen during the start and are not looked up again on each read.
  Settings::set_platform_probe({});
  EXPECT_FALSE(s->get_bool("smooth"));
  EXPECT_TRUE(s->get_bool("fold_quests"));
  EXPECT_FALSE(Settings::is_mobile()) << "a desktop build without the variable";
}

TEST_F(SettingsTest, StoredValueOfTheWrongKindReadsAsTheDefault) {
  // Two entries have the wrong kind, a string for a number and a number for a boolean. 80.0 is
  // accepted as 80, and mm_zi has no default to be compared with.
  write_options({{"ui_scale", "huge"}, {"mute_all", 1}, {"chat_opacity", 80.0}, {"mm_zi", 3}});
  Settings* s = start();
  EXPECT_EQ(s->get_int("ui_scale"), 100);
  EXPECT_FALSE(s->get_bool("mute_all"));
  EXPECT_EQ(s->get_int("chat_opacity"), 80) << "a real number is still a number";
  EXPECT_EQ(s->get_value("mm_zi"), Json(3)) << "entries other classes own read as stored";
}

TEST_F(SettingsTest, SetValueKeepsWhatOthersWroteAfterStart) {
  Settings* s = start();
  // After start, the key bindings and the minimap write their own parts of the file.
  ASSERT_TRUE(SettingsFile::replace_section("keys", {{"open_map", 77}}).ok);
  ASSERT_TRUE(SettingsFile::set_entry("options", "mm_zi", 2).ok);

  s->set_value("theme", "ember");

  // Reading the file afresh shows what was really saved; the checks on the Settings object further
  // down cover its own copy.
  engine::ConfigFile file = SettingsFile::read_all();
  EXPECT_EQ(file.get_value("keys", "open_map"), Json(77));
  EXPECT_EQ(file.get_value("options", "mm_zi"), Json(2));
  EXPECT_EQ(file.get_value("options", "theme"), Json("ember"));
  EXPECT_EQ(s->get_value("mm_zi"), Json(2)) << "the in-memory copy is reloaded";
  EXPECT_EQ(s->get_string("theme"), "ember");
}

TEST_F(SettingsTest, ChangedIsEmittedEvenWhenTheValueStaysTheSame) {
  Settings* s = start();
  // 100 is already the default, so neither call changes the value, yet each must emit.
  s->set_value("ui_scale", 100);
  s->set_value("ui_scale", 100);
  EXPECT_EQ(emitted, (std::vector<std::string>{"ui_scale", "ui_scale"}));
}

TEST_F(SettingsTest, ResetUiEmitsOnceForEachChangedKeyOnly) {
  Settings* s = start();
  s->set_value("ui_scale", 130);
  s->set_value("theme", "ember");  // not an interface key: stays
  // The two set_value calls above have emitted as well, so the list is emptied to leave only what
  // reset_ui() sends.
  emitted.clear();
  s->reset_ui();
  EXPECT_EQ(emitted, std::vector<std::string>{"ui_scale"});
  EXPECT_EQ(s->get_int("ui_scale"), 100);
  EXPECT_EQ(s->get_string("theme"), "ember");
  emitted.clear();
  // All interface keys are at their defaults by now, so a second reset has nothing to report.
  s->reset_ui();
  EXPECT_TRUE(emitted.empty());
}

TEST_F(SettingsTest, VolumeByChannel) {
  struct Case {
    Json stored;
    double music, sfx, ambient, voice;
  };
  // A volume is the stored percentage divided by 100 and held between 0 and 1, so 25 gives 0.25,
  // 250 gives 1 and -20 gives 0. mute_all silences the four channels, while the other mute options
  // silence just their own.
  const std::vector<Case> cases = {
      {Json::object(), 0.5, 0.7, 0.6, 0.8},
      {{{"mute_all", true}}, 0, 0, 0, 0},
      {{{"mute_music", true}}, 0, 0.7, 0.6, 0.8},
      {{{"mute_ambient", true}}, 0.5, 0.7, 0, 0.8},
      {{{"mute_voice", true}}, 0.5, 0.7, 0.6, 0},
      {{{"sfx_volume", 25}, {"music_volume", 0}}, 0, 0.25, 0.6, 0.8},
      // A hand-edited file cannot push a channel past full volume or below silence.
      {{{"voice_volume", 250}, {"ambient_volume", -20}}, 0.5, 0.7, 0, 1},
  };
  for (const Case& c : cases) {
    // Replacing the whole section drops the entries of the previous case, and the new Settings
    // below then loads only this one.
    write_options(c.stored);
    auto s = std::make_unique<Settings>();
    // The tree takes ownership here, so the raw pointer is what remains for reading the node and
    // removing it at the end of the case.
    engine::Node* raw = tree.root()->add_child(std::move(s));
    auto* settings = static_cast<Settings*>(raw);
    SCOPED_TRACE(c.stored.dump());
    EXPECT_DOUBLE_EQ(settings->volume("music"), c.music);
    EXPECT_DOUBLE_EQ(settings->volume("sfx"), c.sfx);
    EXPECT_DOUBLE_EQ(settings->volume("ambient"), c.ambient);
    EXPECT_DOUBLE_EQ(settings->volume("voice"), c.voice);
    // An unknown channel name is silent and does not fall back to some default level.
    EXPECT_DOUBLE_EQ(settings->volume("thunder"), 0.0);
    tree.root()->remove_child(raw);
  }
}

TEST_F(SettingsTest, StartAppliesTheSavedThemeAndRegistersTheInstance) {
  write_options({{"theme", "moss"}});
  std::vector<std::string> applied;
  // The hook must be in place before start(), because the saved theme is applied during the start.
  Settings::set_theme_hook([&](const std::string& theme) { applied.push_back(theme); });
  EXPECT_EQ(Settings::inst(), nullptr);
  Settings* s = start();
  EXPECT_EQ(applied, std::vector<std::string>{"moss"});
  EXPECT_EQ(Settings::inst(), s);
  // Leaving the tree clears the registered instance, so callers of inst() must expect null.
  tree.root()->remove_child(s);
  EXPECT_EQ(Settings::inst(), nullptr);
}

// The running client has no hook of its own: the saved theme becomes the look itself.
TEST_F(SettingsTest, StartMakesTheSavedThemeTheLook) {
  write_options({{"theme", "green"}});
  // The look is shared by the whole process, so the test begins from a known theme and puts it
  // back at the end.
  Style::apply_theme("default");
  start();
  EXPECT_EQ(Style::current_theme(), "green");
  EXPECT_EQ(Style::BG.to_rgba8(), Style::find_theme("green")->BG.to_rgba8());
  Style::apply_theme("default");
}

TEST_F(SettingsTest, UnreadableFileGivesDefaultsAndIsKeptAsideBeforeTheFirstSave) {
  // The section header is never closed, so the file cannot be parsed.
  ASSERT_TRUE(engine::files::write_atomic(SettingsFile::path(), "[options\nnot a line\n").ok);
  Settings* s = start();
  EXPECT_EQ(s->get_int("ui_scale"), 100);
  s->set_value("ui_scale", 120);
  EXPECT_EQ(s->get_int("ui_scale"), 120);
  EXPECT_EQ(SettingsFile::read_all().get_value("options", "ui_scale"), Json(120));
  // The first save moves the damaged text aside under DAMAGED_NAME, and it must match the original
  // byte for byte.
  auto kept = engine::files::read_file(dir.path() / std::string(SettingsFile::DAMAGED_NAME));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, "[options\nnot a line\n");
}

TEST_F(SettingsTest, SaveFailureKeepsTheValueForTheRun) {
  Settings* s = start();
  // A folder where the file should be: every save fails.
  ASSERT_TRUE(engine::files::make_dirs(SettingsFile::path()).ok);
  // The save fails, but the value in memory still changes and the signal is still sent, so
  // listeners follow the choice until the client closes.
  s->set_value("perf", true);
  EXPECT_TRUE(s->get_bool("perf"));
  EXPECT_EQ(emitted, std::vector<std::string>{"perf"});
}

// This test does not use the fixture, so it sets and resets the user folder itself.
TEST(SettingsFileTest, SectionWritersNeverLoseEachOther) {
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ASSERT_TRUE(SettingsFile::replace_section("options", {{"theme", "ember"}, {"ui_scale", 90}}).ok);
  ASSERT_TRUE(SettingsFile::replace_section("keys", {{"inventory", 73}}).ok);
  ASSERT_TRUE(SettingsFile::replace_section("pad", {{"confirm", 0}}).ok);
  ASSERT_TRUE(SettingsFile::set_entry("options", "block_duel", true).ok);
  ASSERT_TRUE(SettingsFile::replace_section("keys", {{"inventory", 74}, {"map", 77}}).ok);

  // set_entry() adds one key and leaves its neighbours alone, whereas replace_section() swaps the
  // whole section, and neither touches other sections.
  EXPECT_EQ(SettingsFile::read_section("options"),
            Json({{"theme", "ember"}, {"ui_scale", 90}, {"block_duel", true}}));
  EXPECT_EQ(SettingsFile::read_section("keys"), Json({{"inventory", 74}, {"map", 77}}));
  EXPECT_EQ(SettingsFile::read_section("pad"), Json({{"confirm", 0}}));
  EXPECT_EQ(SettingsFile::read_section("chat"), Json::object());

  // A refused replacement must leave the old section as it was, which the next line checks.
  EXPECT_FALSE(SettingsFile::replace_section("pad", Json::array({1, 2})).ok) << "only a dictionary";
  EXPECT_EQ(SettingsFile::read_section("pad"), Json({{"confirm", 0}}));
  engine::set_user_data_dir({});
}

}  // namespace
