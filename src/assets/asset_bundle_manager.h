// AssetBundleManager: the one way to load content by package path ("Config/ptcl.json").
//
// Content loads a whole bundle at a time: loading any asset of a bundle reads every asset of the
// bundle into the asset cache, where it stays (keyed by package path) until the cache is
// cleared. Every path that opens a bundle (loads, scripts' requests, synchronous opens, the
// start) reads it where LocateBundle says (bundle_location.h): a downloaded copy in the
// persistent data folder when it matches the manifest's hash, otherwise the installed package. The manager counts the
// holders of every open bundle, opens dependencies first, closes a bundle as soon as its assets
// are cached and nobody holds it, and keeps resident bundles open. At most 5 requests are in
// flight; the rest wait in order.
//
// Reference counts: a bundle is held once while its request is queued or in flight, once per
// LoadAssetBundleAsync of it until that loader completes, and once per LoadAssetBundleAsync of a
// bundle that needs it, until that bundle is closed with its dependencies. A count that falls
// to 0 removes its entry and closes the bundle unless it is resident.
//
// A bundle request that fails closes its count and caches the bundle as absent, so that the
// loaders waiting for it complete with absent assets instead of waiting forever.
//
// The per-frame step advances, in order: requests, bundle loaders, asset loaders, asset reads.
// Thread-safety: main thread only.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/asset_loaders.h"
#include "assets/assets_path_mapping.h"
#include "assets/manifest.h"
#include "assets/resource_web_requester.h"
#include "platform/assets/asset_type.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/ui/raw_image.h"
#include "diagnostics/mono_singleton.h"
#include "platform/core/routine.h"

namespace kingdoms {

class AssetBundleManager : public MonoSingleton<AssetBundleManager> {
 public:
  static constexpr int MAX_ASSETBUNDLE_CREATE_NUM = 5;
  static constexpr const char* ManifestBundleName = "AssetBundles";

  // The stepwise start: manifest (its signature checked), asset map, resident list.
  Routine Initialize();
  // Waits until no work is in progress, then closes everything.
  Routine Cleanup();
  void OnDispose() override;

  Manifest& curManifest() { return manifest; }
  std::string DownloadUrl() const;
  bool IsProsessRunning() const;

  void SetAssetBundleResident(const std::string& name, bool resident);
  bool IsAssetBundleResident(const std::string& name) const;
  void AddSdCardFilePath(std::string path) { sdCardFilePaths.push_back(std::move(path)); }
  bool ContainsSdCardFile(const std::string& path) const;
  void TestHotfix();

  // Caches.
  bool IsAssetBundleLoaded(const std::string& name) const { return assetbundlesCaching.count(name) > 0; }
  AssetBundle* GetAssetBundleCache(const std::string& name) const;
  bool IsAssetLoaded(const std::string& assetName) const { return assetsCaching.count(assetName) > 0; }
  Object* GetAssetCache(const std::string& assetName) const;
  void AddAssetCache(const std::string& assetName, Object* asset);
  void ClearAssetsCache() { assetsCaching.clear(); }
  bool IsAssetLoading(const std::string& assetName) const;
  ResourceWebRequester* GetAssetBundleAsyncCreater(const std::string& key) const;
  bool MapAssetPath(std::string_view assetPath, std::optional<std::string>& assetbundleName,
                    std::optional<std::string>& assetName) const;
  const AssetsPathMapping& assetsPathMapping() const { return mapping; }

  // Loading.
  AssetBundleAsyncLoader* LoadAssetBundleAsync(const std::string& name, bool loadAllAsset = false);
  // `assetType` does not restrict the load.
  AssetAsyncLoader* LoadAssetAsync(const std::string& assetPath, std::optional<AssetType> assetType = std::nullopt,
                                   bool loadAllAsset = false);
  // `assetType` absent means the object template type; an audio clip loaded for the audio clip
  // type has its audio data loaded at once.
  Object* LoadAssetFromFile(const std::string& assetPath, std::optional<AssetType> assetType = std::nullopt);
  // Opens a bundle at once, without dependencies and without caching it; the caller owns a bundle
  // it did not find in the cache (`owned`), a cached one stays the manager's.
  AssetBundle* LoadAssetBundleFromFile(const std::string& name, std::unique_ptr<AssetBundle>& owned);
  void AssetBundleLoadAssetAsync(const std::string& name, bool loadAllAsset);
  void AddAssetbundleAssetsCache(const std::string& name, const std::string& postfix = "");

