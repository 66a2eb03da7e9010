/*
 * Wraps the platform's BundleManifest so that callers can query it without checking first whether
 * one is loaded. Loading fills a handle, and each query tests that handle and falls back to an
 * empty answer. The raw bytes for the disk copy are held separately: SaveBytes supplies them, not
 * loading.
 */
#include "assets/manifest.h"

#include <algorithm>

#include "assets/asset_bundle_utility.h"
#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "platform/assets/bundle_manifest.h"

namespace kingdoms {

void Manifest::LoadFromAssetbundle(AssetBundle* bundle) {
  if (bundle == nullptr) {
    Logger::LogError("Manifest LoadFromAssetbundle assetbundle null!");
    return;
  }
  // Replaces the handle held before; a null bundle returns earlier and leaves a previously loaded
  // manifest in place.
  manifest = Handle<BundleManifest>(bundle->LoadAsset<BundleManifest>(assetName));
}

std::vector<std::string> Manifest::GetAllAssetBundleNames() const {
  return manifest ? manifest->GetAllAssetBundles() : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetAllDependencies(const std::string& bundle) const {
  return manifest ? manifest->GetAllDependencies(bundle) : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetDirectDependencies(const std::string& bundle) const {
  return manifest ? manifest->GetDirectDependencies(bundle) : std::vector<std::string>{};
}

std::string Manifest::GetAssetBundleHash(const std::string& bundle) const {
  return manifest ? manifest->GetAssetBundleHash(bundle).ToHex() : std::string(kZeroHash);
}

int Manifest::Length() const { return manifest ? static_cast<int>(manifest->GetAllAssetBundles().size()) : 0; }

// Walks the other manifest's names, so a bundle that only this one has is never reported. With
// this = {a:1, b:1} and other = {c:2, b:2, a:1} the result is c, b.
std::vector<std::string> Manifest::CompareTo(const Manifest& other) const {
  std::vector<std::string> changed;
  if (!other.IsLoaded()) return changed;
  const std::vector<std::string> mine = GetAllAssetBundleNames();
  for (const std::string& name : other.GetAllAssetBundleNames()) {
    const bool known = std::find(mine.begin(), mine.end(), name) != mine.end();
    // An unknown name is listed without comparing hashes, so the result does not depend on what a
    // hash lookup gives for a missing bundle.
    if (!known || GetAssetBundleHash(name) != other.GetAssetBundleHash(name)) changed.push_back(name);
  }
  return changed;
}

void Manifest::SaveToDiskCahce() const {
  if (manifestBytes.empty()) return;
  UtilityGame::SafeWriteAllBytes(AssetBundleUtility::GetPersistentDataPath(AssetbundleName), manifestBytes);
}

}  // namespace kingdoms

namespace kingdoms {

std::string Manifest::contentVersion() const {
  const BundleManifest* loaded = manifest.Get();
  return loaded != nullptr ? loaded->contentVersion() : std::string();
}

}  // namespace kingdoms
