// kingdoms-pack's rules file from raw text, planned against a small fixed content folder (with a
// link that leads out of it): parsing and planning never crash, every accepted rule path stays
// inside the content folder, and nothing planned comes from outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pipeline/pack_plan.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const std::string root = [] {
    const std::string base = "/tmp/kingdoms-rules-fuzz-" + std::to_string(::getpid());
    for (const char* file : {"content/Lua/Common/Main.lua", "content/Lua/Game/Main.lua", "content/UI/Prefabs/A B.prefab",
                             "content/Config/ptcl.json", "content/.git/config", "outside/secret.txt"}) {
      fs::create_directories(fs::path(base + "/" + file).parent_path());
      std::ofstream(base + "/" + file) << "x";
    }
    std::error_code ignored;
    fs::create_directory_symlink(base + "/outside", base + "/content/Out", ignored);
    return fs::canonical(base + "/content").string();
  }();
  const PackRulesResult rules = ParsePackRules(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const PackRule& rule : rules.rules) {
    if (rule.path.empty() || rule.path.front() == '/') std::abort();
    for (const auto& part : fs::path(rule.path)) {
      if (part == "..") std::abort();
    }
  }
  PackPlanOptions options;
  options.excludes.insert(options.excludes.end(), rules.excludes.begin(), rules.excludes.end());
  const PackPlan plan = MakePackPlan(root, rules.rules, options);
  for (const auto& [bundle, assets] : plan.bundles) {
    for (const PackedAsset& asset : assets) {
      const fs::path resolved = fs::weakly_canonical(asset.sourcePath);
      if (resolved.string().rfind(root + "/", 0) != 0) std::abort();
    }
  }
  (void)plan.AssetsMapText();
  return 0;
}