  // Requests (the caller disposes them once done).
  ResourceWebRequester* RequestAssetBundleAsync(const std::string& name);
  ResourceWebRequester* RequestAssetFileAsync(const std::string& filePath, bool streamingAssetsOnly = false,
                                              bool isAssetBundle = false);
  ResourceWebRequester* DownloadAssetFileAsync(const std::string& filePath, bool isAssetBundle = false);
  ResourceWebRequester* DownloadAssetBundleAsync(const std::string& filePath, bool isAssetBundle = true) {
    return DownloadAssetFileAsync(filePath, isAssetBundle);
  }
  ResourceWebRequester* DownloadWebResourceAsync(const std::string& url, bool isAssetBundle = false);

  // Unloading.
  bool UnloadUnusedAssetBundle(const std::string& name, bool unloadAllLoadedObjects = false,
                               bool unloadDependencies = true);
  int UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects = false, bool unloadDependencies = true);

  // Sprite atlases: the atlas named A is the asset A in "atlas/<a lower case>_spriteatlas.assetbundle".
  // Atlases and sprites stay cached until teardown (an atlas looked up in vain stays cached as
  // absent); ClearSpriteDict forgets the sprites only.
  void SetAtlasRequestCallback();
  void OnAtlasRuquested(const std::string& tag, const std::function<void(SpriteAtlas*)>& action);
  SpriteAtlas* LoadAtlas(const std::string& atlasName);
  SpriteAtlas* GetAtlasCache(const std::string& atlasName) const;
  Sprite* LoadImageSpFromAtlas(const std::string& pSpriteName, const std::string& pAtlasName);
  void ClearSpriteDict() { spriteDict.clear(); }
  static std::string AtlasBundleName(const std::string& atlasName);

  // Shows the picture `name` of the package's streaming assets ("jar:file://" + package path +
  // "!/assets/" + name) on `image`: the element's object is hidden while the picture loads and
  // shown again with it; a picture that cannot be fetched or decoded is logged at info level and
  // the object stays hidden. The routine runs on the manager.
  RoutineHandle RawImageSetTexture(RawImage* image, const std::string& name);

  // Counts (exposed for the script bridge and for tests).
  int GetReferenceCount(const std::string& name) const;
  const std::vector<std::string>& GetAllAssetNames(const std::string& name) const {
    return mapping.GetAllAssetNames(name);
  }
  size_t InFlightRequestCount() const { return prosessingWebRequester.size(); }
  size_t QueuedRequestCount() const { return webRequesterQueue.size(); }

 protected:
  // Object templates resolve their asset references through the manager.
  void Init() override;
  void Update() override;

 private:
  bool CreateAssetBundleAsync(const std::string& name);
  int IncreaseReferenceCount(const std::string& name);
  int DecreaseReferenceCount(const std::string& name);
  bool UnloadAssetBundle(const std::string& name, bool unloadResident, bool unloadAllLoadedObjects,
                         bool unloadDependencies);
  void CloseBundle(const std::string& name, bool unloadAllLoadedObjects);
  ResourceWebRequester* QueueRequest(const std::string& key, BundleLocation location, bool noCache,
                                     bool isAssetBundle);
  std::vector<std::string> Dependencies(const std::string& name) const;
  // The start: the manifest (a downloaded one only with a valid signature, and only when it is
  // not of content older than the installed content), then the text asset `assetPath` of each
  // located start-up bundle (the map, the resident list) into `text`, which stays absent when the
  // bundle or the asset is missing.
  Routine ReadManifest();
  void LoadManifestFrom(ResourceWebRequester& request);
  static bool IsOlderThanInstalled(const std::string& contentVersion);
  Routine ReadStartupText(std::string bundleName, std::string assetPath, std::optional<std::string>* text);

  void UpdateRequests();
  void UpdateBundleLoaders();
  void UpdateAssetLoaders();
  void UpdateAssetReads();

  Manifest manifest;
  AssetsPathMapping mapping;
  std::set<std::string> assetbundleResident;
  std::map<std::string, std::unique_ptr<AssetBundle>> assetbundlesCaching;
  std::map<std::string, int> assetbundleRefCount;
  std::unordered_map<std::string, Handle<Object>> assetsCaching;
  std::map<std::string, ResourceWebRequester*> webRequesting;
  std::deque<ResourceWebRequester*> webRequesterQueue;
  std::vector<ResourceWebRequester*> prosessingWebRequester;
  std::vector<AssetBundleAsyncLoader*> prosessingAssetBundleAsyncLoader;
  std::vector<AssetAsyncLoader*> prosessingAssetAsyncLoader;
  std::vector<AssetBundleAssetAsyncLoader*> bundleAssetbLoaders;
  std::vector<std::string> sdCardFilePaths;
  std::map<std::string, Handle<SpriteAtlas>> spriteAtlasDict;
  std::map<std::string, std::map<std::string, Handle<Sprite>>> spriteDict;
};

}  // namespace kingdoms
