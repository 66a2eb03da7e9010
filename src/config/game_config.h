// GameConfig: what the launch knows about the installed and the latest content.
//
// The local record is set by the boot's first stage and the remote record by the version check;
// until then the shortcuts answer the values of a build that has read nothing yet (dev, local,
// no bundles, channel "nb", platform "1", the build's default addresses).
//
// Extension packages 1 to 32 are bits 0 to 31 of `extendPackageInstall` (package n is bit
// (n - 1) mod 32).
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/game_version.h"

namespace kingdoms {

struct GameConfig {
  static inline std::optional<GameVersion> localGameVersion;
  static inline std::optional<GameVersion> remoteGameVersion;
  static inline std::uint32_t extendPackageInstall = 0;
  // Addresses the host was told to use instead of the build's (its command line); when set they
  // win over the version file's too.
  static inline std::string loginAddressOverride;
  static inline std::string cdnAddressOverride;

  static GameVersionType versionType();
  static NetworkType networkType();
  static int assetBundleCount();
  static std::string channelId();
  static std::string platformId();
  static std::string loginAddress();
  static std::string cdnAddress();

  static bool IsExtendPackageInstall(int packageId);
  static void SetExtendsPackageInstall(int packageId);

  // Forgets both records and the bitmask (a restart of the boot, tests).
  static void Reset();
};

}  // namespace kingdoms
