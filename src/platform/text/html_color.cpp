/*
 * Turns a colour text into a Color32: a leading '#' commits to the hexadecimal reading, and any
 * other text is compared with the names in kColorNames.
 */
#include "platform/text/html_color.h"

#include <cstdint>

namespace kingdoms {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `a` is lowered, so `b` must already be in lower case, as the table names are.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Color32> ParseHtmlColor(std::string_view text) {
  if (!text.empty() && text[0] == '#') {
    const std::string_view digits = text.substr(1);
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    // Alpha starts opaque and is overwritten only when a fourth digit pair exists.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      const int high = HexDigit(digits[i]);
      const int low = HexDigit(digits[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      // Two digits make one channel: "80" gives 8 * 16 + 0 = 128.
      channels[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Color32{channels[0], channels[1], channels[2], channels[3]};
  }
  for (const NamedColor& named : kColorNames) {
    if (SameLetters(text, named.name)) return named.color;
  }
  return std::nullopt;
}

}  // namespace kingdoms
