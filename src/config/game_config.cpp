/*
 * Answers the launch's questions about the installed content from static state shared by the whole
 * program. The shortcuts read the local record at the time of the call, so a newly assigned record
 * shows at once; the remote record is only held here, and extension packages live in a separate
 * bitmask.
 */
#include "config/game_config.h"

#include "config/build_settings.h"

namespace kingdoms {
namespace {

std::uint32_t BitOf(int packageId) {
  // ((n - 1) mod 32) with a non-negative remainder, so package 0 is bit 31 as well.
  return 1u << static_cast<unsigned>(((packageId - 1) % 32 + 32) % 32);
}

}  // namespace

GameVersionType GameConfig::versionType() {
  return localGameVersion ? localGameVersion->versionType : GameVersionType::dev;
}
NetworkType GameConfig::networkType() {
  return localGameVersion ? localGameVersion->networkType : NetworkType::local;
}
int GameConfig::assetBundleCount() { return localGameVersion ? localGameVersion->assetBundleCount : 0; }
std::string GameConfig::channelId() { return localGameVersion ? localGameVersion->channelId : "nb"; }
std::string GameConfig::platformId() { return localGameVersion ? localGameVersion->platformId : "1"; }
std::string GameConfig::loginAddress() {
  // An empty override means none was given. The build's default serves only while there is no
  // record, so an empty address in the record is returned empty.
  if (!loginAddressOverride.empty()) return loginAddressOverride;
  return localGameVersion ? localGameVersion->loginAddress : BuildSettings::Current().defaultLoginServer;
}
std::string GameConfig::cdnAddress() {
  if (!cdnAddressOverride.empty()) return cdnAddressOverride;
  return localGameVersion ? localGameVersion->cdnAddress : BuildSettings::Current().defaultStartupUrl;
}

bool GameConfig::IsExtendPackageInstall(int packageId) { return (extendPackageInstall & BitOf(packageId)) != 0; }
void GameConfig::SetExtendsPackageInstall(int packageId) { extendPackageInstall |= BitOf(packageId); }

// The two address overrides outlive a reset.
void GameConfig::Reset() {
  localGameVersion.reset();
  remoteGameVersion.reset();
  extendPackageInstall = 0;
}

}  // namespace kingdoms
