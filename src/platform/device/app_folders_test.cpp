/*
 * Checks which folder DefaultPersistentDataPath picks for the name "game" under different settings
 * of XDG_DATA_HOME and HOME. A table pairs the two variables with the path expected from them. For
 * each row, two ScopedEnv objects put the variables in place, the path is compared, and the
 * objects restore the earlier values as they leave scope.
 */
#include "platform/device/app_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kingdoms {
namespace {

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, since setenv or unsetenv may invalidate the
    // pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, so copying is ruled out.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Held as a pointer, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

std::string UserHome() { return ::getpwuid(::getuid())->pw_dir; }

TEST(AppFoldersTest, DefaultPersistentDataPathFollowsTheEnvironment) {
  struct Case {
    // nullopt removes the variable, while "" sets it to an empty value.
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/kingdoms/game"},
      {"/data/xdg", std::nullopt, "/data/xdg/kingdoms/game"},
      {std::nullopt, "/home/u", "/home/u/.local/share/kingdoms/game"},
      {"", "/home/u", "/home/u/.local/share/kingdoms/game"},  // empty counts as unset
      {"relative/xdg", "/home/u", "/home/u/.local/share/kingdoms/game"},  // a relative base is ignored
      // Without HOME: the user's own folder from the user database, never a shared one.
      {std::nullopt, std::nullopt, UserHome() + "/.local/share/kingdoms/game"},
      {std::nullopt, "", UserHome() + "/.local/share/kingdoms/game"},
      {std::nullopt, "relative", UserHome() + "/.local/share/kingdoms/game"},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(AppFolders::DefaultPersistentDataPath("game"), c.expected)
        << "XDG_DATA_HOME=" << c.xdgDataHome.value_or("(unset)") << " HOME=" << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace kingdoms
