#include "pipeline/pack_plan.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "assets/asset_bundle_utility.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

// Regular files under `folder` as paths relative to `root`, sorted; links are not followed.
std::vector<std::string> FilesUnder(const fs::path& root, const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(error)) files.push_back(fs::relative(it->path(), root, error).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

PackedAsset AssetFor(const fs::path& root, const std::string& relative) {
  const bool isScript = relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".lua") == 0;
  return {isScript ? relative + ".bytes" : relative, (root / relative).string(), isScript};
}

}  // namespace

PackPlan MakePackPlan(const std::string& contentRoot, const std::vector<PackRule>& rules) {
  PackPlan plan;
  const fs::path root(contentRoot);
  std::set<std::string> claimed;
  std::set<std::string> resident;
  auto add = [&](const std::string& bundle, const std::string& relative, bool isResident) {
    if (!claimed.insert(relative).second) return;
    plan.bundles[bundle].push_back(AssetFor(root, relative));
    if (isResident && resident.insert(bundle).second) plan.residentBundles.push_back(bundle);
  };

  for (const PackRule& rule : rules) {
    const fs::path target = root / rule.path;
    std::error_code error;
    const bool isFile = fs::is_regular_file(target, error);
    const bool isFolder = fs::is_directory(target, error);
    const std::string where = "line " + std::to_string(rule.line) + ": ";
    if (rule.kind == PackRule::Kind::File ? !isFile : !isFolder) {
      plan.errors.push_back(where + (rule.kind == PackRule::Kind::File ? "no file " : "no folder ") + rule.path);
      continue;
    }
    if (rule.kind == PackRule::Kind::File) {
      add(*AssetBundleUtility::AssetBundlePathToAssetBundleName(rule.path), rule.path, rule.resident);
      continue;
    }
    const auto files = FilesUnder(root, target);
    if (files.empty()) plan.errors.push_back(where + "the folder holds no files: " + rule.path);
    for (const std::string& relative : files) {
      const std::string named = rule.kind == PackRule::Kind::Folder ? rule.path : relative;
      add(*AssetBundleUtility::AssetBundlePathToAssetBundleName(named), relative, rule.resident);
    }
  }
  for (auto& [bundle, assets] : plan.bundles) {
    std::sort(assets.begin(), assets.end(),
              [](const PackedAsset& a, const PackedAsset& b) { return a.packagePath < b.packagePath; });
  }
  return plan;
}

std::string PackPlan::AssetsMapText() const {
  std::string text;
  for (const auto& [bundle, assets] : bundles) {
    for (const PackedAsset& asset : assets) text.append(bundle).append(",").append(asset.packagePath).append("\n");
  }
  return text;
}

std::string PackPlan::ResidentListText() const {
  std::string text;
  for (size_t i = 0; i < residentBundles.size(); ++i) {
    if (i > 0) text += '\n';
    text += residentBundles[i];
  }
  return text;
}

}  // namespace kingdoms
