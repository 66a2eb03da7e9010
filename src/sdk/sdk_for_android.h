// SDKForAndroid: the SDK over the app's own Android code, which it calls by method name on the
// current activity (platform/android/android_activity.h).
//
// `jo` is the activity, looked up once at construction (null when none is available). Every
// activity call is skipped without an activity; a call the activity refuses is logged as a
// warning with its message, and text queries then answer "". Login, Logout, LoginGame, ExitGame,
// UpdateRole and the four value queries (which store their answers in SDKValueHandle) act only
// while `platformId` is not 0; Init and CheckCameraPermission always.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/android/android_value.h"
#include "sdk/sdk_base.h"

namespace kingdoms {

class AndroidActivity;

class SDKForAndroid : public SDKBase {
 public:
  SDKForAndroid();

  void Call(std::string_view funcName, const AndroidArgs& args = {});
  std::string CallReturn(std::string_view funcName);

  void Init() override;
  void CheckCameraPermission() override;
  void Login() override;
  void Logout() override;
  void LoginGame(const std::string& loginUid, const std::string& sid) override;
  void ExitGame() override;
  void UpdateRole(int scenes, const std::string& serverId, const std::string& serverName, const std::string& roleId,
                  const std::string& roleName, const std::string& roleLeve, const std::string& roleCTime,
                  bool isCreateRole) override;
  void Getpid() override;
  void Getgameid() override;
  void GetChannelKey() override;
  void GetDeepChannel() override;

 protected:
  AndroidActivity* jo = nullptr;
};

}  // namespace kingdoms
