// LuaHelper as scripts see it (Native.LuaHelper; see lua_helper.h):
//   AddMissingComponent(go, typeName), CreateArrayInstance(itemType, itemCount),
//   CreateListInstance(itemType), CreateDictionaryInstance(keyType, valueType),
//   CreateActionDelegate(typeOrTarget, methodName[, paramTypes]),
//   CreateCallbackDelegate(typeOrTarget, methodName[, paramTypes])  (paramTypes: a sequence of
//   type names; delegates are Callback values, nil when they cannot be made).
//
// REQUIRES: RegisterEngineBindings and RegisterMessengerBindings ran on `env`.
// Thread-safety: main thread only.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterLuaHelperBindings(LuaEnv& env);

}  // namespace kingdoms
