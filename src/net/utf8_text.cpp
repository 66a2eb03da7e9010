#include "net/utf8_text.h"


namespace kingdoms {
namespace {

// The length of the well-formed sequence at pBytes[at], or 0 when it is ill-formed; in that case
// pSkip is the length of its maximal ill-formed subpart (at least 1).
std::size_t SequenceLength(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t& skip) {
  const std::uint8_t lead = bytes[at];
  skip = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const std::uint8_t next = bytes[at + i];
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    skip = i + 1;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::span<const std::uint8_t> pBytes) {
  if (IsAscii(pBytes.data(), pBytes.size())) return true;
  std::size_t at = 0;
  while (at < pBytes.size()) {
    if (pBytes[at] < 0x80) {
      ++at;
      continue;
    }
    std::size_t skip = 0;
    const std::size_t length = SequenceLength(pBytes, at, skip);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void PushUtf8Text(lua_State* L, std::span<const std::uint8_t> pBytes) {
  if (IsValidUtf8(pBytes)) {
    lua_pushlstring(L, reinterpret_cast<const char*>(pBytes.data()), pBytes.size());
    return;
  }
  luaL_Buffer text;
  luaL_buffinit(L, &text);
  std::size_t at = 0;
  while (at < pBytes.size()) {
    std::size_t skip = 0;
    const std::size_t length = SequenceLength(pBytes, at, skip);
    if (length == 0) {
      luaL_addlstring(&text, "\xEF\xBF\xBD", 3);
      at += skip;
    } else {
      luaL_addlstring(&text, reinterpret_cast<const char*>(pBytes.data() + at), length);
      at += length;
    }
  }
  luaL_pushresult(&text);
}

}  // namespace kingdoms
