/*
 * Keeps the lifetime of registry references and the raising of errors in one place. References
 * dropped on the main thread are freed at once; those from other threads wait in a mutex-guarded
 * queue until the main thread drains it, because a Lua state must not be used concurrently.
 */
#include "platform/lua/lua_core.h"

#include "platform/device/platform_log.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace lua_detail {

void EnvCore::Release(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  if (std::this_thread::get_id() == mainThread) {
    if (state != nullptr) luaL_unref(state, LUA_REGISTRYINDEX, ref);
    return;
  }
  std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.push_back(ref);
}

void EnvCore::Drain() {
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Swapping keeps the lock short. With the state gone, the taken numbers are simply dropped,
    // since the registry went with it.
    refs.swap(queue_);
  }
  if (state == nullptr) return;
  for (int ref : refs) luaL_unref(state, LUA_REGISTRYINDEX, ref);
}

size_t EnvCore::QueuedCount() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

int RaisePending(lua_State* L) {
  std::string& message = CoreOf(L).pendingError;
  lua_pushlstring(L, message.data(), message.size());
  // Lua has copied the text by now, and lua_error never returns, so the clearing has to happen
  // here.
  message.clear();
  return lua_error(L);
}

int TracebackHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (message == nullptr) {
    if (luaL_callmeta(L, 1, "__tostring") != 0 && lua_type(L, -1) == LUA_TSTRING) return 1;
    message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

}  // namespace lua_detail

void LuaStackCheck::ReportImbalance() const {
  PlatformLog::Write(LogType::Error, "Lua stack is off by " + std::to_string(Surplus()) + " values");
}

}  // namespace kingdoms
