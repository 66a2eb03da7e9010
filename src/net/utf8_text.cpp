#include "net/utf8_text.h"

#include <array>

namespace kingdoms {
namespace {

// What a lead byte starts: the length of its form (0: no well-formed sequence starts with it,
// ASCII included) and the range of the byte after it, narrower after E0, ED, F0 and F4 (no
// overlong forms, no surrogates, nothing above U+10FFFF); later bytes are 80..BF.
struct LeadForm {
  std::uint8_t length;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr std::array<LeadForm, 256> kLeadForms = [] {
  std::array<LeadForm, 256> forms{};
  for (int lead = 0xC2; lead <= 0xDF; ++lead) forms[lead] = {2, 0x80, 0xBF};
  for (int lead = 0xE0; lead <= 0xEF; ++lead) forms[lead] = {3, 0x80, 0xBF};
  for (int lead = 0xF0; lead <= 0xF4; ++lead) forms[lead] = {4, 0x80, 0xBF};
  forms[0xE0].low = 0xA0;
  forms[0xED].high = 0x9F;
  forms[0xF0].low = 0x90;
  forms[0xF4].high = 0x8F;
  return forms;
}();

constexpr bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at pBytes[at], or 0 when it is ill-formed; in that case
// pSkip is the length of its maximal ill-formed subpart (at least 1).
std::size_t SequenceLength(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t& skip) {
  const std::uint8_t lead = bytes[at];
  skip = 1;
  if (lead < 0x80) return 1;
  const LeadForm form = kLeadForms[lead];
  std::uint8_t low = form.low;
  std::uint8_t high = form.high;
  for (std::size_t i = 1; i < form.length; ++i) {
    if (at + i >= bytes.size()) return 0;
    const std::uint8_t next = bytes[at + i];
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    skip = i + 1;
  }
  return form.length;
}

}  // namespace

// One pass: runs of ASCII a word at a time, every other sequence checked in place against the
// form of its lead byte.
bool IsValidUtf8(std::span<const std::uint8_t> pBytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const std::uint8_t* at = pBytes.data();
  const std::uint8_t* const end = at + pBytes.size();
  while (at != end) {
    const std::uint8_t lead = *at;
    if (lead < 0x80) {
      // ASCII comes in runs: after an ASCII byte, skip whole words of it.
      ++at;
      std::uint64_t word = 0;
      while (end - at >= 8 && (std::memcpy(&word, at, 8), (word & kHighBits) == 0)) at += 8;
      continue;
    }
    const LeadForm form = kLeadForms[lead];
    if (form.length == 0 || static_cast<std::size_t>(end - at) < form.length) return false;
    if (static_cast<std::uint8_t>(at[1] - form.low) > static_cast<std::uint8_t>(form.high - form.low)) return false;
    if (form.length >= 3 && !IsContinuation(at[2])) return false;
    if (form.length == 4 && !IsContinuation(at[3])) return false;
    at += form.length;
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
