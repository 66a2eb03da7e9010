/*
 * Runs short Lua chunks against the registered bindings and checks both directions: values set in
 * C++ are read by scripts, and values written by scripts are read back in C++. The records and
 * addresses are statics shared between tests, so the fixture resets GameConfig before and after
 * each one. No launch is started; the store and the dialog are reached without one.
 */
#include "launch/launch_bindings.h"

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "config/url_setting.h"
#include "launch/game_launch.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms::testing {
namespace {

class LaunchBindingsTest : public LuaTest {
 protected:
  LaunchBindingsTest() {
    RegisterLaunchBindings(env);
    GameConfig::Reset();
  }
  ~LaunchBindingsTest() override {
    GameConfig::Reset();
    URLSetting::SERVER_RESOURCE_URL.clear();
  }
};

TEST_F(LaunchBindingsTest, ScriptsReadTheVersionRecordsAndAddresses) {
  EXPECT_EQ(Eval<bool>("Native.GameConfig.localGameVersion == nil"), true);
  // With no local record GameConfig answers from its defaults, and "nb" is the default channel.
  EXPECT_EQ(Eval<std::string>("Native.GameConfig.channelId"), "nb");
  GameConfig::localGameVersion =
      GameVersion("1.0.0.1", "1.0.0.3", GameVersionType::stable, NetworkType::global, 12, "qd", "7", "10.0.0.2:9000", "");
  GameConfig::remoteGameVersion =
      GameVersion("1.2.0.0", "1.0.0.4", GameVersionType::dev, NetworkType::local, 0, "nb", "1", "", "");
  URLSetting::SERVER_RESOURCE_URL = "http://cdn/res/";
  EXPECT_EQ(Eval<std::string>("Native.GameConfig.localGameVersion.resourceVersion"), "1.0.0.3");
  EXPECT_EQ(Eval<bool>("Native.GameConfig.localGameVersion.versionType == Native.GameVersionType.stable"), true);
  EXPECT_EQ(Eval<std::string>("Native.GameConfig.loginAddress"), "10.0.0.2:9000");
  EXPECT_EQ(Eval<std::string>("Native.URLSetting.APK_DOWNLOAD_URL"), "http://cdn/res/qdra_1_2_0_0.apk");
  Run("Native.URLSetting.LOGIN_URL = 'http://login/'");
  EXPECT_EQ(URLSetting::LOGIN_URL, "http://login/");
  Run("Native.GameConfig.SetExtendsPackageInstall(3)");
  EXPECT_EQ(Eval<bool>("Native.GameConfig.IsExtendPackageInstall(3)"), true);
  EXPECT_EQ(Eval<bool>("Native.GameVersion.IsLess('1.0.0.9', '1.0.0.10')"), true);
  EXPECT_NE(RunError("Native.GameVersion.IsLess('1.0.0.x', '1.0.0.1')").find("not a decimal number"),
            std::string::npos);
}

TEST_F(LaunchBindingsTest, ScriptsReachTheLaunchStoreAndTheNoticeDialog) {
  Run("Native.GameLaunch.Openid = 'open-1'; Native.GameLaunch.Port = 9100");
  EXPECT_EQ(GameLaunch::Openid, "open-1");
  EXPECT_EQ(GameLaunch::Port, 9100);
  EXPECT_EQ(Eval<std::string>("Native.GameLaunch.MD5Create('')"), "d41d8cd98f00b204e9800998ecf8427e");
  // Without a dialog object a tip only logs; the dialog is neither up nor answered.
  Run("Native.UINoticeTip.Instance:ShowOneButtonTip('提示', '退出游戏?', '确定', nil)");
  EXPECT_EQ(Eval<bool>("Native.UINoticeTip.Instance.IsShowing"), false);
  EXPECT_EQ(Eval<bool>("Native.UINoticeTip.Instance.isDone"), false);
}

}  // namespace
}  // namespace kingdoms::testing
