/*
 * Stores a value under a dotted path in the Native table with raw access only, so the __index and
 * __newindex of a class table never run and cannot refuse a nested name.
 */
#include "platform/lua/lua_namespace.h"

#include <string_view>

namespace kingdoms::lua_detail {
namespace {

// Copies the fields of the table at `from` into the table at `to` (both absolute indexes).
void MergeFields(lua_State* L, int from, int to) {
  lua_pushnil(L);
  while (lua_next(L, from) != 0) {
    // lua_next needs the key left on the stack, so lua_rawset gets a copy of it.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, to);
  }
}

}  // namespace

void PlaceInNamespace(lua_State* L, const std::string& dottedName) {
  const int value = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, CoreOf(L).nativeTable);
  std::string_view rest = dottedName;
  for (size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    lua_pushlstring(L, rest.data(), dot);
    lua_pushvalue(L, -1);
    if (lua_rawget(L, -3) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_rawset(L, -5);
    }
    lua_remove(L, -2);  // the key
    lua_remove(L, -2);  // the outer table
    rest.remove_prefix(dot + 1);
  }
  lua_pushlstring(L, rest.data(), rest.size());
  lua_pushvalue(L, -1);
  // Merging before the store keeps names registered earlier: Outer placed after Outer.Inner
  // receives Inner, and on a name clash the older field wins.
  if (lua_rawget(L, -3) == LUA_TTABLE && lua_type(L, value) == LUA_TTABLE) MergeFields(L, lua_gettop(L), value);
  lua_pop(L, 1);
  lua_pushvalue(L, value);
  lua_rawset(L, -3);
  lua_settop(L, value - 1);
}

}  // namespace kingdoms::lua_detail
