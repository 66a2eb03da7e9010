#include "platform/text/line_breaking.h"

#include <algorithm>
#include <iterator>

namespace kingdoms {
namespace {

// Characters a line must not start with.
constexpr char32_t kNoLineStart[] = {
    U'!', U')', U',', U'.', U':', U';', U'?', U']', U'}', U'%',
    0x00BB, 0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017,
    0x301F, 0x30FC, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF5E,
};
// Characters a line must not end with.
constexpr char32_t kNoLineEnd[] = {
    U'(', U'[', U'{', 0x00AB, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016,
    0x301D, 0xFF08, 0xFF3B, 0xFF5B,
};

bool In(const char32_t* begin, const char32_t* end, char32_t c) { return std::find(begin, end, c) != end; }

}  // namespace

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

bool IsCjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) ||    // hangul jamo
         (c >= 0x2E80 && c <= 0x9FFF) ||    // radicals, CJK punctuation, kana, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||    // hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||    // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||    // compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||    // full-width and half-width forms
         (c >= 0x20000 && c <= 0x3FFFF);    // supplementary ideographs
}

bool CanBreakBetween(char32_t before, char32_t after) {
  if (IsBlank(after)) return false;
  if (In(std::begin(kNoLineStart), std::end(kNoLineStart), after)) return false;
  if (In(std::begin(kNoLineEnd), std::end(kNoLineEnd), before)) return false;
  if (IsBlank(before)) return true;
  return IsCjk(before) || IsCjk(after);
}

}  // namespace kingdoms
