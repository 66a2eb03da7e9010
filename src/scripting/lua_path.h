// Dotted Lua paths: "NetMgr.ReceiveData" is the field ReceiveData of the global table NetMgr.
//
// Lookups start at the environment's global table and descend with raw access (no metamethods
// run), so they never raise. A step that is missing or not a table ends the lookup.
//
// Thread-safety: main thread of the environment only.
#pragma once

#include <string_view>

#include "platform/lua/lua_env.h"

namespace kingdoms {

// The table reached by descending through every dot-separated part of `path` from the global
// table (the global table itself for an empty path); empty when a step gives no table or the
// environment is disposed.
LuaRef FindLuaTable(const LuaEnv& env, std::string_view path);

// The value at `path`: the last part looked up in the table that the parts before it reach.
// Empty when any step is missing.
LuaRef FindLuaValue(const LuaEnv& env, std::string_view path);

// Pushes the value at `path` (nil when missing) onto the environment's stack; exactly one value.
// REQUIRES: the environment is not disposed.
void PushLuaPath(lua_State* L, std::string_view path);

}  // namespace kingdoms
