// The meeting point of bus callbacks and Lua values: arguments pushed to script functions,
// script values cast to parameter types, and callbacks that call script functions.
//
// CastType turns the Lua value at a stack index into an argument of a parameter type:
//   int, long     a number; one with a fraction is rounded to the nearest integer (halves to
//                 even); a value outside the type's range does not convert
//   float, double any number
//   bool          a boolean;  string  a string (numbers are not taken for strings)
//   object        any value, unchanged (nil included)
// Anything else does not convert (absent).
//
// Script callbacks call their function in protected mode: an error is written to the platform
// log with its traceback and the call returns normally.
//
// Thread-safety: main thread of the Lua environment only. Every function leaves the stack as it
// found it.
// Private to its folder: only files of scripting include this header.
#pragma once

#include <optional>
#include <span>

#include "scripting/messenger_callback.h"

namespace kingdoms {

void PushMessageArg(lua_State* L, const MessageArg& arg);
std::optional<MessageArg> CastType(lua_State* L, int index, ParamType type);

// A callback of `signature` that calls `function` with the broadcast arguments; listeners made
// from the same function are the same listener.
AnyCallback MakeLuaFunctionCallback(CallbackSignature signature, LuaRef function);

// A callback of `signature` that calls `function` with `self` first (unless `self` is empty) and
// then the arguments; callbacks of the same `holder` and `member` are the same listener.
AnyCallback MakeLuaMemberCallback(CallbackSignature signature, LuaRef holder, std::string member, LuaRef function,
                                  LuaRef self);

}  // namespace kingdoms
