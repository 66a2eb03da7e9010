/*
 * Drives ChannelSDKForAndroid against the test plugin, a listener that journals its reports and a
 * fake exit notice. The fixture brings the SDK through initialisation and login before each test.
 * The tests then look at the role reports, the tool bar, the quit request and the journal.
 */
#include "sdk/channel_sdk_for_android.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/log_capture.h"
#include "sdk/sdk_test_support.h"

namespace kingdoms {
namespace {

class ChannelSDKForAndroidTest : public testing::SdkTest {
 protected:
  ChannelSDKForAndroidTest() {
    listener = GameObject::Create("Launch")->AddComponent<testing::LoginTestListener>();
    // The lookup reads the notice member at call time, so a test that resets it makes the SDK find
    // no dialog.
    sdk = std::make_unique<ChannelSDKForAndroid>(plugin, listener, [this] { return notice.get(); });
    sdk->SetPlatformId("3");
    sdk->Init();
    sdk->Login();
    // The reports of the two steps are delivered on a frame, so this one lets them arrive before
    // the test body begins.
    Frames(1);
  }
  testing::LoginTestListener* listener = nullptr;
  // Declared before sdk and therefore destroyed after it, as the SDK's lookup refers to this
  // member.
  std::unique_ptr<testing::FakeExitNotice> notice = std::make_unique<testing::FakeExitNotice>();
  std::unique_ptr<ChannelSDKForAndroid> sdk;
};

TEST_F(ChannelSDKForAndroidTest, UpdateRoleChoosesCreationUpdateOrEntryWithTheToolBar) {
  using Kind = ChannelRoleReport::Kind;
  struct Case {
    int scenes;
    bool isCreateRole;
    Kind kind;
    bool toolBar;
  };
  // The first row shows that creation wins over entry at scene 0, and the -1 row that an update
  // needs only a non-zero scene.
  const Case cases[] = {
      {0, true, Kind::Create, false},  {2, true, Kind::Create, false},     {2, false, Kind::Update, false},
      {-1, false, Kind::Update, false}, {0, false, Kind::EnterGame, true},
  };
  for (const Case& c : cases) {
    // Hidden before each case, so a tool bar seen afterwards can only come from this call.
    plugin.HideToolBar();
    // Reports pile up in the plugin across cases; the growth by one shows that a call sends a
    // single report.
    const size_t before = plugin.RoleReports().size();
    sdk->UpdateRole(c.scenes, "s1", "一区", "r1", "孙权", "12", "1700000000", c.isCreateRole);
    ASSERT_EQ(plugin.RoleReports().size(), before + 1) << c.scenes;
    EXPECT_EQ(plugin.RoleReports().back().kind, c.kind) << c.scenes << c.isCreateRole;
    EXPECT_EQ(plugin.ToolBar(), c.toolBar ? std::optional(ToolBarPlace::TopLeft) : std::nullopt);
  }
  // The order is that of the record's fields: the six given values first, then the eleven fixed
  // ones.
  ChannelRoleRecord expected{"孙权", "r1", "12", "一区", "s1", "1700000000", "0", "1100", "公会名字", "1",
                             "男", "0", "0", "10000", "法师", "帮众", "无"};
  EXPECT_EQ(plugin.RoleReports().back().record, expected);
}

TEST_F(ChannelSDKForAndroidTest, ExitWithTheChannelsOwnDialogShowsNoNotice) {
  // Changed after login and still effective, because ExitGame asks the plugin each time.
  plugin.settings().hasExitDialog = true;
  sdk->ExitGame();
  EXPECT_TRUE(notice->shown.empty());
  // The exit outcome also comes as a report, so it needs a frame before the journal shows it.
  Frames(1);
  EXPECT_EQ(listener->journal.back(), "onExitSuccess");
  EXPECT_TRUE(Application::IsQuitRequested());
}

TEST_F(ChannelSDKForAndroidTest, ExitWithoutAChannelDialogAsksThroughTheNotice) {
  sdk->ExitGame();
  ASSERT_EQ(notice->shown.size(), 1u);
  EXPECT_EQ(notice->shown[0].title, "提示");
  EXPECT_EQ(notice->shown[0].content, "退出游戏?");
  EXPECT_EQ(notice->shown[0].button, "确定");
  // Showing the question does not quit; only the button press below does.
  EXPECT_FALSE(Application::IsQuitRequested());
  notice->press();
  EXPECT_TRUE(Application::IsQuitRequested());

  // Before the launch has a notice dialog the question cannot be asked.
  notice.reset();
  // The press above left a quit request behind, which would make the last check fail.
  Application::ClearQuitRequest();
  LogCapture log;
  sdk->ExitGame();
  EXPECT_EQ(log.Count(LogType::Error), 1u);
  EXPECT_FALSE(Application::IsQuitRequested());
}

TEST_F(ChannelSDKForAndroidTest, QueriesAndTheToolBarAreThePlugins) {
  // The settings are changed after initialisation, so these answers show that the queries read the
  // plugin afresh.
  plugin.settings().channelName = "store";
  plugin.settings().channelType = 4;
  plugin.settings().deviceId = "dev-1";
  EXPECT_EQ(sdk->userId(), "10001");
  EXPECT_EQ(sdk->channelName(), "store");
  EXPECT_EQ(sdk->channelType(), 4);
  EXPECT_EQ(sdk->getDeviceId(), "dev-1");
  EXPECT_EQ(sdk->channelVersion(), "1.0.0");
  EXPECT_EQ(sdk->SDKVersion(), "1.0.0");
  // The returned text is the name of the place.
  EXPECT_EQ(sdk->showToolBar(ToolBarPlace::MiddleRight), "MiddleRight");
  // Slots it does not override keep their base answers.
  EXPECT_FALSE(sdk->isChannelHasExitDialog());
  EXPECT_EQ(sdk->getConfigValue("x"), "");
}

}  // namespace
}  // namespace kingdoms
