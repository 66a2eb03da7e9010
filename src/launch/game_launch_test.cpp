/*
 * Tests GameLaunch in a player stepped by hand, with one recorder serving as both its screen and
 * its dialog. Adding the component already runs the boot up to its first failure, so the fixture
 * sets up the recorder and the Lua table beforehand. The launch tests then call the login listener
 * or start the splash routine directly and check the recorder, the static SDK values, the quit
 * request and the Lua log. The MD5 check at the end needs no player.
 */
#include "launch/game_launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/core_test_support.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/package/app_package.h"
#include "platform/package/builtin_resources.h"
#include "platform/assets/component_registry.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/ui_template_readers.h"
#include "platform/core/game_object.h"
#include "platform/device/application.h"
#include "scripting/lua_manager.h"
#include "scripting/utility_cs_call_lua.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms::testing {
namespace {

// What the launch showed.
struct RecordingViews : LaunchScreenView, NoticeTipView {
  void SetCenterText(const std::string& text) override { centre = text; }
  void SetProgramVersionTxt(const std::string&) override {}
  void SetResourceVersionTxt(const std::string&) override {}
  void SetProgressActive(bool) override {}
  void SetProgressBarValue(float) override {}
  // The three texts are joined with slashes so that one comparison covers the whole dialog. The
  // callback is kept unrun until a test presses the button.
  void ShowOneButtonTip(const std::string& title, const std::string& content, const std::string& btnText,
                        std::function<void()> callback) override {
    dialog = title + "/" + content + "/" + btnText;
    button = std::move(callback);
  }
  std::string centre;
  std::string dialog;
  std::function<void()> button;
};

// A launch whose screen and dialog are recorders; with no package its boot holds at the local
// version, which leaves the listener to be driven by the test.
class RecordedLaunch : public GameLaunch {
 public:
  // AddComponent creates the launch without arguments, so the recorder is handed over through this
  // static, which must be set before the component is added.
  static inline RecordingViews* views = nullptr;

 protected:
  LaunchScreenView* CreateLaunchScreen() override {
    // A real scene object is made although the recorder does the showing, so that a test can find
    // it by name and see it destroyed.
    launchScreenObject_ = Handle<GameObject>(GameObject::Create("LaunchScreen"));
    return views;
  }
  NoticeTipView* CreateNoticeDialog() override { return views; }
};

class GameLaunchTest : public PlayerTest {
 protected:
  GameLaunchTest() {
    RecordedLaunch::views = &views;
    host = LuaManager::Instance();
    host->SafeDoString(
        "logouts = {}\n"
        "UtilityCSCallLua = {SDKLogoutRspCallback = function(code) logouts[#logouts + 1] = code end}\n");
    launch = GameObject::Create("Launch")->AddComponent<RecordedLaunch>();
  }
  ~GameLaunchTest() override {
    // These values are static and outlive the fixture; left set, they would give the next test a
    // pending quit or a logged-in user.
    Application::ClearQuitRequest();
    SDKValueHandle::uid.clear();
    SDKValueHandle::uname.clear();
    SDKValueHandle::token.clear();
  }
  std::string Logouts() {
    // Calls with 5 and then 21 read back as "5,21"; "?" means the global could not be read as a
    // string.
    host->SafeDoString("shown = table.concat(logouts, ',')");
    return host->GetLuaEnv()->GetGlobal<std::string>("shown").value_or("?");
  }

