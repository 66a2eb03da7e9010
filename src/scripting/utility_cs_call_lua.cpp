/*
 * Hands events seen by native code to callbacks that the scripts keep in one Lua table. Apart from
 * GetCanExitTime and the stack form of OnNetReceiveNetData, the entries go through CallVoid or
 * CallInt, which look the function up by its dotted path, skip the call when nothing is found and
 * pass the outcome back. GetCanExitTime makes its own call because it needs the answer. The stack
 * form works directly on a Lua stack: PushReceiveSlots must run first, and the index it returns
 * goes to each delivery.
 */
#include "scripting/utility_cs_call_lua.h"

#include <string>

#include "diagnostics/logger.h"
#include "platform/device/platform_log.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_path.h"

namespace kingdoms {
namespace {

// The function at "UtilityCSCallLua.<name>" of the host's environment, resolved now; empty when
// there is no environment or the path is missing.
LuaRef Resolve(std::string_view name) {
  // ExistingEnv only looks for an environment, so an event that arrives while there is no host
  // does not create one.
  LuaEnv* env = LuaManager::ExistingEnv();
  if (env == nullptr) return {};
  std::string path = UtilityCSCallLua::kLuaTableName;
  path += '.';
  path += name;
  return FindLuaValue(*env, path);
}

// A missing function counts as success with an empty error, because scripts need not define every
// callback. Only a call that was made and failed gives ok false.
template <class... A>
LuaCallResult<void> CallVoid(std::string_view name, const A&... args) {
  const LuaRef function = Resolve(name);
  if (function.IsEmpty()) return {true, {}};
  return function.Call<void>(args...);
}

// The int entries answer 0 whatever Lua does.
template <class... A>
LuaCallResult<int> CallInt(std::string_view name, const A&... args) {
  // The void call drops whatever the callback returns: one that returns 7 still answers 0 here.
  // The ok flag and the error text are carried over unchanged.
  LuaCallResult<void> called = CallVoid(name, args...);
  LuaCallResult<int> result;
  result.ok = called.ok;
  result.error = std::move(called.error);
  result.value = 0;
  return result;
}

// The receive callback's path, split once.
const LuaPath& ReceivePath() {
  // Built on first use and then kept. Only the split path is shared between deliveries; the
  // function it leads to is looked up each time.
  static const LuaPath path(std::string(UtilityCSCallLua::kLuaTableName) + ".OnNetReceiveNetData");
  return path;
}

}  // namespace

LuaCallResult<int> UtilityCSCallLua::OnNetReceiveNetData(const LuaRef& dataLuaTable) {
  return CallInt("OnNetReceiveNetData", dataLuaTable);
}
// Leaves three values on the stack: with three values already there, the handler lands at index 4,
// which is returned, and the two path keys at 5 and 6. They stay until the caller removes them,
// for example with lua_settop.
int UtilityCSCallLua::PushReceiveSlots(lua_State* L) {
  lua_pushcfunction(L, &lua_detail::TracebackHandler);
  // Taken before the keys are pushed, so that it names the handler.
  const int slots = lua_gettop(L);
  ReceivePath().PushKeys(L);
  return slots;
}

// Each return leaves the message table popped and the slots untouched, so the next delivery can
// use the same index.
LuaCallResult<int> UtilityCSCallLua::OnNetReceiveNetData(lua_State* L, int slots) {
  // Nothing with a destructor lives across the Lua calls: the caller runs this inside a
  // protected call of its own, which a memory error would leave by a long jump.
  // Looked up at every call: scripts may replace their callbacks at any time.
  ReceivePath().Push(L, slots + 1);
  // The table lies below the nil, so both are popped; a missing callback counts as success.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return {true, 0, {}};
  }
  // Stack: table, function -> table, function, table; the handler waits at `slots`.
  lua_pushvalue(L, -2);
  // The call consumes the function and the copied table; the original stays below for the pop.
  if (lua_pcall(L, 1, 0, slots) == LUA_OK) {
    lua_pop(L, 1);
    return {true, 0, {}};
  }
  // Lua owns this text and may collect it once it is popped, so it is copied into the result
  // first. The explicit length keeps embedded zero bytes, and text is null when the error is, say,
  // a table.
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  LuaCallResult<int> result{false, 0,
                            text != nullptr ? std::string(text, length) : std::string("(error object is not a string)")};
  // Removes the error value and the message table under it.
  lua_pop(L, 2);
  PlatformLog::Write(LogType::Error, "Lua call failed: " + result.error);
  return result;
}

