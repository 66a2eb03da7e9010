// The UI elements that scripts see under Native:
//
//   RawImage   texture (read and write; a texture set from a script is borrowed, its bundle owns
//              it); a component type scripts can get and add by name
//
// Thread-safety: main thread only. REQUIRES: RegisterEngineBindings and
// RegisterAssetTypeBindings ran on `env`.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterUiBindings(LuaEnv& env);

}  // namespace kingdoms
