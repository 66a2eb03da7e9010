#include "scripting/lua_updater.h"

#include <string>

#include "diagnostics/logger.h"
#include "platform/core/player.h"
#include "scripting/lua_path.h"

namespace kingdoms {
namespace {

// Logs "<prefix><message>\n<trace>" for the error on top of the stack (the traceback handler
// gives "message\nstack traceback:..." in one text) and pops it. Out of line, so the call path
// stays free of string work until a call fails.
[[gnu::noinline, gnu::cold]] void ReportTickError(lua_State* L, const char* prefix) {
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  std::string line(prefix);
  if (text != nullptr) {
    line.append(text, length);
  } else {
    line += "(error object is not a string)";
  }
  lua_pop(L, 1);
  Logger::LogError(line);
}

}  // namespace

int LuaUpdater::BindTick(const LuaEnv& env, std::string_view global) {
  const LuaRef tick = FindLuaValue(env, global);
  if (!tick.IsFunction()) return LUA_NOREF;
  lua_State* L = core->state;
  tick.Push(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaUpdater::Restart(LuaEnv& luaEnv) {
  OnDispose();
  lua_State* L = luaEnv.L();
  if (L == nullptr) return;
  core = lua_detail::CoreOf(L).shared_from_this();
  luaUpdate = BindTick(luaEnv, "Update");
  luaLateUpdate = BindTick(luaEnv, "LateUpdate");
  luaFixedUpdate = BindTick(luaEnv, "FixedUpdate");
  const LuaRef receive = FindLuaValue(luaEnv, "NetMgr.ReceiveData");
  luaReceiveNetData = receive.IsFunction() ? receive : LuaRef();
}

void LuaUpdater::OnDispose() {
  if (core) {
    for (int* ref : {&luaUpdate, &luaLateUpdate, &luaFixedUpdate}) {
      core->Release(*ref);
      *ref = LUA_NOREF;
    }
    core.reset();
  }
  luaReceiveNetData = LuaRef();
}

// One protected call with the traceback handler below the function, as every protected call of
// the host has it.
void LuaUpdater::CallTick(int ref, const char* errorPrefix, int argumentCount, double first, double second) {
  if (ref == LUA_NOREF) return;
  lua_State* L = core->state;
  if (L == nullptr) return;
  lua_pushcfunction(L, &lua_detail::TracebackHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  if (argumentCount > 0) lua_pushnumber(L, first);
  if (argumentCount > 1) lua_pushnumber(L, second);
  if (lua_pcall(L, argumentCount, 0, -(argumentCount + 2)) != LUA_OK) ReportTickError(L, errorPrefix);
  lua_pop(L, 1);
}

void LuaUpdater::CallUpdate(double deltaTime, double unscaledDeltaTime) {
  CallTick(luaUpdate, "luaUpdate err : ", 2, deltaTime, unscaledDeltaTime);
}

void LuaUpdater::CallLateUpdate() { CallTick(luaLateUpdate, "luaLateUpdate err : ", 0); }

void LuaUpdater::CallFixedUpdate(double fixedDeltaTime) {
  CallTick(luaFixedUpdate, "luaFixedUpdate err : ", 1, fixedDeltaTime);
}

LuaCallResult<void> LuaUpdater::ReceiveNetData(const LuaRef& table) {
  if (luaReceiveNetData.IsEmpty()) return {true, {}};
  return luaReceiveNetData.Call<void>(table);
}

void LuaUpdater::Update() { CallUpdate(Time::deltaTime(), Time::unscaledDeltaTime()); }
void LuaUpdater::LateUpdate() { CallLateUpdate(); }
void LuaUpdater::FixedUpdate() { CallFixedUpdate(Time::fixedDeltaTime()); }

}  // namespace kingdoms
