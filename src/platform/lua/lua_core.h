// The per-state bookkeeping shared by the environment, its references and the binding glue.
//
// Every lua_State made by LuaEnv carries a pointer to its EnvCore in the state's extra space, so
// glue code that only has the lua_State finds the bookkeeping in O(1). References (LuaRef) share
// ownership of the core, so they can outlive the environment: once it is disposed, `state` is
// nullptr and they do nothing.
//
// Thread-safety: `Release` may be called from any thread; everything else belongs to the
// environment's main thread.
#pragma once

#include <lua.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kingdoms {

// Conversions between Lua values and native types; specialised in platform/lua/lua_value.h.
// The primary template stands for "not a value type": class types are bound objects.
template <class T, class Enable = void>
struct LuaValue {
  static constexpr bool kValueType = false;
};

namespace lua_detail {

class BindingRegistry;

struct EnvCore : std::enable_shared_from_this<EnvCore> {
  lua_State* state = nullptr;  // nullptr once the environment is disposed
  std::thread::id mainThread;
  BindingRegistry* bindings = nullptr;
  // Registry references of the identity caches (weak-valued tables).
  int engineObjectCache = LUA_NOREF;
  int plainObjectCache = LUA_NOREF;
  int nativeTable = LUA_NOREF;  // the global namespace table "Native"
  // The message of an error that glue code raises once its own frame has unwound.
  std::string pendingError;

  // Releases a registry reference now (main thread, live state) or queues it for Drain.
  void Release(int ref);
  // Frees the queued references. Main thread only.
  void Drain();
  size_t QueuedCount();

 private:
  std::mutex queueMutex_;
  std::vector<int> queue_;
};

inline EnvCore& CoreOf(lua_State* L) { return **static_cast<EnvCore**>(lua_getextraspace(L)); }

// Raises the error stored in CoreOf(L).pendingError; never returns. Called as
// `return RaisePending(L);` from a glue frame whose non-trivial locals are already gone, so the
// longjmp skips no destructor.
int RaisePending(lua_State* L);

// The message handler of every protected call: the error text plus a traceback.
int TracebackHandler(lua_State* L);

// Pushes any convertible value (defined in platform/lua/lua_value.h).
template <class T>
void PushValue(lua_State* L, const T& value);

}  // namespace lua_detail
}  // namespace kingdoms
