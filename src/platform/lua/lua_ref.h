// LuaRef: a native handle on one Lua value (a table, a function, anything), held in the
// environment's registry for as long as some copy of the handle exists.
//
// Copies share one registry slot; the slot is freed when the last copy goes away. If that
// happens on the environment's main thread the slot is freed at once; on any other thread it is
// queued and freed by the next LuaEnv::Tick() on the main thread. After the environment is
// disposed every operation does nothing: Push gives nil, Call fails without logging, Get is
// absent.
//
// Calls never throw and never let a Lua error unwind through native frames: errors are caught
// with a traceback, written to the platform log at error level and returned in the result.
// Table access is raw (no metamethods run), so it cannot raise either.
//
// Thread-safety: copying and destroying may happen on any thread; everything else (Push, Call,
// Get, Set, FromStack) belongs to the environment's main thread. REQUIRES: the lua_State given to
// Push belongs to the same environment.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/lua/lua_core.h"

namespace kingdoms {

template <class R>
struct LuaCallResult {
  bool ok = false;
  std::optional<R> value;
  std::string error;
  explicit operator bool() const { return ok; }
};

template <>
struct LuaCallResult<void> {
  bool ok = false;
  std::string error;
  explicit operator bool() const { return ok; }
};

class LuaRef {
 public:
  LuaRef() = default;

  // A handle on the value at `index` of L's stack; nil gives an empty handle. Leaves the stack
  // as it is.
  static LuaRef FromStack(lua_State* L, int index);

  // True when the handle holds nothing (nil, default-constructed, or the environment is gone).
  bool IsEmpty() const { return type() == LUA_TNIL; }
  // The Lua type of the value (LUA_TNIL when empty).
  int type() const;
  bool IsFunction() const { return type() == LUA_TFUNCTION; }
  bool IsTable() const { return type() == LUA_TTABLE; }
  // The environment's main state, or nullptr when empty or disposed.
  lua_State* state() const;

  // Pushes the value onto L (nil when empty or disposed). Always pushes exactly one value.
  void Push(lua_State* L) const;
  // Same value (raw equality); two empty handles are equal.
  bool RawEquals(const LuaRef& other) const;
  bool RawEquals(lua_State* L, int index) const;

  // Calls the value with `args`. `R` void: results are dropped. Otherwise the first result is
  // converted to R (std::tuple<...> takes that many results); a result that does not convert
  // fails the call. Errors are logged and returned, never thrown.
  template <class R = void, class... A>
  LuaCallResult<R> Call(const A&... args) const;

  // Raw table access. Get is absent when this is not a table, the key is absent or the value
  // does not convert to V; Set returns false when this is not a table (or the key is nil).
  template <class V, class K>
  std::optional<V> Get(const K& key) const;
  template <class K, class V>
  bool Set(const K& key, const V& value) const;

 private:
  struct Slot {
    Slot(std::shared_ptr<lua_detail::EnvCore> c, int r) : core(std::move(c)), ref(r) {}
    ~Slot() { core->Release(ref); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    std::shared_ptr<lua_detail::EnvCore> core;
    int ref;
  };

  // The state to push onto, after checking that L belongs to the same live environment.
  lua_State* LiveState() const { return slot_ && slot_->core->state ? slot_->core->state : nullptr; }
  static void ReportCallFailure(const std::string& error);
  static std::string ResultMismatch(lua_State* L, int index, int position);

  std::shared_ptr<Slot> slot_;
};

}  // namespace kingdoms

#include "platform/lua/lua_value.h"

namespace kingdoms {
namespace lua_detail {

template <class R>
struct CallResults {
  static constexpr int kCount = 1;
  static bool Convert(lua_State* L, int first, LuaCallResult<R>& out, int& badPosition) {
    R value{};
    std::string ignored;
    if (!LuaValue<R>::Get(L, first, value, ignored)) {
      badPosition = 1;
      return false;
    }
    out.value = std::move(value);
    return true;
  }
};

template <class... T>
struct CallResults<std::tuple<T...>> {
  static constexpr int kCount = sizeof...(T);
  static bool Convert(lua_State* L, int first, LuaCallResult<std::tuple<T...>>& out, int& badPosition) {
    std::tuple<T...> values;
    return ConvertEach(L, first, values, out, badPosition, std::index_sequence_for<T...>{});
  }
  template <size_t... I>
  static bool ConvertEach(lua_State* L, int first, std::tuple<T...>& values, LuaCallResult<std::tuple<T...>>& out,
                          int& badPosition, std::index_sequence<I...>) {
    std::string ignored;
    badPosition = 0;
    const bool ok = ((LuaValue<T>::Get(L, first + static_cast<int>(I), std::get<I>(values), ignored) ||
                      (badPosition = static_cast<int>(I) + 1, false)) &&
                     ...);
    if (ok) out.value = std::move(values);
    return ok;
  }
};

}  // namespace lua_detail

template <class R, class... A>
LuaCallResult<R> LuaRef::Call(const A&... args) const {
  LuaCallResult<R> result;
  lua_State* L = LiveState();
  if (L == nullptr) {
    result.error = "the Lua environment is gone";
    return result;
  }
  constexpr int kArgs = static_cast<int>(sizeof...(A));
  constexpr int kResults = [] {
    if constexpr (std::is_void_v<R>) {
      return 0;
    } else {
      return lua_detail::CallResults<R>::kCount;
    }
  }();
  // Stack: handler, function, arguments; afterwards handler and results (or the error).
  lua_pushcfunction(L, &lua_detail::TracebackHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  (lua_detail::PushValue(L, args), ...);
  if (lua_pcall(L, kArgs, kResults, -(kArgs + 2)) != LUA_OK) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    result.error = text != nullptr ? std::string(text, length) : std::string("(error object is not a string)");
    lua_pop(L, 2);
    ReportCallFailure(result.error);
    return result;
  }
  if constexpr (std::is_void_v<R>) {
    result.ok = true;
  } else {
    int badPosition = 0;
    result.ok = lua_detail::CallResults<R>::Convert(L, -kResults, result, badPosition);
    if (!result.ok) {
      result.error = ResultMismatch(L, -kResults - 1 + badPosition, badPosition);
      ReportCallFailure(result.error);
    }
  }
  lua_pop(L, kResults + 1);
  return result;
}

template <class V, class K>
std::optional<V> LuaRef::Get(const K& key) const {
  lua_State* L = LiveState();
  if (L == nullptr) return std::nullopt;
  std::optional<V> result;
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_detail::PushValue(L, key);
    lua_rawget(L, -2);
    V value{};
    std::string ignored;
    if (lua_type(L, -1) != LUA_TNIL && LuaValue<V>::Get(L, -1, value, ignored)) result = std::move(value);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return result;
}

template <class K, class V>
bool LuaRef::Set(const K& key, const V& value) const {
  lua_State* L = LiveState();
  if (L == nullptr) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
  bool stored = false;
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_detail::PushValue(L, key);
    const int keyType = lua_type(L, -1);
    const bool badKey = keyType == LUA_TNIL || (keyType == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1));
    if (badKey) {
      lua_pop(L, 1);
    } else {
      lua_detail::PushValue(L, value);
      lua_rawset(L, -3);
      stored = true;
    }
  }
  lua_pop(L, 1);
  return stored;
}

}  // namespace kingdoms
