#include "scripting/lua_path.h"

namespace kingdoms {
namespace {

// Replaces the table on top of the stack by its field `part` (nil when it is not a table).
void Descend(lua_State* L, std::string_view part) {
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
  } else {
    lua_pushnil(L);
  }
  lua_remove(L, -2);
}

// Pushes the value reached by every part of `path`; the global table for an empty path.
void PushPath(lua_State* L, std::string_view path) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  if (path.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    Descend(L, path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

}  // namespace

void PushLuaPath(lua_State* L, std::string_view path) { PushPath(L, path); }

LuaRef FindLuaTable(const LuaEnv& env, std::string_view path) {
  lua_State* L = env.L();
  if (L == nullptr) return {};
  PushPath(L, path);
  LuaRef table = lua_type(L, -1) == LUA_TTABLE ? LuaRef::FromStack(L, -1) : LuaRef();
  lua_pop(L, 1);
  return table;
}

LuaRef FindLuaValue(const LuaEnv& env, std::string_view path) {
  lua_State* L = env.L();
  if (L == nullptr) return {};
  PushPath(L, path);
  LuaRef value = LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
  return value;
}

}  // namespace kingdoms
