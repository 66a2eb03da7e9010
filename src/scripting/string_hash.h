// The 32-bit string hash that the event identifiers are made from.
//
// Over the text's UTF-16 code units, two at a time, stopping at the end or at a unit of 0:
// h1 = (h1 * 33) ^ first unit, h2 = (h2 * 33) ^ second unit, both starting at 5381, with 32-bit
// wrapping arithmetic; the hash is h1 + h2 * 1566083941. The text is UTF-8; characters outside
// the basic plane count as their two surrogate units, and malformed bytes as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kingdoms {

std::int32_t GetSting2Hash(std::string_view utf8);

// The UTF-16 code units of a UTF-8 text (malformed sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace kingdoms
