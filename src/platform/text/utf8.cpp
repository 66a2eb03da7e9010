/*
 * Converts between UTF-8 bytes and code points in both directions without failing: what is
 * malformed or has no valid encoding becomes U+FFFD. The decoder takes the length and the smallest
 * permitted value from the lead byte, then consumes either the entire sequence or a single byte.
 * The encoder chooses one to four bytes by the size of the value.
 */
#include "platform/text/utf8.h"

namespace kingdoms {

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    // Length 0 marks a byte that cannot lead a sequence (0x80 to 0xC1, 0xF5 and up). The bound
    // keeps the loop from reading past the end.
    bool wellFormed = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; wellFormed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) wellFormed = false;
      code = (code << 6) | (next & 0x3F);
    }
    // E0 80 80 passes the loop but decodes to 0, below its minimum of 0x800: overlong.
    if (wellFormed && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) wellFormed = false;
    if (wellFormed) {
      out.push_back(code);
      i += static_cast<std::size_t>(length);
    } else {
      out.push_back(kReplacementCharacter);
      // One byte only, so the next is judged afresh: C3 41 gives U+FFFD, then 'A'.
      ++i;
    }
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: its top bits are 3, its low six 0x29.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace kingdoms
