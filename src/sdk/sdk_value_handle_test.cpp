// The value store and the script entries, called from Lua as the game calls them.
#include "sdk/sdk_value_handle.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/log_capture.h"
#include "sdk/sdk_test_support.h"

namespace kingdoms {
namespace {

class SDKValueHandleTest : public testing::SdkTest {
 protected:
  // SDKStart takes the listener, so that is created first. The init report makes the listener show
  // the privacy notice, whose answer is a further report; the journal is emptied afterwards so
  // tests see only their own calls.
  SDKValueHandleTest() {
    listener = GameObject::Create("Launch")->AddComponent<testing::LoginTestListener>();
    manager = GameObject::Create("SDK")->AddComponent<SDKManager>();
    manager->SDKStart(listener);
    manager->SDKInit();
    Frames(2);  // initialised, privacy agreed
    listener->journal.clear();
  }
  bool Logged(const LogCapture& log, const std::string& text) const {
    for (const LogCapture::Line& line : log.Lines()) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  testing::LoginTestListener* listener = nullptr;
  SDKManager* manager = nullptr;
};

TEST_F(SDKValueHandleTest, ScriptsReadAndWriteEveryValue) {
  for (const char* name : {"uid", "uname", "token", "pid", "gameId", "channelkey", "deepchannel", "channelId", "appId",
                           "extra", "pfkey"}) {
    const std::string value = std::string("Native.SDKValueHandle.") + name;
    // Each text must be empty before it is written, so two script names bound to the same text
    // would fail at the second one.
    EXPECT_EQ(Eval<std::string>(value), "") << name;
    Run(value + " = '" + std::string(name) + "-set'");
    EXPECT_EQ(Eval<std::string>(value), std::string(name) + "-set");
  }
  // Reading the C++ members shows that the scripts write to this store and not to a copy on the
  // Lua side.
  EXPECT_EQ(SDKValueHandle::deepchannel, "deepchannel-set");
  EXPECT_EQ(SDKValueHandle::pfkey, "pfkey-set");
}

TEST_F(SDKValueHandleTest, EntriesActOnlyInStableBuildsAndLogTheirNameFirst) {
  struct Case {
    GameVersionType type;
    bool acts;
  };
  // The stable case has to stay last: role reports are not cleared between cases, and the other
  // two expect none.
  for (const Case& c : {Case{GameVersionType::dev, false}, Case{GameVersionType::beta, false},
                        Case{GameVersionType::stable, true}}) {
    testing::SetVersionType(c.type);
    listener->journal.clear();
    // The pid is emptied here and given a known value in the plugin, so "pid-7" in the store can
    // only come from this round's onGetOuniKey.
    SDKValueHandle::pid.clear();
    plugin.settings().pid = "pid-7";
    LogCapture log;
    Run("Native.SDKValueHandle.onLogin()");
    Run("Native.SDKValueHandle.onGetOuniKey()");
    Frames(1);
    EXPECT_TRUE(Logged(log, "onLogin"));
    EXPECT_TRUE(Logged(log, "onGetOuniKey"));
    EXPECT_EQ(listener->journal, c.acts ? std::vector<std::string>{"onLoginSuccess: 10001"}
                                        : std::vector<std::string>{});
    EXPECT_EQ(SDKValueHandle::pid, c.acts ? "pid-7" : "");

    Run("Native.SDKValueHandle.onLogout()");
    Frames(2);
    EXPECT_TRUE(Logged(log, "onLogout"));
    // In the stable case the first frame reports the logout, to which the listener responds with a
    // login that the second frame reports. With the earlier login that makes three entries.
    EXPECT_EQ(listener->journal.size(), c.acts ? 3u : 0u);  // logged out, then logged in again

    // A second capture is used because the exact line count below must not include what the
    // earlier entries logged.
    LogCapture roleLog;
    Run("Native.SDKValueHandle.onUpdateRoleInfo(2, 's1', '一区', 'r1', '周瑜', '33', '1700000000', false)");
    if (c.acts) {
      ASSERT_EQ(roleLog.Lines().size(), 1u);
      EXPECT_EQ(roleLog.Lines()[0].type, LogType::Error);
      EXPECT_EQ(roleLog.Lines()[0].text,
                "=================================>>onUpdateRoleInfo scenes=2 serverId=s1 serverName=一区 roleId=r1 "
                "roleName=周瑜 roleLeve=33 roleCTime=1700000000 isCreateRole=False");
      ASSERT_FALSE(plugin.RoleReports().empty());
      EXPECT_EQ(plugin.RoleReports().back().kind, ChannelRoleReport::Kind::Update);
    } else {
      EXPECT_TRUE(roleLog.Lines().empty());
      EXPECT_TRUE(plugin.RoleReports().empty());
    }
  }
}

TEST_F(SDKValueHandleTest, OnExitQuitsInEveryBuild) {
  for (GameVersionType type : {GameVersionType::dev, GameVersionType::beta, GameVersionType::stable}) {
    testing::SetVersionType(type);
    // The quit request is process-wide, so without this a request left by the previous build type
    // would satisfy the check.
    Application::ClearQuitRequest();
    LogCapture log;
    Run("Native.SDKValueHandle.onExit()");
    EXPECT_TRUE(Application::IsQuitRequested());
    EXPECT_TRUE(Logged(log, "onExit"));
  }
}

}  // namespace
}  // namespace kingdoms
