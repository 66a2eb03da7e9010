// Build settings from raw text: parsing never crashes, and settings that parse write JSON that
// parses back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/build_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)BuildSettings::UnknownMembers(text);
  std::vector<std::string> errors;
  const auto settings = BuildSettings::Parse(text, errors);
  if (!settings) return 0;
  const auto again = BuildSettings::Parse(settings->ToJson(), errors);
  if (!again || again->ToJson() != settings->ToJson()) std::abort();
  return 0;
}
