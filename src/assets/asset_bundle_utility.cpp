/*
 * Turns asset paths into package paths and bundle names by plain string work, and builds the
 * folder paths where bundles are looked up. The bundle-name conversion first reduces an
 * "Assets/..." path to its package path, then cleans, suffixes and lower-cases it. The data-path
 * getters share one folder builder, and the URL lookup checks the disk on each call, so its answer
 * changes once a downloaded copy appears.
 */
#include "assets/asset_bundle_utility.h"

#include <algorithm>
#include <filesystem>

#include "assets/asset_bundle_config.h"
#include "diagnostics/logger.h"
#include "diagnostics/lower_case.h"
#include "config/url_setting.h"
#include "platform/device/app_folders.h"

namespace kingdoms {
namespace {

constexpr std::string_view kRoot = AssetBundleConfig::AssetsRoot;

// An empty name gives the folder back without a trailing slash, which is what the path getters
// return when called without an argument. Otherwise one slash is ensured: "/data" and "/data/"
// both give "/data/x".
std::string Join(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (name.empty()) return joined;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return joined;
}

std::string BundleFolder(const std::string& base, std::string_view p) {
  return Join(Join(base, AssetBundleConfig::AssetBundlesFolderName), p);
}

}  // namespace

std::string AssetBundleUtility::PackagePathToAssetsPath(std::string_view p) {
  return std::string(kRoot).append(p);
}

std::string AssetBundleUtility::AssetsPathToPackagePath(std::string_view p) {
  if (IsPackagePath(p)) return std::string(p.substr(kRoot.size()));
  Logger::LogError("Asset path is not a package path! :{0}", p);
  return std::string(p);
}

bool AssetBundleUtility::IsPackagePath(std::string_view p) { return p.starts_with(kRoot); }

std::optional<std::string> AssetBundleUtility::AssetBundlePathToAssetBundleName(std::string_view p) {
  if (p.empty()) return std::nullopt;
  std::string name = p.starts_with("Assets/") ? AssetsPathToPackagePath(p) : std::string(p);
  std::erase(name, ' ');
  // Dots are replaced before the suffix is appended, or the suffix's own dot would become an
  // underscore too.
  std::replace(name.begin(), name.end(), '.', '_');
  name += AssetBundleConfig::AssetBundleSuffix;
  return ToLowerCase(name);
}

std::string AssetBundleUtility::GetPersistentDataPath(std::string_view p) {
  return BundleFolder(AppFolders::PersistentDataPath(), p);
}

std::string AssetBundleUtility::GetPersistentFilePath(std::string_view p) {
  return "file://" + GetPersistentDataPath(p);
}

bool AssetBundleUtility::CheckPersistentFileExsits(std::string_view p) {
  // With an error code passed in, a failed lookup counts as no file instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(GetPersistentDataPath(p), error);
}

std::string AssetBundleUtility::GetStreamingAssetsDataPath(std::string_view p) {
  return BundleFolder(AppFolders::StreamingAssetsPath(), p);
}

std::string AssetBundleUtility::GetStreamingAssetsFilePath(std::string_view p) { return GetStreamingAssetsDataPath(p); }

std::string AssetBundleUtility::GetAssetBundleFileUrl(std::string_view name) {
  const std::string persistent =
      AppFolders::PersistentDataPath() + "/" + AssetBundleConfig::AssetBundlesFolderName + "/" + std::string(name);
  std::error_code error;
  if (std::filesystem::is_regular_file(persistent, error)) return persistent;
  return URLSetting::OLD_ASSETBUNDLE_URL + std::string(name);
}

}  // namespace kingdoms