  RecordingViews views;
  LuaManager* host = nullptr;
  GameLaunch* launch = nullptr;
};

TEST_F(GameLaunchTest, WithoutAPackagedVersionTheBootHoldsAtItsDialog) {
  EXPECT_EQ(launch->stage(), 1);
  EXPECT_EQ(views.dialog, "启动失败/读取本地版本失败！/确定");
  for (int i = 0; i < 3; ++i) player.Step(0.016);
  EXPECT_EQ(launch->stage(), 1) << "no later stage runs";
  ASSERT_TRUE(views.button);
  views.button();
  EXPECT_TRUE(Application::IsQuitRequested());
}

TEST_F(GameLaunchTest, TheFirstLoginStartsTheGameOnceAndTheLaunchScreenGoesASecondLater) {
  Handle<GameObject> screen(GameObject::Find("LaunchScreen"));
  ASSERT_FALSE(screen.IsNull());
  launch->onSwitchAccountSuccess({"7", "early-token", "early", ""});
  EXPECT_EQ(SDKValueHandle::uid, "") << "a switch before the game started changes nothing";

  launch->onLoginSuccess({"10001", "token-1", "player", "ok"});
  EXPECT_TRUE(launch->isInit());
  EXPECT_TRUE(host->HasGameStart);
  EXPECT_EQ(SDKValueHandle::uid, "10001");
  EXPECT_EQ(SDKValueHandle::uname, "10001");
  EXPECT_EQ(SDKValueHandle::token, "token-1");
  for (int i = 0; i < 5; ++i) player.Step(0.1);
  EXPECT_FALSE(screen.IsNull()) << "still there half a second later";
  // Five steps made 0.5 s and these six bring the total to 1.1 s, far enough past one second that
  // rounding cannot decide the result.
  for (int i = 0; i < 6; ++i) player.Step(0.1);
  EXPECT_TRUE(screen.IsNull()) << "gone a second after the game started";

  host->HasGameStart = true;
  launch->onLoginSuccess({"10002", "token-2", "other", "ok"});
  EXPECT_EQ(SDKValueHandle::uid, "10002") << "a later login refreshes the values";
  launch->onSwitchAccountSuccess({"10003", "token-3", "third", ""});
  EXPECT_EQ(SDKValueHandle::token, "token-3");
  launch->onLogoutSuccess();
  // The list has been growing since the fixture was built, so these two codes are everything the
  // logins, the switches and the logout sent, in call order.
  EXPECT_EQ(Logouts(), "5,21");
}

TEST_F(GameLaunchTest, FailedInitAndLoginShowTheirDialogs) {
  launch->onInitFailed({"no network"});
  EXPECT_EQ(views.dialog, "出错/SDK初始化失败！/确定");
  views.button();
  EXPECT_TRUE(Application::IsQuitRequested());
  // Without this the first button's quit request would still stand and fail the check after the
  // login retry.
  Application::ClearQuitRequest();

  launch->onLoginFailed({"cancelled"});
  EXPECT_EQ(views.dialog, "提示/登录失败！/确定");
  views.button();  // logs in again
  EXPECT_FALSE(Application::IsQuitRequested());

  launch->onPrivaceRefuse();
  EXPECT_TRUE(Application::IsQuitRequested());
}

TEST_F(GameLaunchTest, TheSplashFadesInShowsAndFadesOutThenGoes) {
  ScopedTempFolder folder;
  std::filesystem::create_directories(folder.Path() + "/pkg/resources/UI");
  std::ofstream(folder.Path() + "/pkg/resources/UI/UISplashScreen.prefab")
      << R"({"name": "UISplashScreen", "children": [{"name": "Image",
            "components": [{"type": "RawImage", "fields": {"color": [1, 1, 1, 0]}}]}]})";
  // zip runs inside pkg so that entry names begin with "resources/"; the machine running the test
  // needs a zip program.
  ASSERT_EQ(std::system(("cd '" + folder.Path() + "/pkg' && zip -q -r ../game.apk resources").c_str()), 0);
  RegisterUiTemplateReaders(ComponentRegistry::Default());
  BuiltinResources::SetPackage(AppPackage::Open(folder.Path() + "/game.apk"));
  GameObject* root = GameObject::CreateUI("UIRoot");
  GameObject::CreateUI("LuanchLayer")->transform()->SetParent(root->transform(), false);

  RoutineHandle splash = launch->StartRoutine(launch->ShowSplashScreen());
  // Read straight after the start, because the routine creates its object before its first wait.
  Handle<GameObject> shown(launch->splashScreenGo());
  ASSERT_FALSE(shown.IsNull());
  EXPECT_EQ(shown->transform()->parent()->gameObject()->name(), "LuanchLayer");
  RawImage* image = shown->transform()->Find("Image")->gameObject()->GetComponent<RawImage>();
  ASSERT_NE(image, nullptr);
  auto stepSeconds = [&](double seconds) {
    // Adding 0.5 rounds to the nearest step count: 1.15 * 100 comes out just below 115 and would
    // be cut to 114.
    for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) player.Step(0.01);
  };
  stepSeconds(0.35);
  EXPECT_NEAR(image->alpha(), 0.5f, 0.05f) << "a linear fade in over 0.7 s";
  stepSeconds(1.0);
  EXPECT_FLOAT_EQ(image->alpha(), 1.0f);
  // The clock now stands at 0.35 + 1.0 + 1.15 = 2.5 s, inside the fade out; one more second takes
  // it past the end.
  stepSeconds(1.15);
  EXPECT_LT(image->alpha(), 1.0f) << "fading out after two seconds";
  EXPECT_TRUE(splash.IsRunning());
  stepSeconds(1.0);
  EXPECT_FALSE(splash.IsRunning());
  EXPECT_TRUE(shown.IsNull()) << "gone once faded out";
  // The package is set statically, so it is dropped here, while the folder holding its file still
  // exists.
  BuiltinResources::SetPackage(nullptr);
}

TEST(GameLaunchHelpers, Md5IsLowercaseHexOfTheUtf8Bytes) {
  EXPECT_EQ(GameLaunch::MD5Create(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(GameLaunch::MD5Create("三国"), "5434236d4ce93f31cb1a41d403eb0f56");
}

}  // namespace
}  // namespace kingdoms::testing
