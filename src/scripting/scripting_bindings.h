// The script surface of the Lua host, under Native:
//
//   LuaManager     Instance (the host; created when needed); the constants
//                  luaAssetbundleAssetName, luaScriptsFolder, commonMainScriptName,
//                  gameMainScriptName, hotfixMainScriptName; CustomLoader(filepath) -> source or
//                  nil, rewritten filepath; and on the instance OnInit, LoadScript(name),
//                  ReloadScript(name), SafeDoString(text), StartHotfix([restart]), StopHotfix,
//                  StartGame, QuitLua, CallLuaFunction(module, function, ...) -> a table of the
//                  results (with n) or nil, CreateLuaTable, GetLuaUpdater, HasGameStart,
//                  AssetbundleName. Restart, InitLuaEnv and OnDispose are carried out at the
//                  host's next per-frame step, so they never close the environment under the
//                  script that asks for them.
//   LuaUpdater     ReceiveNetData(table)
//   AnimationEventListener  SetLuaTable(table), Event(eventName); scripts add it by name
//                  (go:AddComponent("AnimationEventListener")).
// Errors raised by Lua functions that CallLuaFunction and ReceiveNetData call reach the calling
// script as Lua errors.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

// REQUIRES: the engine surface (RegisterEngineBindings) is registered in `env`.
void RegisterScriptingBindings(LuaEnv& env);

}  // namespace kingdoms
