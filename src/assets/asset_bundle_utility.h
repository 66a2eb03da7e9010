// AssetBundleUtility: the naming rules of the content.
//
// A package path is an asset's path under the content root ("Config/ptcl.json"); its asset path
// is "Assets/AssetBundles/" + the package path; its bundle name comes from
// AssetBundlePathToAssetBundleName. Bundles are looked up in the persistent data folder first
// (where updates put them), then inside the installed package.
//
// Thread-safety: the name conversions may be called from any thread; the folder lookups read the
// application folders and belong to the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kingdoms {

class AssetBundleUtility {
 public:
  static std::string PackagePathToAssetsPath(std::string_view p);
  // The rest after "Assets/AssetBundles/"; other paths are logged and returned unchanged.
  static std::string AssetsPathToPackagePath(std::string_view p);
  static bool IsPackagePath(std::string_view p);
  // Absent for an empty path. Otherwise: the asset root stripped from "Assets/..." paths, blanks
  // removed, dots turned into underscores, ".assetbundle" appended, all lower case
  // ("fontsnew/wryh.ttf" -> "fontsnew/wryh_ttf.assetbundle", "Lua" -> "lua.assetbundle").
  static std::optional<std::string> AssetBundlePathToAssetBundleName(std::string_view p);

  static std::string GetPersistentDataPath(std::string_view p = {});
  static std::string GetPersistentFilePath(std::string_view p = {});
  static bool CheckPersistentFileExsits(std::string_view p);
  static std::string GetStreamingAssetsDataPath(std::string_view p = {});
  static std::string GetStreamingAssetsFilePath(std::string_view p = {});
  // The persistent copy when one exists (a plain path), otherwise the packaged one.
  static std::string GetAssetBundleFileUrl(std::string_view name);
};

}  // namespace kingdoms
