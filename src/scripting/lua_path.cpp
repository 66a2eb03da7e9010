#include "scripting/lua_path.h"

#include <string>

#include "diagnostics/logger.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

// lua_CFunction (start, path) -> value: descends from `start` through every dot-separated part of
// `path` with lua_gettable, so __index metamethods run; a step into a non-table gives nil.
int Descend(lua_State* L) {
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  const std::string_view path(text, length);
  lua_settop(L, 1);
  if (path.empty()) return 1;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return 1;
    start = dot + 1;
  }
}

// Pushes the value at `path` below the value on top of the stack, replacing it; nil (after
// logging the error) when an __index metamethod raised. Exactly one value stays.
void ReplaceTopByPath(lua_State* L, std::string_view path) {
  lua_pushcfunction(L, &Descend);
  lua_insert(L, -2);
  lua_pushlstring(L, path.data(), path.size());
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    Logger::LogError("Lua lookup of '" + std::string(path) + "' failed: " +
                     (text != nullptr ? std::string(text, length) : std::string("(error object is not a string)")));
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

LuaRef TakeTop(lua_State* L, bool tablesOnly) {
  LuaRef value = (!tablesOnly || lua_type(L, -1) == LUA_TTABLE) ? LuaRef::FromStack(L, -1) : LuaRef();
  lua_pop(L, 1);
  return value;
}

LuaRef FromGlobals(const LuaEnv& env, std::string_view path, bool tablesOnly) {
  lua_State* L = env.L();
  if (L == nullptr) return {};
  LuaStackCheck check(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  ReplaceTopByPath(L, path);
  return TakeTop(L, tablesOnly);
}

}  // namespace

void PushLuaPath(lua_State* L, std::string_view path) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  ReplaceTopByPath(L, path);
}

LuaRef FindLuaTable(const LuaEnv& env, std::string_view path) { return FromGlobals(env, path, true); }

LuaRef FindLuaValue(const LuaEnv& env, std::string_view path) { return FromGlobals(env, path, false); }

LuaRef FindLuaValue(const LuaRef& table, std::string_view path) {
  lua_State* L = table.state();
  if (L == nullptr || !table.IsTable()) return {};
  LuaStackCheck check(L);
  table.Push(L);
  ReplaceTopByPath(L, path);
  return TakeTop(L, false);
}

}  // namespace kingdoms
