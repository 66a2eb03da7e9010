// Manifest: the build's list of bundles with their 128-bit hashes and dependencies, read from the
// manifest bundle "AssetBundles" (the object "AssetBundleManifest" inside it).
//
// Every query answers empty (no names, the zero hash, length 0) while no manifest is loaded.
// CompareTo lists the bundles of a newer manifest that are new or changed, in its order.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/bundle_manifest.h"
#include "platform/core/object.h"

namespace kingdoms {

class Manifest {
 public:
  static constexpr const char* AssetbundleName = "AssetBundles";
  static constexpr const char* assetName = "AssetBundleManifest";
  static constexpr const char* kZeroHash = "00000000000000000000000000000000";

  void LoadFromAssetbundle(AssetBundle* bundle);
  bool IsLoaded() const { return static_cast<bool>(manifest); }
  // The content version the manifest was built for; empty when it names none or none is loaded.
  std::string contentVersion() const;

  std::vector<std::string> GetAllAssetBundleNames() const;
  std::vector<std::string> GetAllAssetBundlesWithVariant() const { return GetAllAssetBundleNames(); }
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
  // 32 lower-case hex digits.
  std::string GetAssetBundleHash(const std::string& bundle) const;
  int Length() const;
  std::vector<std::string> CompareTo(const Manifest& other) const;

  void SaveBytes(std::vector<std::uint8_t> bytes) { manifestBytes = std::move(bytes); }
  // Writes the kept bytes to the persistent "AssetBundles/AssetBundles" with the safe write.
  void SaveToDiskCahce() const;

 private:
  Handle<BundleManifest> manifest;
  std::vector<std::uint8_t> manifestBytes;
};

}  // namespace kingdoms
