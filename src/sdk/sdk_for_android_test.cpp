/*
 * Checks how platform id text is accepted and how SDKForAndroid behaves with a zero id, with a set
 * id, without an activity and when calls fail. The tests drive the SDK against the fixture's
 * plugin and read the effects from its records, the listener's journal, the static SDKValueHandle
 * texts and the captured log. Those static texts outlive each SDK object, so the tests that check
 * for a kept or replaced value write a known one first.
 */
#include "sdk/sdk_for_android.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/log_capture.h"
#include "sdk/sdk_test_support.h"

namespace kingdoms {
namespace {

using SDKForAndroidTest = testing::SdkTest;

TEST_F(SDKForAndroidTest, SetPlatformIdTakesOnlyDecimalDigits) {
  struct Case {
    std::string text;
    int expected;
    bool logged;
  };
  // The start value 5 is no case's parsed result, so an expected 5 means the id was left alone.
  // "007" parses to 7. "99999999999" passes the digit test but overflows an int, so it is neither
  // stored nor logged. "0" is stored and logged, yet still counts as not initialised.
  const Case cases[] = {
      {"", 5, false},   {"3a", 5, false},  {"007", 7, true},         {"3", 3, true},
      {"-3", 5, false}, {" 3", 5, false},  {"99999999999", 5, false}, {"0", 0, true},
  };
  for (const Case& c : cases) {
    SDKBase sdk;
    sdk.platformId = 5;
    LogCapture log;
    sdk.SetPlatformId(c.text);
    EXPECT_EQ(sdk.GetPlatformId(), c.expected) << c.text;
    EXPECT_EQ(sdk.CheckIsInitSDK(), c.expected != 0) << c.text;
    ASSERT_EQ(log.Lines().size(), c.logged ? 1u : 0u) << c.text;
    if (c.logged) {
      EXPECT_NE(log.Lines()[0].text.find("SetPlatformId:" + c.text), std::string::npos);
    }
  }
  EXPECT_TRUE(SDKBase::IsNumber(""));
  EXPECT_FALSE(SDKBase::IsNumber("١"));  // only ASCII digits
}

TEST_F(SDKForAndroidTest, GatedCallsDoNothingAndLogNothingWhilePlatformIdIsZero) {
  auto* listener = GameObject::Create("Launch")->AddComponent<testing::LoginTestListener>();
  plugin.SetListener(listener);
  SDKForAndroid sdk;
  LogCapture log;
  sdk.Init();  // not gated: the plugin initialises
  sdk.Login();
  sdk.Logout();
  sdk.LoginGame("1", "2");
  sdk.ExitGame();
  sdk.UpdateRole(1, "s", "n", "r", "x", "1", "0", false);
  SDKValueHandle::pid = "kept";
  sdk.Getpid();
  // Lets frames pass before the journal is read, so that a listener call arriving late would show
  // up too.
  Frames(2);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(listener->journal, (std::vector<std::string>{"onInitSuccess"}));
  EXPECT_FALSE(plugin.GameLogin().has_value());
  EXPECT_TRUE(plugin.RoleReports().empty());
  EXPECT_EQ(SDKValueHandle::pid, "kept");
}

TEST_F(SDKForAndroidTest, WithAPlatformIdCallsGoToTheActivity) {
  auto* listener = GameObject::Create("Launch")->AddComponent<testing::LoginTestListener>();
  plugin.SetListener(listener);
  plugin.settings().pid = "p1";
  plugin.settings().gameId = "g1";
  plugin.settings().channelKey = "k1";
  plugin.settings().deepChannel = "d1";
  SDKForAndroid sdk;
  sdk.SetPlatformId("3");
  sdk.Init();
  // Starts after SetPlatformId, which logs a line of its own; otherwise the login text would not
  // be the first line.
  LogCapture log;
  sdk.Login();
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines()[0].text.find("platformId:default------"), std::string::npos);
  Frames(1);
  sdk.LoginGame("10001", "s7");
  sdk.UpdateRole(4, "s7", "七区", "r9", "赵云", "60", "1700000001", true);
  sdk.Getpid();
  sdk.Getgameid();
  sdk.GetChannelKey();
  sdk.GetDeepChannel();
  sdk.Logout();
  Frames(1);
  // Entry 0 is left to the earlier Init, so login and logout are expected at 1 and 2. at() throws
  // when an entry is missing, where [] would read out of bounds.
  EXPECT_EQ(listener->journal.at(1), "onLoginSuccess: 10001");
  EXPECT_EQ(listener->journal.at(2), "onLogoutSuccess");
  EXPECT_EQ(plugin.GameLogin(), (std::pair<std::string, std::string>{"10001", "s7"}));
  ASSERT_EQ(plugin.RoleReports().size(), 1u);
  EXPECT_EQ(plugin.RoleReports()[0].scene, 4);
  EXPECT_EQ(plugin.RoleReports()[0].record.roleName, "赵云");
  EXPECT_EQ(SDKValueHandle::pid, "p1");
  EXPECT_EQ(SDKValueHandle::gameId, "g1");
  EXPECT_EQ(SDKValueHandle::channelkey, "k1");
  EXPECT_EQ(SDKValueHandle::deepchannel, "d1");
}

TEST_F(SDKForAndroidTest, WithoutAnActivityTextQueriesGiveEmptyTexts) {
  AndroidActivity::SetAvailable(false);
  SDKForAndroid sdk;
  AndroidActivity::SetAvailable(true);  // looked up once, at construction
  sdk.SetPlatformId("3");
  // The id is 3, so the query passes the platform check and its empty answer replaces this text,
  // unlike "kept" in the zero-id test.
  SDKValueHandle::pid = "stale";
  LogCapture log;
  sdk.Getpid();
  sdk.Login();
  EXPECT_EQ(SDKValueHandle::pid, "");
  EXPECT_EQ(sdk.CallReturn("SDKGetgameid"), "");
  // A missing activity is skipped silently; only a call that was tried can warn.
  EXPECT_EQ(log.Count(LogType::Warning), 0u);
}

TEST_F(SDKForAndroidTest, AFailingCallIsAWarningWithItsMessage) {
  // No platform id is set: Call and CallReturn do not check it, only the operations built on them
  // do.
  SDKForAndroid sdk;
  LogCapture log;
  sdk.Call("NoSuchMethod");
  EXPECT_EQ(sdk.CallReturn("GetCopiedFileCount"), "");  // answers an int, not a text
  EXPECT_EQ(sdk.CallReturn("SDKLoginGame"), "");         // needs two arguments
  ASSERT_EQ(log.Count(LogType::Warning), 3u);
  // The first and third messages come from TryCall's own error; the second is CallReturn's, for a
  // call that succeeded with a value that is not text.
  EXPECT_EQ(log.Lines()[0].text, "unknown method \"NoSuchMethod\"");
  EXPECT_EQ(log.Lines()[1].text, "\"GetCopiedFileCount\" gave no text");
  EXPECT_EQ(log.Lines()[2].text, "wrong arguments for \"SDKLoginGame\"");
}

}  // namespace
}  // namespace kingdoms
