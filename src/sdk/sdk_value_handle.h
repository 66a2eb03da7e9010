// SDKValueHandle: the store of the values the login produces, and the entries through which the
// Lua game asks for SDK operations.
//
// The eleven texts are "" at start and last for the process; the login handler writes uid,
// uname and token, the channel-value queries pid, gameId, channelkey and deepchannel, and only
// the scripts the others. Scripts read and write all of them.
//
// The entries onLogin, onLogout and onGetOuniKey log their name, then act only in a stable build
// (GameConfig::versionType()); onUpdateRoleInfo acts, and logs its arguments as an error line,
// only in a stable build; onExit logs and quits in every build. They act through
// SDKManager::Instance() and do nothing more when there is no manager.
//
// Thread-safety: main thread only.
#pragma once

#include <string>

namespace kingdoms {

class SDKValueHandle {
 public:
  static inline std::string uid;
  static inline std::string uname;
  static inline std::string token;  // secret: never logged or shown
  static inline std::string pid;
  static inline std::string gameId;
  static inline std::string channelkey;
  static inline std::string deepchannel;
  static inline std::string channelId;
  static inline std::string appId;
  static inline std::string extra;
  static inline std::string pfkey;

  static void onLogin();
  static void onLogout();
  static void onGetOuniKey();
  static void onUpdateRoleInfo(int scenes, const std::string& serverId, const std::string& serverName,
                               const std::string& roleId, const std::string& roleName, const std::string& roleLeve,
                               const std::string& roleCTime, bool isCreateRole);
  static void onExit();

  // Every value back to "" (tests, a restart of the boot).
  static void Clear();
};

}  // namespace kingdoms
