// Shared fixtures of the SDK tests: a fresh player and Lua environment with the SDK surface, the
// process-wide stand-ins (activity, channel plugin) and stores back at their defaults, a channel
// listener that does what the launcher does with each report, and a fake exit notice.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/game_config.h"
#include "diagnostics/logger.h"
#include "platform/android/android_activity.h"
#include "platform/channel/channel_plugin.h"
#include "platform/core/core_test_support.h"
#include "platform/device/application.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_env.h"
#include "sdk/channel_manager.h"
#include "sdk/exit_notice.h"
#include "sdk/sdk_bindings.h"
#include "sdk/sdk_manager.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms::testing {

// Does with each report what the launcher does: shows the privacy notice after a successful
// initialisation, stores the login values, quits on a refused privacy notice, logs in again
// after a logout and ends the game after the channel's exit dialog. Journals every call.
class LoginTestListener : public ChannelListener {
 public:
  std::vector<std::string> journal;

  void onInitSuccess() override {
    journal.push_back("onInitSuccess");
    if (SDKManager* sdk = SDKManager::Instance()) sdk->showPrivace();
  }
  void onInitFailed(const ChannelError& error) override { journal.push_back("onInitFailed: " + error.msg); }
  void onLoginSuccess(const ChannelLogin& login) override {
    journal.push_back("onLoginSuccess: " + login.userId);
    Logger::Log("onLoginSuccess name: {0}, msg: {1}", login.userName, login.msg);
    Store(login);
  }
  void onSwitchAccountSuccess(const ChannelLogin& login) override {
    journal.push_back("onSwitchAccountSuccess: " + login.userId);
    Store(login);
  }
  void onLoginFailed(const ChannelError& error) override { journal.push_back("onLoginFailed: " + error.msg); }
  void onLogoutSuccess() override {
    journal.push_back("onLogoutSuccess");
    if (SDKManager* sdk = SDKManager::Instance()) sdk->SDKLogin();
  }
  void onFailed(const std::string& text) override { journal.push_back("onFailed: " + text); }
  void onExitSuccess() override {
    journal.push_back("onExitSuccess");
    ChannelPlugin::Current().EndGame();
  }
  void onPrivaceAgree() override { journal.push_back("onPrivaceAgree"); }
  void onPrivaceRefuse() override {
    journal.push_back("onPrivaceRefuse");
    Application::Quit();
  }

 private:
  static void Store(const ChannelLogin& login) {
    SDKValueHandle::uname = login.userId;
    SDKValueHandle::uid = login.userId;
    SDKValueHandle::token = login.userToken;
  }
};

class FakeExitNotice : public ExitNotice {
 public:
  struct Shown {
    std::string title, content, button;
  };
  void ShowOneButtonTip(const std::string& title, const std::string& content, const std::string& btnText,
                        std::function<void()> onButton) override {
    shown.push_back({title, content, btnText});
    press = std::move(onButton);
  }
  std::vector<Shown> shown;
  std::function<void()> press;
};

// Puts every process-wide piece the SDK touches back to its start.
inline void ResetSdkState() {
  ChannelPlugin::Current().Reset();
  AndroidActivity::SetAvailable(true);
  AndroidActivity::Current()->Reset();
  SDKValueHandle::Clear();
  SDKManager::bIsTest = false;
  SDKManager::SetInstance(nullptr);
  SDKManager::SetExitNoticeLookup(nullptr);
  ChannelManager::Release();
  GameConfig::Reset();
  Application::ClearQuitRequest();
  Logger::platChannel = "outnet";
}

inline void SetVersionType(GameVersionType type) {
  GameConfig::localGameVersion = GameVersion("1.0.0.1", "1.0.0.1", type, NetworkType::local, 0, "nb", "1", "", "");
}

class SdkTest : public PlayerTest {
 protected:
  SdkTest() {
    ResetSdkState();
    RegisterEngineBindings(env);
    RegisterSdkBindings(env);
  }
  ~SdkTest() override { ResetSdkState(); }

  void Run(const std::string& code) {
    const LuaEnv::RunResult result = env.DoString(code);
    EXPECT_TRUE(result.ok) << code << "\n" << result.error;
  }
  template <class T>
  std::optional<T> Eval(const std::string& expression) {
    Run("__result = " + expression);
    return env.GetGlobal<T>("__result");
  }
  void Frames(int count) { player.StepFrames(count, 0.016); }

  ChannelPlugin& plugin = ChannelPlugin::Current();
  LuaEnv env;
};

}  // namespace kingdoms::testing
