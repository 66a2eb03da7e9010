// UTF-8 checks for received text: a received "string" becomes a Lua string of valid UTF-8, in
// which every ill-formed sequence is replaced by U+FFFD (EF BF BD), one replacement per maximal
// ill-formed subpart (the usual decoder rule).
//
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <lua.hpp>
#include <span>

namespace kingdoms {

bool IsValidUtf8(std::span<const std::uint8_t> pBytes);

// Pushes pBytes as a Lua string with ill-formed sequences replaced.
// REQUIRES: inside a protected Lua call (building the string may raise a memory error).
void PushUtf8Text(lua_State* L, std::span<const std::uint8_t> pBytes);

}  // namespace kingdoms
