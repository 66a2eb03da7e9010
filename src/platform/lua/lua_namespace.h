// The global namespace table "Native" under which every bound class and enumeration lives, with
// dotted names for nesting ("Outer.Inner" is Native.Outer.Inner).
//
// Thread-safety: main thread of the environment only.
// Private to its folder: only files of platform/lua include this header.
#pragma once

#include <string>

#include "platform/lua/lua_core.h"

namespace kingdoms::lua_detail {

// Pops the value on top of the stack and stores it as Native.<dottedName>, creating plain tables
// for missing intermediate names. A table already stored there (holding names nested in it that
// were registered first) has its fields copied into the new value when that is a table.
void PlaceInNamespace(lua_State* L, const std::string& dottedName);

}  // namespace kingdoms::lua_detail
