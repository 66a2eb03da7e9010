/*
 * Non-template helpers for the LuaValue conversions: they word type errors, read numbers without
 * accepting strings, and build vector tables.
 */
#include "platform/lua/lua_value.h"

namespace kingdoms::lua_detail {

std::string TypeMismatch(lua_State* L, int index, const char* expected) {
  const ObjectBox* box = ToBox(L, index);
  return std::string(expected) + " expected, got " + (box != nullptr ? box->cls->name : luaL_typename(L, index));
}

bool ToExactInteger(lua_State* L, int index, lua_Integer& out) {
  // lua_tointegerx would also convert a string such as "10", so the type is tested first; 2.0 then
  // gives 2 and 2.5 fails.
  if (lua_type(L, index) != LUA_TNUMBER) return false;
  int isInteger = 0;
  out = lua_tointegerx(L, index, &isInteger);
  return isInteger != 0;
}

bool ReadNumberField(lua_State* L, int index, const char* name, const float* fallback, float& out) {
  const int table = lua_absindex(L, index);
  lua_pushstring(L, name);
  const int type = lua_rawget(L, table);
  bool ok = true;
  if (type == LUA_TNUMBER) {
    out = static_cast<float>(lua_tonumber(L, -1));
  } else if (type == LUA_TNIL && fallback != nullptr) {
    out = *fallback;
  } else {
    // A present value of the wrong type fails even with a fallback: z = "1" is rejected, a missing
    // z is not.
    ok = false;
  }
  lua_pop(L, 1);
  return ok;
}

// Requires `count` <= 3, the length of kNames.
void PushVector(lua_State* L, const float* components, int count) {
  static const char* const kNames[] = {"x", "y", "z"};
  lua_createtable(L, 0, count);
  for (int i = 0; i < count; ++i) {
    lua_pushnumber(L, static_cast<lua_Number>(components[i]));
    lua_setfield(L, -2, kNames[i]);
  }
}

}  // namespace kingdoms::lua_detail
