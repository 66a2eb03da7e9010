// The asset map, the resident list and the pipeline's rules file: text that arrives inside
// downloaded bundles (or from a content folder) must parse without crashing, and whatever the
// map accepts must answer its own lookups consistently.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assets/assets_path_mapping.h"
#include "pipeline/pack_rules.h"
#include "platform/device/platform_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kingdoms::AssetsPathMapping map;
  map.Initialize(text);
  std::optional<std::string> bundle;
  std::optional<std::string> asset;
  // Every line's second field that the map accepted maps back to a bundle that lists it.
  for (std::string_view rest = text; !rest.empty();) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    std::string_view name = line.substr(comma + 1);
    name = name.substr(0, name.find(','));
    if (!name.empty() && name.back() == '\r') continue;
    if (map.MapAssetPath(name, bundle, asset)) {
      const auto& names = map.GetAllAssetNames(*bundle);
      if (std::find(names.begin(), names.end(), *asset) == names.end()) __builtin_trap();
    }
  }
  (void)kingdoms::ParseResidentList(text);
  (void)kingdoms::ParsePackRules(text);
  return 0;
}
