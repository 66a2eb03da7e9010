// A module searcher over a native script loader: require("A.B") asks the loader for the module's
// source (the loader may rewrite the name into the path that error messages show) and compiles
// it as text (precompiled chunks are refused).
//
// The searcher takes the place of Lua's file-system searchers (Lua files and C libraries on disk
// are never loaded; scripts come from the verified script bundle only) and follows the preload
// searcher. A module the loader does not give is not found: require fails with Lua's own message;
// a module whose source does not compile makes require fail with the compiler's message.
//
// Thread-safety: main thread of the environment only.
// Private to its folder: only files of scripting include this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/lua/lua_env.h"

namespace kingdoms {

// Returns the module's source, or nothing; `filepath` comes in as the module name and leaves as
// the chunk name of the source.
using ModuleLoader = std::optional<std::vector<std::uint8_t>> (*)(std::string& filepath);

void AddModuleSearcher(LuaEnv& env, ModuleLoader loader);

}  // namespace kingdoms
