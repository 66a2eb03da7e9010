// URLSetting: the addresses the client talks to. The launch fills them from the build settings
// and the start-up configuration; until then they are empty.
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
};

}  // namespace kingdoms
