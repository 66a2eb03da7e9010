/*
 * Passes the game's requests on to the current SDK manager and empties the store of login values.
 * The build type is the gate for the requests that reach the manager; quitting goes straight to
 * the application and needs neither a stable build nor a manager.
 */
#include "sdk/sdk_value_handle.h"

#include "config/game_config.h"
#include "diagnostics/logger.h"
#include "platform/device/application.h"
#include "sdk/sdk_manager.h"

namespace kingdoms {
namespace {

bool IsStableBuild() { return GameConfig::versionType() == GameVersionType::stable; }

}  // namespace

void SDKValueHandle::onLogin() {
  Logger::Log("onLogin");
  if (!IsStableBuild()) return;
  // This text has no "|" part, so the manager keeps the SDK's present uid and goes straight on to
  // log in.
  if (SDKManager* manager = SDKManager::Instance()) manager->OnSDKLogin("OnSDKLogin");
}

void SDKValueHandle::onLogout() {
  Logger::Log("onLogout");
  if (!IsStableBuild()) return;
  if (SDKManager* manager = SDKManager::Instance()) manager->OnSDKLogout("OnSDKLogout");
}

void SDKValueHandle::onGetOuniKey() {
  Logger::Log("onGetOuniKey");
  if (!IsStableBuild()) return;
  if (SDKManager* manager = SDKManager::Instance()) manager->GetOuniKey();
}

void SDKValueHandle::onUpdateRoleInfo(int scenes, const std::string& serverId, const std::string& serverName,
                                      const std::string& roleId, const std::string& roleName,
                                      const std::string& roleLeve, const std::string& roleCTime, bool isCreateRole) {
  // Unlike in the entries above, the check comes before the logging, so other builds leave no line
  // at all.
  if (!IsStableBuild()) return;
  Logger::LogError(
      "=================================>>onUpdateRoleInfo scenes={0} serverId={1} serverName={2} roleId={3} "
      "roleName={4} roleLeve={5} roleCTime={6} isCreateRole={7}",
      scenes, serverId, serverName, roleId, roleName, roleLeve, roleCTime, isCreateRole);
  if (SDKManager* manager = SDKManager::Instance()) {
    manager->SDKUpdateRole(scenes, serverId, serverName, roleId, roleName, roleLeve, roleCTime, isCreateRole);
  }
}

void SDKValueHandle::onExit() {
  Logger::Log("onExit");
  Application::Quit();
}

void SDKValueHandle::Clear() {
  // The list is written by hand: a text added to the class keeps its old value here unless its
  // address is added too.
  for (std::string* value : {&uid, &uname, &token, &pid, &gameId, &channelkey, &deepchannel, &channelId, &appId,
                             &extra, &pfkey}) {
    value->clear();
  }
}

}  // namespace kingdoms
