// ChannelSDKForAndroid: the SDK over the distribution channel's SDK plugin
// (platform/channel/channel_plugin.h). The privacy notice, initialisation, login, logout, exit,
// tool bar, role reports and the channel queries go to the plugin; the other operations go to the
// app's Android code as in SDKForAndroid.
//
// ExitGame asks the plugin whether the channel has its own exit dialog: if so the plugin exits
// (its dialog reports the outcome to the listener); otherwise the exit notice shows "提示" /
// "退出游戏?" with the one button "确定", which ends the game through the plugin. Without an exit
// notice (the lookup finds none) that question is logged as an error and nothing is shown.
//
// UpdateRole builds the role record (the six given values and fixed ones) and reports a role
// creation when `isCreateRole`, else a role update when `scenes` is not 0, else the entry into
// the game followed by the tool bar at the top left.
//
// Ownership: the plugin outlives this object; the exit notice is looked up when it is needed.
// Thread-safety: main thread only.
#pragma once

#include <functional>

#include "platform/channel/channel_plugin.h"
#include "sdk/exit_notice.h"
#include "sdk/sdk_for_android.h"

namespace kingdoms {

class ChannelSDKForAndroid : public SDKForAndroid {
 public:
  // Registers `listener` with the plugin when it is not null.
  using ExitNoticeLookup = std::function<ExitNotice*()>;
  ChannelSDKForAndroid(ChannelPlugin& plugin, ChannelListener* listener, ExitNoticeLookup exitNotice);

  void ShowPrivace() override;
  void Init() override;
  void Login() override;
  void Logout() override;
  void ExitGame() override;
  void UpdateRole(int scenes, const std::string& serverId, const std::string& serverName, const std::string& roleId,
                  const std::string& roleName, const std::string& roleLeve, const std::string& roleCTime,
                  bool isCreateRole) override;
  std::string showToolBar(ToolBarPlace place) override;
  std::string userId() override;
  std::string getDeviceId() override;
  std::string channelName() override;
  std::string channelVersion() override;
  int channelType() override;
  std::string SDKVersion() override;

  // The record that UpdateRole hands the plugin.
  static ChannelRoleRecord RoleRecord(const std::string& serverId, const std::string& serverName,
                                      const std::string& roleId, const std::string& roleName,
                                      const std::string& roleLeve, const std::string& roleCTime);

 private:
  ChannelPlugin& plugin_;
  ExitNoticeLookup exitNotice_;
};

}  // namespace kingdoms
