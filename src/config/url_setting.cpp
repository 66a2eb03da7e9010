/*
 * Builds the launch's addresses from static members and GameConfig; InitPaths must run before the
 * three paths it sets are of use.
 */
#include "config/url_setting.h"

#include "config/build_settings.h"
#include "config/game_config.h"

namespace kingdoms {

std::string URLSetting::START_UP_URL() {
  std::string address = GameConfig::cdnAddress();
  // Catches an empty address in the local record, which cdnAddress passes on unchanged.
  return address.empty() ? BuildSettings::Current().defaultStartupUrl : address;
}

std::string URLSetting::APK_DOWNLOAD_URL() {
  if (!GameConfig::remoteGameVersion) return SERVER_RESOURCE_URL;
  return SERVER_RESOURCE_URL + "qdra_" + GameConfig::remoteGameVersion->GetProgramVersionString() + ".apk";
}

void URLSetting::InitPaths(const std::string& persistentDataPath, const std::string& packagePath) {
  OLD_ASSETBUNDLE_URL = "jar:file://" + packagePath + "!/assets/AssetBundles/";
  ASSETBUNDLE_URL = OLD_ASSETBUNDLE_URL;
  VERSION_URL = persistentDataPath + "/version.cfg";
}

}  // namespace kingdoms
