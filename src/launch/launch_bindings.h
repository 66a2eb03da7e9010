// Script surface of the launch subsystem: the version records, GameConfig and URLSetting.
//
//   Native.GameVersion: programVersion, resourceVersion (read, write), versionType, networkType,
//     assetBundleCount, channelId, platformId, loginAddress, cdnAddress; GetProgramVersionString(),
//     GetResourceVersionString(); static ParseVersionToString(v) and IsLess(a, b) (raises on a part
//     that is not a decimal number)
//   Native.GameVersionType (dev, beta, stable), Native.NetworkType (local, global)
//   Native.GameConfig: localGameVersion, remoteGameVersion (copies; nil before they are known),
//     extendPackageInstall, versionType, networkType, assetBundleCount, channelId, platformId,
//     loginAddress, cdnAddress; IsExtendPackageInstall(id), SetExtendsPackageInstall(id)
//   Native.URLSetting: the address and path members (read, write), START_UP_URL and
//     APK_DOWNLOAD_URL (read)
//   Native.GameLaunch: AppQuit(), MD5Create(text), Login(), showLog(title, message), the fields
//     CommandLine and CommandLineArgs, the static store Openid, Key, Pfkey, Port
//   Native.UINoticeTip: Instance, LastClickIndex, IsShowing, DialogObject (read, write), progress,
//     isDone; ShowOneButtonTip, ShowTwoButtonTip, ShowThreeButtonTip (callbacks may be nil),
//     HideTip(), OnDispose()
#pragma once

namespace kingdoms {

class LuaEnv;

void RegisterLaunchBindings(LuaEnv& env);

}  // namespace kingdoms
