/*
 * Forwards SDK operations by name to methods of the current Android activity. Call and CallReturn
 * are the only ways through: both skip a missing activity and turn a refused call into a warning,
 * so no failure reaches the caller. The operations above them add the platform id check.
 */
#include "sdk/sdk_for_android.h"

#include "diagnostics/logger.h"
#include "platform/android/android_activity.h"
#include "platform/device/platform_log.h"
#include "sdk/sdk_value_handle.h"

namespace kingdoms {

// The pointer is not refreshed, so an object built without an activity stays without one.
SDKForAndroid::SDKForAndroid() : jo(AndroidActivity::Current()) {}

void SDKForAndroid::Call(std::string_view funcName, const AndroidArgs& args) {
  if (jo == nullptr) return;
  const Result<AndroidValue> result = jo->TryCall(funcName, args);
  if (!result) PlatformLog::Write(LogType::Warning, result.error());
}

// An empty answer is ambiguous: no activity, a refused call, a result that is not text, or a text
// that really is empty.
std::string SDKForAndroid::CallReturn(std::string_view funcName) {
  if (jo == nullptr) return "";
  Result<AndroidValue> result = jo->TryCall(funcName);
  if (!result) {
    PlatformLog::Write(LogType::Warning, result.error());
    return "";
  }
  if (std::string* text = std::get_if<std::string>(&*result)) return std::move(*text);
  PlatformLog::Write(LogType::Warning, "\"" + std::string(funcName) + "\" gave no text");
  return "";
}

void SDKForAndroid::Init() { Call("SDKInit"); }

void SDKForAndroid::CheckCameraPermission() { Call("CheckCameraPermission"); }

void SDKForAndroid::Login() {
  if (platformId == 0) return;
  Logger::Log("platformId:default------");
  Call("SDKLogin");
}

void SDKForAndroid::Logout() {
  if (platformId != 0) Call("SDKLogout");
}

void SDKForAndroid::LoginGame(const std::string& loginUid, const std::string& sid) {
  if (platformId != 0) Call("SDKLoginGame", {loginUid, sid});
}

void SDKForAndroid::ExitGame() {
  if (platformId != 0) Call("SDKExit");
}

void SDKForAndroid::UpdateRole(int scenes, const std::string& serverId, const std::string& serverName,
                               const std::string& roleId, const std::string& roleName, const std::string& roleLeve,
                               const std::string& roleCTime, bool /*isCreateRole*/) {
  if (platformId == 0) return;
  // isCreateRole is not forwarded; the activity method gets the seven other values in this order.
  Call("SDKUpdateRoleData", {std::int32_t{scenes}, serverId, serverName, roleId, roleName, roleLeve, roleCTime});
}

void SDKForAndroid::Getpid() {
  // With id 0 the stored pid stays as it was. With any other id it is overwritten even when the
  // call fails, because CallReturn then gives "". The three queries below behave alike.
  if (platformId != 0) SDKValueHandle::pid = CallReturn("SDKGetpid");
}

void SDKForAndroid::Getgameid() {
  if (platformId != 0) SDKValueHandle::gameId = CallReturn("SDKGetgameid");
}

void SDKForAndroid::GetChannelKey() {
  if (platformId != 0) SDKValueHandle::channelkey = CallReturn("SDKGetChannelKey");
}

void SDKForAndroid::GetDeepChannel() {
  if (platformId != 0) SDKValueHandle::deepchannel = CallReturn("SDKGetDeepChannel");
}

}  // namespace kingdoms
