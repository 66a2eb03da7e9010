// The event bus as scripts see it, under Native:
//
//   MessageName    the event identifiers (MnOnPlayerWon, OnOpenWinUi, ...)
//   Messenger      AddListener(eventType, handler), RemoveListener(eventType, handler) (a handler
//                  is a Callback, or a Lua function, which is taken as a plain Callback),
//                  Broadcast(eventType), MarkAsPermanent, Cleanup, RemovedUIMgrOnBroad,
//                  PrintEventTable, OnListenerAdding(eventType, handler), OnListenerRemoved,
//                  permanentMessages (a sequence)
//   LuaMessenger   CreateDelegate(eventType, func) (nil when the identifier is not mapped),
//                  AddListener(eventType, callback), RemoveListener(eventType, callback),
//                  Broadcast(eventType, a1[, a2[, a3]]), MessageNameTypeMap (identifier to type
//                  name)
//   Callback       a callback value: type ("Callback<int>"), Invoke(...) (the arguments are cast
//                  to its parameter types as LuaMessenger.Broadcast casts them)
// A ListenerException or BroadcastException is raised as a Lua error carrying its message.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterMessengerBindings(LuaEnv& env);

}  // namespace kingdoms
