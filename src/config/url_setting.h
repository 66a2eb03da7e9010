// URLSetting: the addresses and paths the client talks to. The launch fills them from the build
// settings, the device's folders and the start-up configuration; until then they are empty.
//
// Thread-safety: main thread only.
#pragma once

#include <string>

namespace kingdoms {

struct URLSetting {
  // Where error reports are posted; the native side never sets it (scripts may), so reports are
  // not sent while it is empty.
  static inline std::string REPORT_ERROR_URL;
  // The resource root of the content server (ends with "/"); empty until the start-up
  // configuration has been read.
  static inline std::string SERVER_RESOURCE_URL;
  // The bundle folder inside the installed package:
  // "jar:file://" + package path + "!/assets/AssetBundles/".
  static inline std::string OLD_ASSETBUNDLE_URL;
  // Where the local content lives: OLD_ASSETBUNDLE_URL until an update has placed content in the
  // persistent data folder, then "file://" + persistent data folder + "/AssetBundles/".
  static inline std::string ASSETBUNDLE_URL;
  // The local version file: persistent data folder + "/version.cfg".
  static inline std::string VERSION_URL;
  // Addresses for the Lua game; the native side never sets them.
  static inline std::string LOGIN_URL;
  static inline std::string SERVER_LIST_URL;
  static inline std::string NOTICE_URL;
  // The device's MAC address without ":".
  static inline std::string macAddress;

  // GameConfig's start-up address when it is not empty, otherwise the build's default.
  static std::string START_UP_URL();
  // SERVER_RESOURCE_URL + "qdra_" + the remote program version with "_" for "." + ".apk"; the
  // resource root alone while there is no remote version.
  static std::string APK_DOWNLOAD_URL();

  // Sets the three path members from the device's folders (done once at start-up).
  static void InitPaths(const std::string& persistentDataPath, const std::string& packagePath);
};

}  // namespace kingdoms
