// The whole login, driven from Lua through the script surface as the game drives it, with the
// channel plugin and the app's Android code stand-ins underneath.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/logger_helper.h"
#include "platform/device/app_folders.h"
#include "platform/device/read_file.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/device/system_log.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "sdk/host_login.h"
#include "sdk/sdk_test_support.h"

namespace kingdoms {
namespace {

using testing::LoginTestListener;

class LoginFlowTest : public testing::SdkTest {
 protected:
  LoginFlowTest() {
    LuaClass<LoginTestListener>(env, "LoginTestListener").Base<ChannelListener>();
    RegisterComponentType<LoginTestListener>("LoginTestListener");
    testing::SetVersionType(GameVersionType::stable);
    plugin.settings().user = ChannelUser{"777", "诸葛亮", "tok-FIRST-5c2e"};
  }

  // Creates the listener and the manager from Lua, starts and initialises the SDK.
  LoginTestListener* Start() {
    Run(R"(
      listener = Native.GameObject.Create("Launch"):AddComponent("LoginTestListener")
      sdk = Native.GameObject.Create("SDK"):AddComponent("SDKManager")
      sdk:SDKStart(listener)
      sdk:SDKInit()
    )");
    GameObject* launch = GameObject::Find("Launch");
    return launch ? launch->GetComponent<LoginTestListener>() : nullptr;
  }
};

TEST_F(LoginFlowTest, StartInitialisePrivacyLoginValuesLogoutSwitchAndExit) {
  LoginTestListener* listener = Start();
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(Eval<int>("sdk:GetPlatformId()"), 3);
  Frames(2);
  EXPECT_EQ(listener->journal, (std::vector<std::string>{"onInitSuccess", "onPrivaceAgree"}));

  Run("sdk:OnSDKLogin('OnSDKLogin')");
  Frames(1);
  EXPECT_EQ(listener->journal.back(), "onLoginSuccess: 777");
  EXPECT_EQ(Eval<std::string>("Native.SDKValueHandle.uid"), "777");
  EXPECT_EQ(Eval<std::string>("Native.SDKValueHandle.uname"), "777");
  EXPECT_EQ(Eval<std::string>("Native.SDKValueHandle.token"), "tok-FIRST-5c2e");
  EXPECT_EQ(Eval<std::string>("sdk:userId()"), "777");

  // The game reports its role, entering the game, and reads the channel values.
  plugin.settings().pid = "pid-1";
  Run("Native.SDKValueHandle.onUpdateRoleInfo(0, 's1', '一区', 'r1', '诸葛亮', '1', '1700000000', false)");
  Run("Native.SDKValueHandle.onGetOuniKey()");
  ASSERT_EQ(plugin.RoleReports().size(), 1u);
  EXPECT_EQ(plugin.RoleReports()[0].kind, ChannelRoleReport::Kind::EnterGame);
  EXPECT_EQ(Eval<int>("sdk:showToolBar(Native.ToolBarPlace.TopLeft) == 'TopLeft' and 1 or 0"), 1);
  EXPECT_EQ(Eval<std::string>("Native.SDKValueHandle.pid"), "pid-1");

  // Logout comes back to the listener, which starts a new login at once.
  Run("Native.SDKValueHandle.onLogout()");
  Frames(2);
  EXPECT_EQ(listener->journal.at(3), "onLogoutSuccess");
  EXPECT_EQ(listener->journal.at(4), "onLoginSuccess: 777");

  // The player switches accounts in the channel's own interface.
  plugin.SwitchAccount({"888", "司马懿", "tok-SECOND-77aa"});
  Frames(1);
  EXPECT_EQ(listener->journal.back(), "onSwitchAccountSuccess: 888");
  EXPECT_EQ(Eval<std::string>("Native.SDKValueHandle.uid"), "888");
  EXPECT_EQ(Eval<std::string>("Native.SDKValueHandle.token"), "tok-SECOND-77aa");

  // Exit through the channel's own dialog.
  plugin.settings().hasExitDialog = true;
  Run("sdk:OnExitGame('OnExitGame')");
  EXPECT_FALSE(Application::IsQuitRequested());
  Frames(1);
  EXPECT_EQ(listener->journal.back(), "onExitSuccess");
  EXPECT_TRUE(Application::IsQuitRequested());
}

TEST_F(LoginFlowTest, Refusals) {
  struct Case {
    const char* name;
    ChannelStep step;
    StepOutcome outcome;
    std::vector<std::string> journal;
    bool quits;
    bool asksForLogin;  // the launch asks for a login only after a successful start
  };
  const Case cases[] = {
      {"init failure", ChannelStep::Init, StepOutcome::Fail, {"onInitFailed: init failed"}, false, false},
      {"privacy refused", ChannelStep::Privacy, StepOutcome::Refuse, {"onInitSuccess", "onPrivaceRefuse"}, true, false},
      {"login failure", ChannelStep::Login, StepOutcome::Fail,
       {"onInitSuccess", "onPrivaceAgree", "onLoginFailed: login failed"}, false, true},
      {"login cancelled", ChannelStep::Login, StepOutcome::Refuse,
       {"onInitSuccess", "onPrivaceAgree", "onLoginFailed: login cancelled"}, false, true},
  };
  for (const Case& c : cases) {
    testing::ResetSdkState();
    testing::SetVersionType(GameVersionType::stable);
    plugin.settings().steps[c.step] = {c.outcome, 2};
    LoginTestListener* listener = Start();
    ASSERT_NE(listener, nullptr);
    Frames(4);
    if (c.asksForLogin) Run("sdk:OnSDKLogin('OnSDKLogin')");
    Frames(2);
    EXPECT_EQ(listener->journal, c.journal) << c.name;
    EXPECT_EQ(Application::IsQuitRequested(), c.quits) << c.name;
    EXPECT_EQ(SDKValueHandle::token, "") << c.name;
    DestroyImmediate(listener->gameObject());
    DestroyImmediate(GameObject::Find("SDK"));
  }
}

TEST_F(LoginFlowTest, AReportThatArrivesAfterTheListenerIsGoneIsDropped) {
  LoginTestListener* listener = Start();
  ASSERT_NE(listener, nullptr);
  Frames(2);
  plugin.settings().steps[ChannelStep::Login] = {StepOutcome::Succeed, 3};
  Run("sdk:OnSDKLogin('OnSDKLogin')");
  Run("Native.GameObject.DestroyImmediate(listener.gameObject)");
  EXPECT_EQ(Eval<bool>("Native.IsNull(listener)"), true);
  Frames(4);
  EXPECT_EQ(SDKValueHandle::uid, "");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "ChannelPlugin: no listener for the report \"onLoginSuccess\"");
}

// The login token never reaches a log, a report, the test display or the outcome line, with
// every log level on: the log file, the system log, the platform log, standard output and error.
TEST_F(LoginFlowTest, TheTokenIsWrittenNowhere) {
  const std::string firstToken = "tok-FLOW-SECRET-8d1f";
  const std::string secondToken = "tok-SWITCH-SECRET-19b0";
  plugin.settings().user = ChannelUser{"10086", "孔明", firstToken};
  ScopedTempFolder data;
  const std::string previousData = AppFolders::PersistentDataPath();
  AppFolders::SetPersistentDataPath(data.Path());
  PlatformLog::SetEnabled(true);
  PlatformLog::SetEchoToStderr(true);
  SystemLog::Clear();
  SDKManager::bIsTest = true;
  std::vector<std::string> written;  // every platform log line, with its stack trace
  const int subscription = PlatformLog::Subscribe([&](const std::string& line, const std::string& trace, LogType) {
    written.push_back(line + "\n" + trace);
  });
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();

  LoggerHelper::Instance();
  std::vector<std::string> outcomes;
  GameObject::Create("Host")->AddComponent<HostLogin>([&](const std::string& line) {
    outcomes.push_back(line);
    std::printf("%s\n", line.c_str());
  });
  Frames(3);  // initialised, privacy agreed, logged in
  Run(R"(
    local sdk = Native.SDKManager.Instance
    sdk:AddResult("the token is " .. Native.SDKValueHandle.token)
    sdk:OnSDKLoginGame(Native.SDKValueHandle.token)
    Native.SDKValueHandle.onUpdateRoleInfo(1, 's1', '一区', 'r1', '孔明', '2', '1700000000', false)
    Native.SDKValueHandle.onGetOuniKey()
    Native.SDKValueHandle.onLogout()
  )");
  Frames(3);  // logged out, logged in again
  plugin.SwitchAccount({"10010", "仲达", secondToken});
  // Reports that do not parse or lack a member, with a token inside.
  plugin.Report("onLoginSuccess", "{\"userId\":\"1\",\"userToken\":\"" + firstToken + "\"");
  plugin.Report("onSwitchAccountSuccess", "{\"userToken\":\"" + secondToken + "\",\"msg\":\"x\"}");
  Frames(2);
  player.Step(1.0);  // the log file writes its batch
  DestroyImmediate(LoggerHelper::Instance()->gameObject());

  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  PlatformLog::Unsubscribe(subscription);
  PlatformLog::SetEchoToStderr(false);
  AppFolders::SetPersistentDataPath(previousData);

  // The flow did run, with the tokens.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"channel login: user 10086 (孔明)", "channel logout",
                                                "channel login: user 10086 (孔明)",
                                                "channel account switched: user 10010 (仲达)"}));
  EXPECT_EQ(SDKValueHandle::token, secondToken);

  std::string logFile;
  for (const auto& entry : std::filesystem::directory_iterator(data.Path())) {
    logFile += ReadWholeFile(entry.path().string()).value_or("");
  }
  EXPECT_NE(logFile.find("onUpdateRoleInfo"), std::string::npos);
  EXPECT_NE(logFile.find("channel login, Name: 10086"), std::string::npos);
  EXPECT_NE(out.find("channel login: user 10086"), std::string::npos);
  EXPECT_NE(err.find("ignored: it lacks \"userId\""), std::string::npos);
  std::string everything = logFile + out + err;
  for (const std::string& line : written) everything += line + "\n";
  for (const std::string& line : SystemLog::RecentLines()) everything += line + "\n";
  everything += SDKManager::Instance()->m_showText() + "\n";
  for (const GuiLabel& label : player.gui().labels()) everything += label.text + "\n";
  for (const std::string& line : outcomes) everything += line + "\n";
  ASSERT_GT(written.size(), 10u);
  for (const std::string& token : {firstToken, secondToken}) {
    EXPECT_EQ(everything.find(token), std::string::npos) << token << " appears in:\n" << everything;
  }
}

}  // namespace
}  // namespace kingdoms
