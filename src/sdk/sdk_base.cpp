/*
 * Turns platform id text into the number that marks the SDK as initialised, keeping the previous
 * id when the text is rejected.
 */
#include "sdk/sdk_base.h"

#include <algorithm>
#include <charconv>

#include "diagnostics/logger.h"

namespace kingdoms {

bool SDKBase::IsNumber(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void SDKBase::SetPlatformId(std::string_view platformIdStr) {
  // IsNumber accepts the empty text, so emptiness needs a test of its own.
  if (platformIdStr.empty() || !IsNumber(platformIdStr)) return;
  int value = 0;
  const auto [end, error] = std::from_chars(platformIdStr.data(), platformIdStr.data() + platformIdStr.size(), value);
  if (error != std::errc() || end != platformIdStr.data() + platformIdStr.size()) return;
  Logger::Log("SetPlatformId:" + std::string(platformIdStr));
  platformId = value;
}

}  // namespace kingdoms
