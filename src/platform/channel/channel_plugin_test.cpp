/*
 * Drives the process-wide plugin frame by frame and checks which reports reach a recording
 * listener, when they arrive and what they say. A test adjusts the settings or step outcomes,
 * makes its calls, steps the player so that pending reports are delivered, then compares the
 * listener's journal or the plugin's queries. Since the plugin outlives each test, the fixture
 * resets it both before and after.
 */
#include "platform/channel/channel_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/channel/channel_test_listener.h"
#include "platform/core/core_test_support.h"
#include "platform/device/application.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

using testing::RecordingChannelListener;

class ChannelPluginTest : public testing::PlayerTest {
 protected:
  ChannelPluginTest() {
    // Settings, login state or pending reports from an earlier test go first, and only then is
    // this test's listener registered.
    plugin.Reset();
    listener = GameObject::Create("Launch")->AddComponent<RecordingChannelListener>();
    plugin.SetListener(listener);
  }
  ~ChannelPluginTest() override {
    plugin.Reset();
    // The quit request that EndGame raises is held by Application, so it is cleared separately for
    // later tests.
    Application::ClearQuitRequest();
  }

  // The listener's calls after `frames` more frames.
  std::vector<std::string> CallsAfter(int frames) {
    // The returned journal is cumulative: calls from earlier frames stay in it, so expected lists
    // grow or a test looks at back().
    player.StepFrames(frames, 0.016);
    return listener->calls;
  }

  ChannelPlugin& plugin = ChannelPlugin::Current();
  // Belongs to its game object; it must not be used once a test has destroyed that object.
  RecordingChannelListener* listener = nullptr;
};

TEST_F(ChannelPluginTest, ReportsArriveInALaterFrameAndNotBefore) {
  // Init keeps the default delay of 1 and Privacy gets 3, so the first frame brings onInitSuccess,
  // the second nothing new and the third onPrivaceAgree.
  plugin.settings().steps[ChannelStep::Privacy] = {StepOutcome::Succeed, 3};
  plugin.Init();
  plugin.ShowPrivacy();
  EXPECT_TRUE(listener->calls.empty());
  EXPECT_EQ(CallsAfter(1), (std::vector<std::string>{"onInitSuccess"}));
  EXPECT_EQ(CallsAfter(1), (std::vector<std::string>{"onInitSuccess"}));
  EXPECT_EQ(CallsAfter(1), (std::vector<std::string>{"onInitSuccess", "onPrivaceAgree"}));
}

