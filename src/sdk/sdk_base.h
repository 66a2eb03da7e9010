// SDKBase: the platform SDK as the game sees it, with a do-nothing default for every operation.
//
// The fields hold what the SDK reported: `platformId` (0 until the SDK is initialised), and the
// user id, user name and login token of the last login ("" at creation). The virtual operations
// are listed in their slot order; their base behaviour is to do nothing, and the queries answer
// "", false or -1.
//
// SetPlatformId takes a text: a non-empty text of decimal digits only is logged
// ("SetPlatformId:" + text) and becomes `platformId`; any other text, or a number too large for
// an int, leaves it unchanged without a message.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/channel/channel_types.h"

namespace kingdoms {

class SDKBase {
 public:
  virtual ~SDKBase() = default;

  virtual void ShowPrivace() {}
  virtual void Init() {}
  virtual void CheckCameraPermission() {}
  virtual void Login() {}
  virtual void Logout() {}
  virtual void LoginGame(const std::string& /*uid*/, const std::string& /*sid*/) {}
  virtual void ExitGame() {}
  virtual void UpdateRole(int /*scenes*/, const std::string& /*serverId*/, const std::string& /*serverName*/,
                          const std::string& /*roleId*/, const std::string& /*roleName*/,
                          const std::string& /*roleLeve*/, const std::string& /*roleCTime*/,
                          bool /*isCreateRole*/) {}
  virtual void Getpid() {}
  virtual void Getgameid() {}
  virtual void GetChannelKey() {}
  virtual void GetDeepChannel() {}
  virtual std::string userId() { return ""; }
  virtual std::string getDeviceId() { return ""; }
  virtual std::string channelName() { return ""; }
  virtual std::string channelVersion() { return ""; }
  virtual int channelType() { return -1; }
  virtual std::string SDKVersion() { return ""; }
  virtual void createRole(const ChannelRoleRecord&) {}
  virtual void enterGame(const ChannelRoleRecord&) {}
  virtual void enterYunKeFuCenter(const ChannelRoleRecord&) {}
  virtual void callSDKShare(const ChannelShareRecord&) {}
  virtual std::string showToolBar(ToolBarPlace) { return ""; }
  virtual std::string hideToolBar() { return ""; }
  virtual bool isFunctionSupported(ChannelFunction) { return false; }
  virtual std::string callFunction(ChannelFunction) { return ""; }
  virtual std::string callFunctionWithResult(ChannelFunction) { return ""; }
  virtual std::string getConfigValue(const std::string& /*key*/) { return ""; }
  virtual void exitGame() {}
  virtual bool isChannelHasExitDialog() { return false; }

  void SetPlatformId(std::string_view platformIdStr);
  int GetPlatformId() const { return platformId; }
  bool CheckIsInitSDK() const { return platformId != 0; }
  const std::string& GetUid() const { return uid; }
  void SetUid(std::string value) { uid = std::move(value); }
  const std::string& GetUname() const { return uname; }
  void SetUname(std::string value) { uname = std::move(value); }
  const std::string& GetToken() const { return token; }
  void SetToken(std::string value) { token = std::move(value); }

  // True when `value` consists of decimal digits only (the empty text included).
  static bool IsNumber(std::string_view value);

  int platformId = 0;
  std::string uid;
  std::string uname;
  std::string token;  // secret: never logged or shown
};

}  // namespace kingdoms
