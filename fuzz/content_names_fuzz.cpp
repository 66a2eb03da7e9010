// Content-folder names from raw bytes: the input, split at NUL bytes, names up to eight files
// of a fresh content folder packed by "folder C" and "each C" rules. Whatever the names, the
// plan's asset map reads back through the client's own parser to exactly the planned assets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/assets_path_mapping.h"
#include "pipeline/pack_plan.h"
#include "platform/device/platform_log.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const std::string root = [] {
    PlatformLog::SetEnabled(false);
    return "/tmp/kingdoms-names-fuzz-" + std::to_string(::getpid());
  }();
  std::error_code error;
  fs::remove_all(root, error);
  fs::create_directories(root + "/C", error);
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int files = 0; files < 8 && start < input.size(); ++files) {
    const size_t end = std::min(input.find('\0', start), input.size());
    const std::string name = input.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name.size() > 200 || name.front() == '/' || name.find("..") != std::string::npos) continue;
    const fs::path path = fs::path(root) / "C" / name;
    fs::create_directories(path.parent_path(), error);
    std::ofstream(path) << "x";
  }
  for (const char* text : {"folder C\n", "each C\n"}) {
    const PackRulesResult rules = ParsePackRules(text);
    const PackPlan plan = MakePackPlan(root, rules.rules);
    AssetsPathMapping map;
    map.Initialize(plan.AssetsMapText());
    for (const auto& [bundle, assets] : plan.bundles) {
      if (map.GetAllAssetNames(bundle).size() != assets.size()) std::abort();
      for (const PackedAsset& asset : assets) {
        if (map.GetAssetBundleName(asset.packagePath) != bundle) std::abort();
      }
    }
  }
  return 0;
}
