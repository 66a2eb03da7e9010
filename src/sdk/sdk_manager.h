// SDKManager: the native side's one door to the platform SDK. It owns the SDK object (none until
// SDKStart, then a ChannelSDKForAndroid for the rest of the process) and forwards the launcher's
// and the game's requests to it; an operation does nothing while there is no SDK, and a query
// then answers "", 0 or -1. The channel queries (getDeviceId, channelName, channelVersion,
// channelType, SDKVersion, showToolBar) ask the channel plugin directly.
//
// Instance() is the current manager: a manager placed in a scene becomes it when created (and
// logs "SDKAwake"); one built directly is made current with SetInstance. A destroyed manager is
// no longer current.
//
// Test display: while bIsTest is set, the operations record a text with AddResult (see each one)
// and the immediate-mode GUI pass draws two buttons, "SDK登录" (x 100, y 0, 100 x 100) and "SDK登出"
// (x 200, y 0, 100 x 100), which log in and out, and a text area (x 0, y 100, 300 x 200) with
// the last recorded text. The login token never reaches it: AddResult masks it as "***".
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/channel/channel_listener.h"
#include "platform/core/component.h"
#include "sdk/exit_notice.h"
#include "sdk/sdk_base.h"
#include "sdk/sdk_test_display.h"

namespace kingdoms {

class SDKManager : public Component {
 public:
  static SDKManager* Instance() { return instance_.Get(); }
  static void SetInstance(SDKManager* manager) { instance_ = Handle<SDKManager>(manager); }
  static inline bool bIsTest = false;

  // Where the SDK finds the notice dialog that asks before leaving the game (the launch sets it
  // once it has one; the lookup runs when the question is asked).
  using ExitNoticeLookup = std::function<ExitNotice*()>;
  static void SetExitNoticeLookup(ExitNoticeLookup lookup) { exitNoticeLookup_ = std::move(lookup); }

  void SDKStart(ChannelListener* listener);
  void showPrivace();
  void SDKInit();
  void SDKLogin();
  void SDKLogout();
  void SDKLoginGame(const std::string& uid, const std::string& sid);
  void SDKUpdateRole(int scenes, const std::string& serverId, const std::string& serverName, const std::string& roleId,
                     const std::string& roleName, const std::string& roleLeve, const std::string& roleCTime,
                     bool isCreateRole);
  void GetOuniKey();
  int GetPlatformId();
  std::string GetUID();
  std::string userId();
  std::string getDeviceId();
  std::string channelName();
  std::string channelVersion();
  int channelType();
  std::string SDKVersion();
  std::string showToolBar(ToolBarPlace place);

  void OnSDKInit(const std::string& result);
  void OnSDKLogin(const std::string& result);
  void OnSDKLogout(const std::string& result);
  void OnExitGame(const std::string& result);
  void OnSDKLoginGame(const std::string& result);
  void OnSDKCreateRole(const std::string& result);

  // Stores `text` as the display text when bIsTest is set and the text is not empty.
  void AddResult(const std::string& text);

  // Draws the test display on `surface` (the GUI pass calls it with the frame's Gui).
  void DrawTestDisplay(TestDisplaySurface& surface);

  SDKBase* sdk() const { return sdk_.get(); }
  // Uses `sdk` instead of the one SDKStart makes (hosts with an SDK of their own, tests).
  void UseSdk(std::unique_ptr<SDKBase> sdk) { sdk_ = std::move(sdk); }
  const std::string& m_showText() const { return showText_; }

 protected:
  void OnCreated() override;
  void OnGUI(Gui& gui) override;

 private:
  static inline Handle<SDKManager> instance_;
  static inline ExitNoticeLookup exitNoticeLookup_;

  std::unique_ptr<SDKBase> sdk_;
  std::string showText_ = " ";
};

}  // namespace kingdoms
