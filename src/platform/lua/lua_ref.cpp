/*
 * Stores a Lua value in a registry slot and reads it back by slot number. Reads go through
 * LiveState() first, so an empty handle or a disposed environment behaves as nil.
 */
#include "platform/lua/lua_ref.h"

#include "platform/device/platform_log.h"

namespace kingdoms {

LuaRef LuaRef::FromStack(lua_State* L, int index) {
  LuaRef ref;
  if (lua_isnoneornil(L, index)) return ref;
  // luaL_ref pops what it stores, so a copy is pushed to leave the caller's stack unchanged.
  lua_pushvalue(L, index);
  const int slot = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_detail::EnvCore& core = lua_detail::CoreOf(L);
  // The core is owned by a shared_ptr in LuaEnv; handles share it.
  ref.slot_ = std::make_shared<Slot>(core.shared_from_this(), slot);
  return ref;
}

int LuaRef::type() const {
  lua_State* L = LiveState();
  if (L == nullptr) return LUA_TNIL;
  const int t = lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  lua_pop(L, 1);
  return t;
}

lua_State* LuaRef::state() const { return LiveState(); }

void LuaRef::Push(lua_State* L) const {
  lua_State* own = LiveState();
  // Slot numbers only have meaning in the registry that issued them, so a state from another
  // environment gets nil.
  if (own == nullptr || &lua_detail::CoreOf(L) != slot_->core.get()) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
}

bool LuaRef::RawEquals(const LuaRef& other) const {
  lua_State* L = LiveState();
  if (L == nullptr) return other.LiveState() == nullptr || other.IsEmpty();
  Push(L);
  const bool equal = other.RawEquals(L, -1);
  lua_pop(L, 1);
  return equal;
}

bool LuaRef::RawEquals(lua_State* L, int index) const {
  // Push raises the top: a relative -1 would then name the pushed copy and compare it with itself.
  const int absolute = lua_absindex(L, index);
  Push(L);
  const bool equal = lua_rawequal(L, -1, absolute) != 0;
  lua_pop(L, 1);
  return equal;
}

void LuaRef::ReportCallFailure(const std::string& error) {
  PlatformLog::Write(LogType::Error, "Lua call failed: " + error);
}

std::string LuaRef::ResultMismatch(lua_State* L, int index, int position) {
  return "result #" + std::to_string(position) + " has the wrong type (" + luaL_typename(L, index) + ")";
}

}  // namespace kingdoms
