/*
 * Carries arguments between MessageArg and the Lua stack in both directions. CastType reads a
 * stack slot, and an absent result means that the value does not fit the type. The two Make
 * functions wrap a script function in an AnyCallback whose invoker pushes the arguments and runs
 * the function through ProtectedCall, so a script error ends there and does not reach the
 * broadcaster.
 */
#include "scripting/messenger_lua_values.h"

#include <cmath>
#include <limits>

#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

// The number at `index` as an integer of [minimum, maximum], rounded to even.
template <class T>
std::optional<T> CastInteger(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  // Lua integers are compared as integers, because a double cannot hold every 64-bit value: 2^53 +
  // 1 would come back as 2^53.
  if (lua_isinteger(L, index)) {
    const lua_Integer value = lua_tointeger(L, index);
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(value);
  }
  const double rounded = std::nearbyint(lua_tonumber(L, index));
  // The upper bound 2^63 (or 2^31) is exact in a double; the value must stay below it.
  const double lowest = static_cast<double>(std::numeric_limits<T>::min());
  // For int32_t, 2147483647.4 rounds to 2147483647 and passes, while 2147483647.5 rounds to
  // 2147483648 and is refused. Written as a negation so that NaN, for which both comparisons are
  // false, is refused too.
  if (!(rounded >= lowest && rounded < -lowest)) return std::nullopt;
  return static_cast<T>(rounded);
}

// Stack: traceback handler, function, arguments. Calls, logs a failure, and pops everything.
void ProtectedCall(lua_State* L, int base, int argumentCount) {
  if (lua_pcall(L, argumentCount, 0, base) != LUA_OK) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // lua_tolstring gives null for an error object such as a table, and a std::string must not be
    // built from null.
    const std::string error = text != nullptr ? std::string(text, length) : "(error object is not a string)";
    PlatformLog::Write(LogType::Error, "Lua call failed: " + error);
  }
  // The handler sits at base, so cutting to base - 1 removes it together with any error object.
  lua_settop(L, base - 1);
}

void CallFunction(const LuaRef& function, const LuaRef* self, std::span<const MessageArg> args) {
  lua_State* L = function.state();
  if (L == nullptr) return;
  // Pushed before the function, because lua_pcall needs the handler's index to lie below the
  // function and its arguments.
  lua_pushcfunction(L, &lua_detail::TracebackHandler);
  const int base = lua_gettop(L);
  function.Push(L);
  if (self != nullptr) self->Push(L);
  for (const MessageArg& arg : args) PushMessageArg(L, arg);
  // self counts as an argument: with two broadcast arguments and a self, Lua receives three.
  ProtectedCall(L, base, static_cast<int>(args.size()) + (self != nullptr ? 1 : 0));
}

// The argument built in place: g++ 12 with AddressSanitizer at -O2 reports a moved temporary
// variant's string as maybe uninitialized (a false positive) when the optional is built from one.
template <class T, class... V>
std::optional<MessageArg> Arg(V&&... values) {
  return std::optional<MessageArg>(std::in_place, std::in_place_type<T>, std::forward<V>(values)...);
}

}  // namespace

void PushMessageArg(lua_State* L, const MessageArg& arg) {
  std::visit(
      [L](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, LuaRef>) {
          value.Push(L);
        } else {
          lua_detail::PushValue(L, value);
        }
      },
      arg);
}

std::optional<MessageArg> CastType(lua_State* L, int index, ParamType type) {
  switch (type) {
    case ParamType::kInt:
      if (auto value = CastInteger<std::int32_t>(L, index)) return Arg<std::int32_t>(*value);
      return std::nullopt;
    case ParamType::kLong:
      if (auto value = CastInteger<std::int64_t>(L, index)) return Arg<std::int64_t>(*value);
      return std::nullopt;
    case ParamType::kFloat:
      if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
      return Arg<float>(static_cast<float>(lua_tonumber(L, index)));
    case ParamType::kDouble:
      if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
      return Arg<double>(static_cast<double>(lua_tonumber(L, index)));
    case ParamType::kBool:
      if (lua_type(L, index) != LUA_TBOOLEAN) return std::nullopt;
      return Arg<bool>(lua_toboolean(L, index) != 0);
    case ParamType::kString: {
      // The type is tested first because lua_tolstring would accept a number and turn the stack
      // slot itself into a string. Passing the length keeps embedded zero bytes.
      if (lua_type(L, index) != LUA_TSTRING) return std::nullopt;
      size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      return Arg<std::string>(text, length);
    }
    case ParamType::kObject:
      return Arg<LuaRef>(LuaRef::FromStack(L, index));
  }
  return std::nullopt;
}

AnyCallback MakeLuaFunctionCallback(CallbackSignature signature, LuaRef function) {
  // The key takes its own copy of the reference before the lambda below moves the original away.
  CallbackKey key = CallbackKey::ForLuaValue(function);
  return AnyCallback(std::move(signature), std::move(key),
                     [function = std::move(function)](std::span<const MessageArg> args) {
                       CallFunction(function, nullptr, args);
                     });
}

AnyCallback MakeLuaMemberCallback(CallbackSignature signature, LuaRef holder, std::string member, LuaRef function,
                                  LuaRef self) {
  CallbackKey key = CallbackKey::ForMember(std::move(holder), std::move(member));
  return AnyCallback(std::move(signature), std::move(key),
                     [function = std::move(function), self = std::move(self)](std::span<const MessageArg> args) {
                       CallFunction(function, self.IsEmpty() ? nullptr : &self, args);
                     });
}

}  // namespace kingdoms
