// UTF-8 to code points, the way the text layout counts characters.
//
// Every well-formed sequence is one code point. Each byte that does not start or continue a
// well-formed sequence (stray continuation bytes, overlong forms, surrogates, values above
// U+10FFFF, a sequence cut short) is one U+FFFD, so every byte of any input is accounted for
// and the count of characters never depends on what follows a broken sequence.
#pragma once

#include <string>
#include <string_view>

namespace kingdoms {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace kingdoms
