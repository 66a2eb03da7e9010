// The fixed names of the content layout.
#pragma once

namespace kingdoms {

struct AssetBundleConfig {
  static constexpr const char* AssetBundlesFolderName = "AssetBundles";
  static constexpr const char* AssetBundleSuffix = ".assetbundle";
  static constexpr const char* AssetsPathMapFileName = "AssetsMap.bytes";
  static constexpr const char* ResidentListFileName = "ResidentAsset.bytes";
  static constexpr const char* CommonMapPattren = ",";
  static constexpr const char* ManifestAssetName = "AssetBundleManifest";
  // The trailing slash is part of the root, so that a package path can be joined directly:
  // Config/ptcl.json becomes Assets/AssetBundles/Config/ptcl.json.
  static constexpr const char* AssetsRoot = "Assets/AssetBundles/";
  static constexpr bool IsEditorMode = false;
};

}  // namespace kingdoms
