/*
 * Translates the game's SDK calls into calls on the channel plugin. Most are plain forwards;
 * decisions are made only in ExitGame, which picks the channel's dialog or the game's notice, and
 * in UpdateRole, which picks the kind of report. Steps such as initialisation and login return
 * nothing here: their results reach the listener registered in the constructor.
 */
#include "sdk/channel_sdk_for_android.h"

#include "diagnostics/logger.h"

namespace kingdoms {

ChannelSDKForAndroid::ChannelSDKForAndroid(ChannelPlugin& plugin, ChannelListener* listener,
                                           ExitNoticeLookup exitNotice)
    : plugin_(plugin), exitNotice_(std::move(exitNotice)) {
  // A null listener leaves whatever listener the plugin already has.
  if (listener != nullptr) plugin_.SetListener(listener);
}

void ChannelSDKForAndroid::ShowPrivace() { plugin_.ShowPrivacy(); }
void ChannelSDKForAndroid::Init() { plugin_.Init(); }
void ChannelSDKForAndroid::Login() { plugin_.Login(); }
void ChannelSDKForAndroid::Logout() { plugin_.Logout(); }

void ChannelSDKForAndroid::ExitGame() {
  if (plugin_.HasExitDialog()) {
    plugin_.Exit();
    return;
  }
  // Calling an empty std::function throws, so a missing lookup is treated like a lookup that finds
  // no notice. It is asked at each exit, because the dialog can appear or go away in the meantime.
  ExitNotice* notice = exitNotice_ ? exitNotice_() : nullptr;
  if (notice == nullptr) {
    Logger::LogError("ExitGame: no notice dialog to ask with");
    return;
  }
  // The button captures the plugin and not this object, so a press still works if this object has
  // been destroyed while the dialog was open.
  ChannelPlugin* plugin = &plugin_;
  notice->ShowOneButtonTip("提示", "退出游戏?", "确定", [plugin] { plugin->EndGame(); });
}

ChannelRoleRecord ChannelSDKForAndroid::RoleRecord(const std::string& serverId, const std::string& serverName,
                                                   const std::string& roleId, const std::string& roleName,
                                                   const std::string& roleLeve, const std::string& roleCTime) {
  // Filled by field name because the record's order differs from the parameters': it begins with
  // the role name, the parameters with the server id.
  ChannelRoleRecord record;
  record.roleName = roleName;
  record.roleId = roleId;
  record.roleLevel = roleLeve;
  record.serverName = serverName;
  record.serverId = serverId;
  record.roleCreateTime = roleCTime;
  // From here on the values are the same for every role and do not depend on the arguments.
  record.roleBalance = "0";
  record.partyId = "1100";
  record.partyName = "公会名字";
  record.vipLevel = "1";
  record.roleGender = "男";
  record.professionId = "0";
  record.partyRoleId = "0";
  record.rolePower = "10000";
  record.profession = "法师";
  record.partyRoleName = "帮众";
  record.friendList = "无";
  return record;
}

void ChannelSDKForAndroid::UpdateRole(int scenes, const std::string& serverId, const std::string& serverName,
                                      const std::string& roleId, const std::string& roleName,
                                      const std::string& roleLeve, const std::string& roleCTime, bool isCreateRole) {
  const ChannelRoleRecord record = RoleRecord(serverId, serverName, roleId, roleName, roleLeve, roleCTime);
  // Creation is tested first and so outranks the scene: scenes 2 with isCreateRole true reports a
  // creation, not an update.
  if (isCreateRole) {
    plugin_.CreateRole(record);
  } else if (scenes != 0) {
    // Any non-zero scene counts, negative ones included.
    plugin_.UpdateRole(record);
  } else {
    plugin_.EnterGame(record);
    // The string that ShowToolBar returns is ignored here; callers who need it use showToolBar.
    plugin_.ShowToolBar(ToolBarPlace::TopLeft);
  }
}

std::string ChannelSDKForAndroid::showToolBar(ToolBarPlace place) { return plugin_.ShowToolBar(place); }
std::string ChannelSDKForAndroid::userId() { return plugin_.UserId(); }
std::string ChannelSDKForAndroid::getDeviceId() { return plugin_.DeviceId(); }
std::string ChannelSDKForAndroid::channelName() { return plugin_.ChannelName(); }
std::string ChannelSDKForAndroid::channelVersion() { return plugin_.ChannelVersion(); }
int ChannelSDKForAndroid::channelType() { return plugin_.ChannelType(); }
std::string ChannelSDKForAndroid::SDKVersion() { return plugin_.SdkVersion(); }

}  // namespace kingdoms
