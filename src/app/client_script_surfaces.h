// The script surfaces of the client host: the classes of every folder above the Lua layer that the
// Lua game reaches under Native, in registration order (each after the surfaces it builds on).
// The Lua host registers the engine surface and its own classes (the host, the ticker, the event
// bus and the bridge helpers) before these.
#pragma once

#include <vector>

#include "assets/asset_bundle_bindings.h"
#include "diagnostics/diagnostics_bindings.h"
#include "download/download_bindings.h"
#include "launch/launch_bindings.h"
#include "net/net_bindings.h"
#include "platform/assets/asset_type_bindings.h"
#include "platform/ui/ui_bindings.h"
#include "scripting/lua_manager.h"
#include "sdk/sdk_bindings.h"

namespace kingdoms {

inline std::vector<LuaManager::ScriptSurface> ClientScriptSurfaces() {
  return {
      &RegisterAssetTypeBindings,    // platform/assets
      &RegisterUiBindings,           // platform/ui
      &RegisterDiagnosticsBindings,  // diagnostics: UtilityGame, LoggerHelper, ObjectExtention
      &RegisterAssetBundleBindings,  // assets
      &RegisterNetBindings,          // net
      &RegisterSdkBindings,          // sdk
      &RegisterDownloadBindings,     // download
      &RegisterLaunchBindings,       // launch: version records, GameConfig, URLSetting
  };
}

}  // namespace kingdoms
