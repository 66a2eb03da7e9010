/*
 * Lower-cases UTF-8 text one code point at a time: ToLowerCase decodes a sequence, maps it and
 * encodes the result again. "Ä" is C3 84, decodes to U+00C4, maps to U+00E4 and is written as C3
 * A4.
 */
#include "diagnostics/lower_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace kingdoms {
namespace {

// The UTF-8 character type table of the C library, independent of the process's own locale.
locale_t Utf8Locale() {
  // Created once on first use and kept for the process; if that fails, Lower returns non-ASCII
  // letters unchanged.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// The length of the well-formed sequence at the start of `text` and its code point; 0 when the
// first byte does not begin one.
size_t DecodeOne(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // Reads the first byte unchecked, so the text must not be empty; the loop in ToLowerCase ensures
  // that.
  const std::uint8_t lead = byte(0);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2, value = lead & 0x1f, minimum = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, value = lead & 0x0f, minimum = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3f);
  }
  // Rejects overlong forms, values past Unicode's end and surrogates. C0 AF yields 0x2F, below the
  // two-byte minimum of 0x80.
  if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  codePoint = value;
  return length;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

char32_t Lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  const locale_t locale = Utf8Locale();
  if (locale == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

std::string ToLowerCase(std::string_view utf8) {
  std::string lower;
  // Only a first guess, since a lower-case letter may take a different number of bytes.
  lower.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t c = 0;
    const size_t length = DecodeOne(utf8, c);
    if (length == 0) {
      // Only one byte is passed over, so in C3 41 the C3 is kept and the "A" still becomes "a".
      lower.push_back(utf8.front());
      utf8.remove_prefix(1);
      continue;
    }
    Encode(Lower(c), lower);
    utf8.remove_prefix(length);
  }
  return lower;
}

}  // namespace kingdoms
