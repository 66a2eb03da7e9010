// UTF-8 checks for received text: a received "string" becomes a Lua string of valid UTF-8, in
// which every ill-formed sequence is replaced by U+FFFD (EF BF BD), one replacement per maximal
// ill-formed subpart (the usual decoder rule).
//
// Thread-safety: stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <span>

namespace kingdoms {

// The bytes are all below 0x80 (ASCII, and so valid UTF-8): a word at a time, the last word
// overlapping the one before it. Inline, since the codec asks it of every text it reads.
inline bool IsAscii(const std::uint8_t* p, std::size_t n) {
  if (n >= 8) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t word = 0;
    for (std::size_t at = 0; n - at > 8; at += 8) {
      std::memcpy(&word, p + at, 8);
      if ((word & kHighBits) != 0) return false;
    }
    std::memcpy(&word, p + n - 8, 8);
    return (word & kHighBits) == 0;
  }
  if (n >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    return ((first | last) & 0x80808080u) == 0;
  }
  std::uint8_t bits = 0;
  for (std::size_t at = 0; at < n; ++at) bits |= p[at];
  return bits < 0x80;
}

bool IsValidUtf8(std::span<const std::uint8_t> pBytes);

// Pushes pBytes as a Lua string with ill-formed sequences replaced.
// REQUIRES: inside a protected Lua call (building the string may raise a memory error).
void PushUtf8Text(lua_State* L, std::span<const std::uint8_t> pBytes);

}  // namespace kingdoms
