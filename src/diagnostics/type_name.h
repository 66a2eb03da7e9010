// The short name of a type ("AssetBundleManager" for kingdoms::AssetBundleManager), read from
// the compiler's function signature at compile time.
#pragma once

#include <string_view>

namespace kingdoms {

template <class T>
constexpr std::string_view ShortTypeName() {
  std::string_view signature = __PRETTY_FUNCTION__;  // "... [with T = kingdoms::Name; ...]"
  const size_t start = signature.find("T = ") + 4;
  size_t end = signature.find_first_of(";]", start);
  std::string_view full = signature.substr(start, end - start);
  const size_t template_open = full.find('<');
  const size_t last_colon = full.substr(0, template_open).rfind("::");
  return last_colon == std::string_view::npos ? full : full.substr(last_colon + 2);
}

}  // namespace kingdoms
