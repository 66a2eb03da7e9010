// The SDK and channel surface that scripts see under Native:
//
//   SDKValueHandle     uid, uname, token, pid, gameId, channelkey, deepchannel, channelId, appId,
//                      extra, pfkey (texts, read and write); onLogin(), onLogout(),
//                      onGetOuniKey(), onUpdateRoleInfo(scenes, serverId, serverName, roleId,
//                      roleName, roleLeve, roleCTime, isCreateRole), onExit()
//   SDKManager         Instance (nil until there is a manager), bIsTest (read and write);
//                      SDKStart(listener), showPrivace(), SDKInit(), SDKLogin(), SDKLogout(),
//                      SDKLoginGame(uid, sid), SDKUpdateRole(...), GetOuniKey(), GetPlatformId(),
//                      GetUID(), userId(), getDeviceId(), channelName(), channelVersion(),
//                      channelType(), SDKVersion(), showToolBar(place), OnSDKInit(result),
//                      OnSDKLogin(result), OnSDKLogout(result), OnExitGame(result),
//                      OnSDKLoginGame(result), OnSDKCreateRole(result), AddResult(text), m_showText
//   ChannelListener    the listener base (a component), for SDKStart
//   ToolBarPlace       TopLeft, TopRight, MiddleLeft, MiddleRight, BottomLeft, BottomRight
//   ChannelType        Test
//   ChannelManager     instance; Init(name), CreateChannel(name) (a BaseChannel, or nil),
//                      IsInternalVersion(), GetProductName(), IsGooglePlay(), InitSDK(fn),
//                      OnInitSDKCompleted(msg), StartDownloadGame(url, succeed, fail, progress,
//                      saveName), InstallGame(succeed, fail), OnDownloadGameProgressValueChange(n),
//                      OnDownloadGameFinished(b), OnInstallGameFinished(b), OnLogin(msg),
//                      OnLoginOut(msg), Dispose(); channelName (read), noticeVersion, resVersion,
//                      appVersion, svnVersion (read and write)
//   BaseChannel        Init(), DataTrackInit(), GetCompanyName(), GetBundleID(), GetProductName(),
//                      IsInternalChannel(), IsGooglePlay(), InstallApk(), Login(), Logout()
//   AndroidSDKListener Instance; InitCallback(msg), DownloadGameCallback(msg),
//                      DownloadGameProgressValueChangeCallback(msg), InstallApkCallback(msg),
//                      LoginCallback(msg), LogoutCallback(msg)
// Functions that need scene objects raise a Lua error when no player exists.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterSdkBindings(LuaEnv& env);

}  // namespace kingdoms
