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

#include <string>
#include <string_view>
#include <vector>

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
// REQUIRES: L belongs to a live environment; 4 free stack slots.
void PushLuaPath(lua_State* L, std::string_view path);

// A path split once into its parts, for a lookup repeated at every call (a callback that scripts
// may replace at any time). Each part is kept as a C string of its own, which Lua's cache of the
// API's strings recognises by its address, so pushing it costs no hashing of its text.
class LuaPath {
 public:
  // REQUIRES: no part of `path` holds a NUL character.
  explicit LuaPath(std::string_view path);

  // As PushLuaPath(L, text()). REQUIRES: 2 + the number of parts free stack slots.
  void Push(lua_State* L) const;
  // For a caller that looks the path up many times within one call of its own: pushes the parts
  // as Lua strings, one value each, so that Push(L, firstKey) copies them from their stack slots.
  void PushKeys(lua_State* L) const;
  // As Push(L), with the keys of PushKeys at stack indices firstKey, firstKey + 1, ...
  void Push(lua_State* L, int firstKey) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> parts_;
};

}  // namespace kingdoms
