/*
 * Builds the messages for failed calls from Lua and picks the candidate to run for an overloaded
 * function. The message helpers only store text in CoreOf(L).pendingError; RaisePending raises it
 * after their strings are destroyed, since the raise skips C++ destructors. DispatchOverloads runs
 * the first candidate that fits, so their order decides between overlapping ones.
 */
#include "platform/lua/lua_glue.h"

namespace kingdoms::lua_detail {
namespace {

// The name the running function was called by ("SetActive"), or "?".
std::string RunningFunctionName(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the C function now running; Lua may know no name for it, hence the fallback.
  if (lua_getstack(L, 0, &ar) != 0 && lua_getinfo(L, "n", &ar) != 0 && ar.name != nullptr) return ar.name;
  return "?";
}

std::string DescribeArguments(lua_State* L, int given) {
  std::string types;
  for (int i = 1; i <= given; ++i) {
    if (i > 1) types += ", ";
    const ObjectBox* box = ToBox(L, i);
    types += box != nullptr ? box->cls->name : std::string(luaL_typename(L, i));
  }
  return types;
}

void SetNoOverloadError(lua_State* L, const OverloadSet& set, int given) {
  CoreOf(L).pendingError = "no overload of '" + set.name + "' takes (" + DescribeArguments(L, given) + ")";
}

}  // namespace

void SetCallError(lua_State* L, const std::string& message) {
  CoreOf(L).pendingError = RunningFunctionName(L) + ": " + message;
}

void SetArgumentError(lua_State* L, int argument, const std::string& message) {
  CoreOf(L).pendingError =
      "bad argument #" + std::to_string(argument) + " to '" + RunningFunctionName(L) + "' (" + message + ")";
}

void SetSelfError(lua_State* L, const std::string& error, const void* typeKey) {
  SetCallError(L, "bad self (" + (error.empty() ? TypeMismatch(L, 1, ClassName(L, typeKey)) : error) + ")");
}

void SetExceptionError(lua_State* L, const char* what) {
  SetCallError(L, what != nullptr ? std::string("native exception: ") + what : "native exception of unknown type");
}

int RaiseArityError(lua_State* L, int given, int minimum, int maximum) {
  {
    // The block ends the string's life before RaisePending jumps out. Minimum 1, maximum 3 and
    // given 4 read "expected 1 to 3 arguments, got 4".
    std::string expected = std::to_string(minimum);
    if (maximum != minimum) expected += " to " + std::to_string(maximum);
    SetCallError(L, "expected " + expected + " arguments, got " + std::to_string(given));
  }
  return RaisePending(L);
}

int DispatchOverloads(lua_State* L) {
  const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int given = lua_gettop(L);
  const bool single = set->candidates.size() == 1;
  for (const OverloadSet::Candidate& candidate : set->candidates) {
    if (given < candidate.minArgs || given > candidate.maxArgs) continue;
    // A lone candidate skips the type test, so its own call can report which argument is wrong.
    if (!single && !candidate.matches(L, given)) continue;
    // With maxArgs 4 and two defaults this is 3: a call with one argument gets nil for 2, then
    // defaults[0] and defaults[1] for 3 and 4.
    const int firstDefault = candidate.maxArgs - static_cast<int>(candidate.defaults.size()) + 1;
    for (int index = given + 1; index <= candidate.maxArgs; ++index) {
      if (index >= firstDefault) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, candidate.defaults[static_cast<size_t>(index - firstDefault)]);
      } else {
        lua_pushnil(L);
      }
    }
    return candidate.call(L);
  }
  SetNoOverloadError(L, *set, given);
  return RaisePending(L);
}

}  // namespace kingdoms::lua_detail
