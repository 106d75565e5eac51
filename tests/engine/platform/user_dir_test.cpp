/*
 * Walks the lookup of the user data directory from its last resort up to its strongest source,
 * each step adding a setting that outranks those before it. Environment guards isolate the test
 * from the real settings, and they unwind in reverse order, so nested changes to one variable
 * restore correctly.
 */
#include "engine/platform/user_dir.h"

#include "engine/platform/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so it must outlive the guard; string literals do.
  ScopedEnv(const char* name, const char* value) : _name(name) {
    // The old value is copied because changing the environment may invalidate the pointer. An
    // empty optional means the variable was unset, which differs from set but empty.
    if (const char* old = std::getenv(name)) _old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (_old)
      ::setenv(_name, _old->c_str(), 1);
    else
      ::unsetenv(_name);
  }

 private:
  const char* _name;
  std::optional<std::string> _old;
};

}  // namespace

TEST(UserDir, OverrideThenEnvironmentThenXdgThenHome) {
  testing_support::TempDir tmp;
  ScopedEnv home("HOME", (tmp / "home").c_str());
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv user("NADREL_USER_DIR", nullptr);

  EXPECT_EQ(engine::user_data_dir(), tmp / "home" / ".local" / "share" / "nadrel");
  EXPECT_TRUE(engine::files::is_dir(tmp / "home" / ".local" / "share" / "nadrel")) << "created on demand";
  {
    ScopedEnv relative("XDG_DATA_HOME", "relative/dir");
    EXPECT_EQ(engine::user_data_dir(), tmp / "home" / ".local" / "share" / "nadrel")
        << "relative XDG is ignored";
  }
  ScopedEnv xdg_set("XDG_DATA_HOME", (tmp / "xdg").c_str());
  EXPECT_EQ(engine::user_data_dir(), tmp / "xdg" / "nadrel");
  ScopedEnv user_set("NADREL_USER_DIR", (tmp / "profile").c_str());
  EXPECT_EQ(engine::user_data_dir(), tmp / "profile");
  engine::set_user_data_dir(tmp / "test" / "dir");
  EXPECT_EQ(engine::user_data_dir(), tmp / "test" / "dir");
  EXPECT_TRUE(engine::files::is_dir(tmp / "test" / "dir"));
  // An empty path drops the override, so the environment variable decides again.
  engine::set_user_data_dir({});
  EXPECT_EQ(engine::user_data_dir(), tmp / "profile");
}
