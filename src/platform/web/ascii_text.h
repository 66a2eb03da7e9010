// Case-insensitive comparisons for the ASCII parts of addresses and header names.
#pragma once

#include <strings.h>

#include <string_view>

namespace kingdoms {

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

}  // namespace kingdoms
