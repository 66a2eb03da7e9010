/*
 * Checks the SDK manager from both ends: what its calls pass down to the SDK, and what it records
 * and draws while the test display is on. Tests of plain forwarding build a manager directly and
 * hand it a RecordingSdk, so the channel plugin stays out of them. The display tests use the
 * fixture's scene manager with its real SDK and step frames to let the channel's reports arrive.
 * The test switch is process-wide; the base fixture turns it off around each test.
 */
#include "sdk/sdk_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/input.h"
#include "platform/device/log_capture.h"
#include "platform/device/screen.h"
#include "sdk/channel_sdk_for_android.h"
#include "sdk/sdk_test_support.h"

namespace kingdoms {
namespace {

// Records every SDK call it gets.
class RecordingSdk : public SDKBase {
 public:
  std::vector<std::string> calls;
  // The uid goes into the entry at the moment of the call, so a uid stored only after Login would
  // show up here as the old value.
  void Login() override { calls.push_back("Login uid=" + uid); }
  void Logout() override { calls.push_back("Logout"); }
  void ExitGame() override { calls.push_back("ExitGame"); }
  void Getpid() override { calls.push_back("Getpid"); }
  void Getgameid() override { calls.push_back("Getgameid"); }
  void GetChannelKey() override { calls.push_back("GetChannelKey"); }
  void GetDeepChannel() override { calls.push_back("GetDeepChannel"); }
};

// Presses a button by name: the one whose label equals pressed answers true on each draw. drawn
// and positions grow together, so the same index in both describes one control.
class FakeSurface : public TestDisplaySurface {
 public:
  bool Button(Rect position, std::string_view label) override {
    drawn.push_back("button " + std::string(label));
    positions.push_back(position);
    return label == pressed;
  }
  void TextArea(Rect position, const std::string& text) override {
    drawn.push_back("text " + text);
    positions.push_back(position);
  }
  std::string pressed;
  std::vector<std::string> drawn;
  std::vector<Rect> positions;
};

class SDKManagerTest : public testing::SdkTest {
 protected:
  // The base fixture has already cleared the current instance, so the manager made here stays
  // current. It starts without a listener; a test that needs reports sets one on the plugin.
  SDKManagerTest() {
    manager = GameObject::Create("SDK")->AddComponent<SDKManager>();
    manager->SDKStart(nullptr);
  }
  SDKManager* manager = nullptr;
};

TEST_F(SDKManagerTest, CreatedInASceneItBecomesTheInstanceAndStartsWithPlatformThree) {
  EXPECT_EQ(SDKManager::Instance(), manager);
  ASSERT_NE(manager->sdk(), nullptr);
  EXPECT_EQ(manager->GetPlatformId(), 3);
  EXPECT_NE(dynamic_cast<ChannelSDKForAndroid*>(manager->sdk()), nullptr);
  EXPECT_EQ(manager->m_showText(), " ");

  LogCapture log;
  // The fixture's manager is still alive, so this shows that the newest one takes over. The
  // capture begins after the fixture's own start and holds just the second manager's lines.
  GameObject::Create("Other")->AddComponent<SDKManager>()->SDKStart(nullptr);
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_NE(log.Lines()[0].text.find("SDKAwake"), std::string::npos);
  EXPECT_NE(log.Lines()[1].text.find("SDKStart"), std::string::npos);
  EXPECT_NE(log.Lines()[2].text.find("SetPlatformId:3"), std::string::npos);

  // The current manager is now the one on "Other"; destroying it leaves none, and the older
  // manager does not step back in.
  DestroyImmediate(SDKManager::Instance()->gameObject());
  EXPECT_EQ(SDKManager::Instance(), nullptr);
}

TEST_F(SDKManagerTest, OnSDKLoginTakesTheSecondPartAsTheUserIdThenLogsIn) {
  struct Case {
    std::string result;
    std::string uidAtLogin;
  };
  // Without a "|" the uid already in the SDK is kept, as with "OnSDKLogin", while "x|" has an
  // empty second part that replaces "before" with "". Parts after the second are ignored, so
  // "a|b|c" gives "b".
  const Case cases[] = {
      {"x|12345", "12345"}, {"OnSDKLogin", "before"}, {"a|b|c", "b"}, {"x|", ""}, {"|9", "9"}, {"", "before"},
  };
  for (const Case& c : cases) {
    SDKManager direct;
    auto sdk = std::make_unique<RecordingSdk>();
    RecordingSdk* recording = sdk.get();
    recording->uid = "before";
    direct.UseSdk(std::move(sdk));
    direct.OnSDKLogin(c.result);
    EXPECT_EQ(recording->calls, (std::vector<std::string>{"Login uid=" + c.uidAtLogin})) << c.result;
  }
}

TEST_F(SDKManagerTest, OperationsReachTheSdkInTheirOrder) {
  SDKManager direct;
  auto sdk = std::make_unique<RecordingSdk>();
  RecordingSdk* recording = sdk.get();
  direct.UseSdk(std::move(sdk));
  // This one call accounts for the first four recorded entries; the next two calls add one each,
  // and OnSDKInit adds none because it only changes platformId.
  direct.GetOuniKey();
  direct.OnSDKLogout("OnSDKLogout");
  direct.OnExitGame("OnExitGame");
  direct.OnSDKInit("12");
  EXPECT_EQ(recording->calls,
            (std::vector<std::string>{"Getpid", "Getgameid", "GetChannelKey", "GetDeepChannel", "Logout", "ExitGame"}));
  EXPECT_EQ(recording->platformId, 12);
  direct.OnSDKInit("not a number");
  EXPECT_EQ(recording->platformId, 12);
}

TEST_F(SDKManagerTest, WithoutAnSdkOperationsDoNothingAndQueriesAreNeutral) {
  SDKManager empty;
  LogCapture log;
  empty.showPrivace();
  empty.SDKInit();
  empty.SDKLogin();
  empty.SDKLogout();
  empty.SDKLoginGame("1", "2");
  empty.SDKUpdateRole(0, "s", "n", "r", "name", "1", "0", false);
  empty.GetOuniKey();
  empty.OnSDKInit("5");
  empty.OnSDKLogin("x|1");
  empty.OnSDKLogout("x");
  empty.OnExitGame("x");
  EXPECT_EQ(empty.GetPlatformId(), 0);
  EXPECT_EQ(empty.GetUID(), "");
  EXPECT_EQ(empty.userId(), "");
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(SDKValueHandle::pid.empty());
}

TEST_F(SDKManagerTest, TestDisplayRecordsOnlyWhileSwitchedOn) {
  manager->SDKInit();
  manager->OnSDKLogin("OnSDKLogin");
  manager->GetPlatformId();
  EXPECT_EQ(manager->m_showText(), " ");

  SDKManager::bIsTest = true;
  // The steps share one manager and must run in order, since the last two expect the text left by
  // GetUID.
  const std::vector<std::pair<std::function<void()>, std::string>> steps = {
      {[&] { manager->SDKInit(); }, "SDKInit"},
      {[&] { manager->showPrivace(); }, "showPrivace"},
      {[&] { manager->SDKLoginGame("1", "2"); }, "SDKLoginGame"},
      {[&] { manager->SDKUpdateRole(1, "s", "n", "r", "x", "1", "0", false); }, "SDKUpdateRole"},
      {[&] { manager->GetOuniKey(); }, "GetOuniKey"},
      {[&] { manager->OnSDKLoginGame("login game result"); }, "login game result"},
      {[&] { manager->OnSDKCreateRole("role created"); }, "role created"},
      {[&] { manager->GetPlatformId(); }, "GetPlatformId: 3---"},
      {[&] { manager->GetUID(); }, "GetUID: ---"},
      {[&] { manager->AddResult(""); }, "GetUID: ---"},  // an empty text is not recorded
      {[&] { manager->channelName(); }, "GetUID: ---"},  // plain channel queries record nothing
  };
  for (const auto& [step, expected] : steps) {
    step();
    EXPECT_EQ(manager->m_showText(), expected);
  }

  SDKValueHandle::token = "tok-123";
  manager->AddResult("result with tok-123 inside tok-123");
  EXPECT_EQ(manager->m_showText(), "result with *** inside ***");
}

TEST_F(SDKManagerTest, TestDisplayButtonsLogInAndOut) {
  SDKManager::bIsTest = true;
  FakeSurface idle;
  manager->DrawTestDisplay(idle);
  EXPECT_EQ(idle.drawn, (std::vector<std::string>{"button SDK登录", "button SDK登出", "text  "}));
  EXPECT_EQ(idle.positions, (std::vector<Rect>{{100, 0, 100, 100}, {200, 0, 100, 100}, {0, 100, 300, 200}}));

  auto* listener = GameObject::Create("Launch")->AddComponent<testing::LoginTestListener>();
  plugin.SetListener(listener);
  plugin.Init();
  FakeSurface login;
  login.pressed = "SDK登录";
  manager->DrawTestDisplay(login);
  // The text area is drawn after the buttons, so the text recorded by the press already shows in
  // the same pass.
  EXPECT_EQ(login.drawn.back(), "text SDKLogin");
  Frames(1);
  EXPECT_EQ(listener->journal.back(), "onLoginSuccess: 10001");

  FakeSurface logout;
  logout.pressed = "SDK登出";
  manager->DrawTestDisplay(logout);
  // One frame brings only the logout report: the listener answers it by logging in again, and that
  // result needs a further frame.
  Frames(1);
  EXPECT_EQ(listener->journal.back(), "onLogoutSuccess");
}

TEST_F(SDKManagerTest, TheGuiPassDrawsTheDisplayAndAPointerPressesItsButton) {
  Frames(1);
  EXPECT_TRUE(player.gui().labels().empty());

  SDKManager::bIsTest = true;
  Frames(1);
  ASSERT_EQ(player.gui().labels().size(), 3u);
  EXPECT_EQ(player.gui().labels()[0].text, "SDK登录");
  EXPECT_EQ(player.gui().labels()[2].position, (Rect{0, 100, 300, 200}));

  // A press at GUI (150, 50), the middle of the login button: pointer y counts from the bottom.
  Input::PushPointer({PointerPhase::Down, 150, static_cast<float>(Screen::Height()) - 50, 0});
  Frames(1);
  EXPECT_EQ(player.gui().labels()[2].text, "SDKLogin");
  // Pushed pointer input is process-wide, and the fixture's reset does not cover it.
  Input::ResetForTests();
}

}  // namespace
}  // namespace kingdoms
