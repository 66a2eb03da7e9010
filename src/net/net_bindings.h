// The network surface that scripts see under Native:
//
//   NetEx       NetInit(ip, port, maxConnectTime, disConnectTime),
//               NetInitByUrl(host, port, maxConnectTime, disConnectTime), SendData(message),
//               CloseConnect()
//   NetManager  Instance (the service, created on first use); Init, InitByUrl, CloseSelf,
//               WriteLuaTable(message), GetBytesByLuaTable(message) (the 2048-byte encode buffer
//               as a string, or nil), WriteBytes(bytes), AddNetData(bytes); byte arrays are Lua
//               strings. Also reachable as go:GetComponent("NetManager").
// Functions that need the service raise a Lua error when no player exists, instead of stopping
// the process. The program hands RegisterNetBindings to the Lua host with its other
// script surfaces (LuaManager::SetScriptSurfaces).
//
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterNetBindings(LuaEnv& env);

}  // namespace kingdoms