LuaCallResult<int> UtilityCSCallLua::OnNetConnectStateChanged(int state) {
  return CallInt("OnNetConnectStateChanged", state);
}
LuaCallResult<int> UtilityCSCallLua::MapEditCreateArmy(const LuaRef& dataLuaTable) {
  return CallInt("MapEditCreateArmy", dataLuaTable);
}
LuaCallResult<int> UtilityCSCallLua::MapEditDeleteArmy(int id) { return CallInt("MapEditDeleteArmy", id); }
LuaCallResult<int> UtilityCSCallLua::MapEditSetMapProperty(int width, int height) {
  return CallInt("MapEditSetMapProperty", width, height);
}
LuaCallResult<int> UtilityCSCallLua::MapEditSetCameraOffset(int offsetX, int offsetY) {
  return CallInt("MapEditSetCameraOffset", offsetX, offsetY);
}
LuaCallResult<int> UtilityCSCallLua::MapEditTestRotate(int uid, int angle) { return CallInt("TestRotate", uid, angle); }

LuaCallResult<void> UtilityCSCallLua::DownloadExtendPackageProgress(int packageId, std::int64_t currentSize,
                                                                    std::int64_t totalSize, std::int64_t speed) {
  return CallVoid("OnDownloadExtendPackageProgress", packageId, currentSize, totalSize, speed);
}
LuaCallResult<void> UtilityCSCallLua::DownloadExtendPackageError(int packageId) {
  return CallVoid("OnDownloadExtendPackageError", packageId);
}
LuaCallResult<void> UtilityCSCallLua::DownloadExtendPackageFinish(int packageId) {
  return CallVoid("OnDownloadExtendPackageFinish", packageId);
}
LuaCallResult<void> UtilityCSCallLua::UnZipExtendPackage(int packageId) {
  return CallVoid("OnUnZipExtendPackage", packageId);
}
LuaCallResult<void> UtilityCSCallLua::UnZipExtendPackageFinish(int packageId) {
  return CallVoid("OnUnZipExtendPackageFinish", packageId);
}

LuaCallResult<void> UtilityCSCallLua::SDKLoginRspCallback(int code) { return CallVoid("SDKLoginRspCallback", code); }
LuaCallResult<void> UtilityCSCallLua::SDKLogoutRpCallback(int code) { return CallVoid("SDKLogoutRspCallback", code); }
LuaCallResult<void> UtilityCSCallLua::SDKExitGame(int code) { return CallVoid("SDKExitGame", code); }

LuaCallResult<void> UtilityCSCallLua::OnAnimationEvent(const LuaRef& table, GameObject* go,
                                                       std::string_view eventName) {
  return CallVoid("OnAnimationEvent", table, go, eventName);
}

// No function gives 35 with ok true, and a function that raises gives 0 with ok false. Otherwise
// the answer is used if it is a whole number, and 35 with a log line if not.
LuaCallResult<int> UtilityCSCallLua::GetCanExitTime() {
  LuaCallResult<int> result;
  result.value = kDefaultCanExitTime;
  const LuaRef function = Resolve("GetCanExitTime");
  if (function.IsEmpty()) {
    result.ok = true;
    return result;
  }
  LuaCallResult<LuaRef> called = function.Call<LuaRef>();
  result.ok = called.ok;
  if (!called.ok) {
    result.error = std::move(called.error);
    result.value = 0;
    return result;
  }
  const LuaRef& answer = *called.value;
  lua_State* L = answer.state();
  // An answer without a state has nothing to push and goes on to the log line and the default.
  if (L != nullptr) {
    answer.Push(L);
    int seconds = 0;
    std::string ignored;
    // The conversion's own error text is dropped; the log line below stands in for it.
    const bool whole = LuaValue<int>::Get(L, -1, seconds, ignored);
    lua_pop(L, 1);
    if (whole) {
      result.value = seconds;
      return result;
    }
  }
  Logger::LogError("UtilityCSCallLua.GetCanExitTime gave no whole number; the default of {0} seconds applies",
                   kDefaultCanExitTime);
  return result;
}

}  // namespace kingdoms
