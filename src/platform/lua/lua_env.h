// LuaEnv: one Lua 5.4 state with the standard libraries and the binding layer's namespace table
// "Native" (plus Native.IsNull and the typed containers Native.List, Native.Dictionary and
// Native.Array, see native_containers.h).
//
// DoString runs a chunk in protected mode; a failure returns the error with a traceback and
// never unwinds through the caller. Global access is raw (a metatable on the global table is not
// consulted), so it cannot raise either. Tick() is the per-frame maintenance: it frees the
// registry references that were released on other threads. Dispose() closes the state; every
// LuaRef of the environment becomes inert, and every operation here does nothing afterwards
// (DoString fails, globals are absent).
//
// Thread-safety: main thread only (the thread that created the environment). LuaRef copies may
// be destroyed on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/lua/lua_core.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

class LuaEnv {
 public:
  struct RunResult {
    bool ok = false;
    std::string error;  // message and traceback when !ok
    explicit operator bool() const { return ok; }
  };

  LuaEnv();
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // The state for code that works on the raw C API; nullptr after Dispose.
  lua_State* L() const { return core_->state; }
  bool IsDisposed() const { return core_->state == nullptr; }

  // Compiles (text only, never precompiled chunks) and runs `code` as a chunk named `chunkName`.
  RunResult DoString(std::string_view code, std::string_view chunkName = "chunk");

  // The global `name` (an empty reference when absent).
  LuaRef Global(std::string_view name) const;
  template <class T>
  std::optional<T> GetGlobal(std::string_view name) const;
  template <class T>
  void SetGlobal(std::string_view name, const T& value);

  // A new empty table (an empty reference after Dispose).
  LuaRef NewTable();

  void Tick();
  void Dispose();

  // References released on other threads and not yet freed by Tick.
  size_t QueuedReleaseCount() const { return core_->QueuedCount(); }

  lua_detail::BindingRegistry& bindings() { return *bindings_; }

 private:
  void PushGlobals() const;

  std::shared_ptr<lua_detail::EnvCore> core_;
  std::unique_ptr<lua_detail::BindingRegistry> bindings_;
};

template <class T>
std::optional<T> LuaEnv::GetGlobal(std::string_view name) const {
  lua_State* state = L();
  if (state == nullptr) return std::nullopt;
  PushGlobals();
  lua_pushlstring(state, name.data(), name.size());
  std::optional<T> result;
  if (lua_rawget(state, -2) != LUA_TNIL) {
    T value{};
    std::string ignored;
    if (LuaValue<T>::Get(state, -1, value, ignored)) result = std::move(value);
  }
  lua_pop(state, 2);
  return result;
}

template <class T>
void LuaEnv::SetGlobal(std::string_view name, const T& value) {
  lua_State* state = L();
  if (state == nullptr) return;
  PushGlobals();
  lua_pushlstring(state, name.data(), name.size());
  lua_detail::PushValue(state, value);
  lua_rawset(state, -3);
  lua_pop(state, 1);
}

}  // namespace kingdoms