TEST_F(ChannelPluginTest, EachStepReportsItsOutcome) {
  // One row sets one step to one outcome; an empty expected text means that no report may arrive.
  struct Case {
    ChannelStep step;
    StepOutcome outcome;
    std::string expected;
  };
  const Case cases[] = {
      {ChannelStep::Init, StepOutcome::Succeed, "onInitSuccess"},
      {ChannelStep::Init, StepOutcome::Fail, "onInitFailed(init failed)"},
      {ChannelStep::Privacy, StepOutcome::Succeed, "onPrivaceAgree"},
      {ChannelStep::Privacy, StepOutcome::Refuse, "onPrivaceRefuse"},
      {ChannelStep::Privacy, StepOutcome::Fail, "onFailed(privacy notice failed)"},
      {ChannelStep::Login, StepOutcome::Succeed, "onLoginSuccess(10001,player,token of 32,login success)"},
      {ChannelStep::Login, StepOutcome::Fail, "onLoginFailed(login failed)"},
      {ChannelStep::Login, StepOutcome::Refuse, "onLoginFailed(login cancelled)"},
      {ChannelStep::Logout, StepOutcome::Succeed, "onLogoutSuccess"},
      {ChannelStep::Logout, StepOutcome::Fail, "onFailed(logout failed)"},
      {ChannelStep::Exit, StepOutcome::Succeed, "onExitSuccess"},
      {ChannelStep::Exit, StepOutcome::Fail, "onFailed(exit failed)"},
      {ChannelStep::Exit, StepOutcome::Refuse, ""},
  };
  for (const Case& c : cases) {
    // Clears the previous row's outcome and login, so that only the step under test differs from
    // the defaults.
    plugin.Reset();
    plugin.SetListener(listener);
    plugin.settings().steps[c.step] = {c.outcome, 1};
    // Every step but Init runs after a successful login.
    if (c.step != ChannelStep::Init) {
      plugin.Init();
      // The Login row stops after Init, because the login itself is what the row examines. One
      // frame then delivers the setup reports, which are cleared from the journal below.
      if (c.step != ChannelStep::Login) plugin.Login();
      player.Step(0.016);
    }
    listener->calls.clear();
    switch (c.step) {
      case ChannelStep::Init: plugin.Init(); break;
      case ChannelStep::Privacy: plugin.ShowPrivacy(); break;
      case ChannelStep::Login: plugin.Login(); break;
      case ChannelStep::Logout: plugin.Logout(); break;
      // No row uses this step; switching accounts is tested with the login tokens below.
      case ChannelStep::SwitchAccount: break;
      case ChannelStep::Exit: plugin.Exit(); break;
    }
    // The report is due after one frame; the second frame would reveal a duplicate or an
    // unexpected late report.
    const std::vector<std::string> calls = CallsAfter(2);
    EXPECT_EQ(calls, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.expected;
  }
}

TEST_F(ChannelPluginTest, LoginNeedsInitAndAUser) {
  plugin.Login();
  EXPECT_EQ(CallsAfter(1), (std::vector<std::string>{"onLoginFailed(the channel is not initialised)"}));
  plugin.settings().user.reset();
  plugin.Init();
  plugin.Login();
  // Only the last entry is compared, since the journal already holds the earlier login failure and
  // onInitSuccess.
  EXPECT_EQ(CallsAfter(1).back(), "onLoginFailed(no channel user is configured)");
  EXPECT_FALSE(plugin.IsLoggedIn());
  EXPECT_EQ(plugin.UserId(), "");
}

TEST_F(ChannelPluginTest, LoginCarriesTheConfiguredUserAndSwitchingChangesIt) {
  plugin.settings().user = ChannelUser{"777", "曹操", "secret-token-1"};
  plugin.Init();
  plugin.Login();
  player.Step(0.016);
  EXPECT_EQ(listener->lastToken, "secret-token-1");
  EXPECT_EQ(plugin.UserId(), "777");
  // The new user has no token, so the plugin makes one of 32 characters, which the journal shows
  // only as its length.
  plugin.SwitchAccount({"888", "刘备", ""});
  EXPECT_EQ(CallsAfter(1).back(), "onSwitchAccountSuccess(888,刘备,token of 32,switch account success)");
  EXPECT_EQ(plugin.UserId(), "888");
  EXPECT_NE(listener->lastToken, "secret-token-1");

  // A fresh token for each login when the user has none.
  plugin.settings().user = ChannelUser{"1", "a", ""};
  plugin.Login();
  player.Step(0.016);
  // A copy is needed because the next login overwrites lastToken. The journal could not tell the
  // two tokens apart, as both would read "token of 32".
  const std::string first = listener->lastToken;
  plugin.Login();
  player.Step(0.016);
  EXPECT_NE(listener->lastToken, first);
}

TEST_F(ChannelPluginTest, ToolBarRoleReportsAndEndingTheGame) {
  EXPECT_EQ(plugin.ShowToolBar(ToolBarPlace::TopLeft), "");  // nobody logged in
  plugin.Init();
  plugin.Login();
  // No frame has passed since Login, so this also shows that the login counts from the call and
  // not from its report.
  EXPECT_EQ(plugin.ShowToolBar(ToolBarPlace::BottomRight), "BottomRight");
  EXPECT_EQ(plugin.ToolBar(), ToolBarPlace::BottomRight);
  plugin.HideToolBar();
  EXPECT_FALSE(plugin.ToolBar().has_value());

  ChannelRoleRecord record;
  record.roleName = "关羽";
  plugin.CreateRole(record);
  plugin.UpdateRole(record);
  plugin.EnterGame(record);
  // Stops the test here on a wrong count, as the indexing below would otherwise run past the end.
  ASSERT_EQ(plugin.RoleReports().size(), 3u);
  EXPECT_EQ(plugin.RoleReports()[0].kind, ChannelRoleReport::Kind::Create);
  EXPECT_EQ(plugin.RoleReports()[2].kind, ChannelRoleReport::Kind::EnterGame);
  EXPECT_EQ(plugin.RoleReports()[1].record.roleName, "关羽");

  EXPECT_FALSE(Application::IsQuitRequested());
  plugin.EndGame();
  EXPECT_TRUE(Application::IsQuitRequested());
}

TEST_F(ChannelPluginTest, ReportsThatFindNoListenerOrComeFromBeforeAResetAreDropped) {
  plugin.Init();
  // The report is already on its way when its listener goes, which proves that the lookup happens
  // at delivery.
  DestroyImmediate(listener->gameObject());
  LogCapture log;
  player.StepFrames(2, 0.016);
  ASSERT_EQ(log.Count(LogType::Warning), 1u);
  EXPECT_EQ(log.Lines()[0].text, "ChannelPlugin: no listener for the report \"onInitSuccess\"");

  auto* second = GameObject::Create("Second")->AddComponent<RecordingChannelListener>();
  plugin.SetListener(second);
  plugin.Init();
  plugin.Reset();
  // Registering the listener again leaves the older generation as the only reason for the report
  // to be dropped.
  plugin.SetListener(second);
  player.StepFrames(2, 0.016);
  EXPECT_TRUE(second->calls.empty());
}

TEST_F(ChannelPluginTest, MalformedReportsAreLoggedWithoutTheirTextAndIgnored) {
  const std::string secret = "tok-SECRET-42";
  struct Case {
    std::string method;
    std::string json;
    std::string warning;
  };
  const Case cases[] = {
      {"onLoginSuccess", "{\"userId\":\"1\",\"userToken\":\"" + secret, "its text is not a JSON object"},
      {"onLoginSuccess", "[\"" + secret + "\"]", "its text is not a JSON object"},
      {"onLoginSuccess", "{\"userId\":\"1\",\"userToken\":\"" + secret + "\",\"msg\":\"\"}", "it lacks \"userName\""},
      {"onLoginSuccess", "{\"userToken\":\"" + secret + "\",\"userName\":\"n\",\"msg\":\"\"}", "it lacks \"userId\""},
      {"onSwitchAccountSuccess", "{\"userId\":1,\"userToken\":\"" + secret + "\",\"userName\":\"n\",\"msg\":\"\"}",
       "\"userId\" is not a text"},
      {"onInitFailed", "{}", "it lacks \"msg\""},
      {"onNoSuchSlot", "{\"msg\":\"" + secret + "\"}", "no listener slot has that name"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Goes straight to delivery, so neither Init nor a login is needed first.
    plugin.Report(c.method, c.json);
    player.Step(0.016);
    ASSERT_EQ(log.Lines().size(), 1u) << c.json;
    EXPECT_EQ(log.Lines()[0].type, LogType::Warning);
    EXPECT_EQ(log.Lines()[0].text, "Channel report \"" + c.method + "\" ignored: " + c.warning);
    // The warning names the slot and the fault but must not quote the report, which could carry a
    // login token.
    EXPECT_EQ(log.Lines()[0].text.find(secret), std::string::npos);
  }
  EXPECT_TRUE(listener->calls.empty());

  // Every prefix of a valid report is refused cleanly.
  const std::string valid = "{\"userId\":\"1\",\"userToken\":\"t\",\"userName\":\"n\",\"msg\":\"m\"}";
  // Lengths 0 to size - 1 all lack the closing brace, so each prefix costs one warning, and only
  // the full text posted last reaches the listener.
  for (size_t length = 0; length < valid.size(); ++length) plugin.Report("onLoginSuccess", valid.substr(0, length));
  plugin.Report("onLoginSuccess", valid);
  LogCapture log;
  player.Step(0.016);
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"onLoginSuccess(1,n,token of 1,m)"}));
  EXPECT_EQ(log.Count(LogType::Warning), valid.size());
}

TEST_F(ChannelPluginTest, QueriesAnswerTheSettings) {
  plugin.settings().channelName = "store";
  plugin.settings().channelType = 7;
  plugin.settings().deviceId = "device-1";
  EXPECT_EQ(plugin.ChannelName(), "store");
  EXPECT_EQ(plugin.ChannelType(), 7);
  EXPECT_EQ(plugin.DeviceId(), "device-1");
  EXPECT_EQ(plugin.ChannelVersion(), "1.0.0");
  EXPECT_EQ(plugin.SdkVersion(), "1.0.0");
  plugin.settings().deviceId.clear();
  // The fallback id differs between machines, so the test checks only that no line break from the
  // id file is left in it.
  EXPECT_EQ(plugin.DeviceId().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kingdoms
