/*
 * Checks how a user string, a token source and the step lists end up in ChannelSettings, and the
 * exact error text for each faulty option. The first test applies options twice to one settings
 * object to show what a later call keeps and what it replaces. The fault table and the step test
 * start from fresh settings.
 */
#include "sdk/channel_host_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

TEST(ChannelHostOptionsTest, UserAndTokenFromTheEnvironmentOrAFile) {
  ChannelSettings settings;
  // The user splits at the first colon only, so "42:曹操:魏" gives the id "42" and a name that itself
  // contains a colon.
  ASSERT_TRUE(ApplyChannelHostOptions({"42:曹操:魏", "", {}, {}}, "env-token", settings));
  EXPECT_EQ(settings.user->id, "42");
  EXPECT_EQ(settings.user->name, "曹操:魏");
  EXPECT_EQ(settings.user->token, "env-token");

  ScopedTempFolder folder;
  const std::string file = folder.Path() + "/token";
  std::ofstream(file) << "file-token\nsecond line\n";
  // The empty user leaves the earlier one in place, while the token file wins over the environment
  // value, which is still passed. Only the text before the first newline becomes the token.
  ASSERT_TRUE(ApplyChannelHostOptions({"", file, {}, {}}, "env-token", settings));
  EXPECT_EQ(settings.user->id, "42");  // kept
  EXPECT_EQ(settings.user->token, "file-token");

  ChannelSettings defaults;
  ASSERT_TRUE(ApplyChannelHostOptions({}, nullptr, defaults));
  EXPECT_EQ(defaults.user->id, "10001");
  EXPECT_EQ(defaults.user->token, "");  // a fresh token per login
}

TEST(ChannelHostOptionsTest, FaultsNameTheirOption) {
  ScopedTempFolder folder;
  // The first line is empty although a second one has text, so this file must be refused and not
  // searched further down.
  std::ofstream(folder.Path() + "/empty") << "\nsecret\n";
  struct Case {
    ChannelHostOptions options;
    std::string error;
  };
  // In the {"login", "Login"} case the first name is accepted and the second is at fault: step
  // names match by exact case, and the error quotes the name that failed.
  const Case cases[] = {
      {{"42", "", {}, {}}, "--channel-user: expected ID:NAME"},
      {{":name", "", {}, {}}, "--channel-user: expected ID:NAME"},
      {{"42:", "", {}, {}}, "--channel-user: expected ID:NAME"},
      {{"", folder.Path() + "/missing", {}, {}}, "--channel-token-file: cannot read " + folder.Path() + "/missing"},
      {{"", folder.Path() + "/empty", {}, {}}, "--channel-token-file: the first line is empty"},
      {{"", "", {"login", "Login"}, {}},
       "--channel-fail: unknown step \"Login\" (init, privacy, login, logout, switch, exit)"},
      {{"", "", {}, {"pay"}}, "--channel-refuse: unknown step \"pay\" (init, privacy, login, logout, switch, exit)"},
  };
  for (const Case& c : cases) {
    // New settings for each case, because a failed call may already have changed some of them.
    ChannelSettings settings;
    const Status status = ApplyChannelHostOptions(c.options, nullptr, settings);
    EXPECT_EQ(status.message(), c.error);
  }
}

TEST(ChannelHostOptionsTest, StepsFailOrAreRefused) {
  ChannelSettings settings;
  // Login is in neither list, so the last check shows that unnamed steps keep succeeding.
  ASSERT_TRUE(ApplyChannelHostOptions({"", "", {"init", "switch"}, {"privacy"}}, nullptr, settings));
  EXPECT_EQ(settings.Behaviour(ChannelStep::Init).outcome, StepOutcome::Fail);
  EXPECT_EQ(settings.Behaviour(ChannelStep::SwitchAccount).outcome, StepOutcome::Fail);
  EXPECT_EQ(settings.Behaviour(ChannelStep::Privacy).outcome, StepOutcome::Refuse);
  EXPECT_EQ(settings.Behaviour(ChannelStep::Login).outcome, StepOutcome::Succeed);
}

}  // namespace
}  // namespace kingdoms
