// LuaMessenger: the event bus for script code.
//
// Script functions become listeners through CreateDelegate, which gives them the callback type
// that MessageNameTypeMap names for their identifier (three identifiers, each mapped to the plain
// `Callback`); an identifier outside the map logs "You should register eventType : {0} first!"
// at error level and gives absent. AddListener and RemoveListener take callbacks of any kind (also
// those made by LuaHelper). Broadcast takes one to three script values: when the identifier has
// listeners, each value is cast to the corresponding parameter type of their signature
// (CastType, messenger_lua_values.h) and the listeners are called; a value count or a value that
// does not fit the signature is a BroadcastException, and nobody is called.
//
// Thread-safety: main thread only.
#pragma once

#include <map>
#include <optional>

#include "scripting/messenger.h"

namespace kingdoms {

class LuaMessenger {
 public:
  static const std::map<int, CallbackSignature>& MessageNameTypeMap();

  // REQUIRES: `function` is a Lua function.
  static std::optional<AnyCallback> CreateDelegate(int eventType, const LuaRef& function);

  static MessengerStatus AddListener(int eventType, const AnyCallback& handler);
  static void RemoveListener(int eventType, const AnyCallback& handler);

  // The values are the 1 to 3 Lua values at `first`.. of L's stack. Leaves the stack as it is.
  static MessengerStatus Broadcast(lua_State* L, int eventType, int first, int count);
};

}  // namespace kingdoms
