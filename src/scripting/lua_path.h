// Dotted Lua paths: "NetMgr.ReceiveData" is the field ReceiveData of the global table NetMgr.
//
// Lookups start at the environment's global table (or at a given table) and descend with normal
// Lua indexing, so members that a table gets through its metatable's __index (class-style script
// tables, a global table with defaults) are found like its own. Only tables are descended into:
// a step that is missing or not a table ends the lookup. The lookup runs protected: an __index
// function that raises (a "strict" global table, a loop of __index tables) ends it too, and its
// error is logged once at error level; a lookup never raises into native code.
//
// Thread-safety: main thread of the environment only.
// Private to its folder: only files of scripting include this header.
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

// The value at `path` below `table` (which must be a table, else empty); `path` has at least one
// part.
LuaRef FindLuaValue(const LuaRef& table, std::string_view path);

// Pushes the value at `path` (nil when missing) onto L's stack; exactly one value.
// REQUIRES: L belongs to a live environment.
void PushLuaPath(lua_State* L, std::string_view path);

}  // namespace kingdoms
