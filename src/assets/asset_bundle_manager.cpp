/*
 * Keeps the open bundles and the loaded assets, and moves every load forward once per frame.
 * Initialize reads the manifest, the asset map and the resident list, which later loads need to
 * locate their content. A load takes reference counts and queues requests; UpdateRequests starts
 * them and puts opened bundles into assetbundlesCaching, the loader passes advance the waiting
 * loaders, and UpdateAssetReads fills assetsCaching. A bundle stays open while a request, a loader
 * or a dependent bundle counts on it, or while it is resident. Requests made with noCache bypass
 * that cache and belong to their caller until Dispose.
 */
#include "assets/asset_bundle_manager.h"

#include <algorithm>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_utility.h"
#include "assets/bundle_location.h"
#include "assets/collect_asset_bundle.h"
#include "assets/content_signature.h"
#include "diagnostics/logger.h"
#include "platform/package/builtin_resources.h"
#include "config/build_settings.h"
#include "config/game_config.h"
#include "config/url_setting.h"
#include "platform/device/app_folders.h"
#include "platform/device/application.h"
#include "platform/assets/audio_clip.h"
#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas_requests.h"
#include "platform/assets/text_asset.h"
#include "platform/package/app_package.h"

namespace kingdoms {
namespace {

constexpr const char* kManifestSignatureFile = "AssetBundles.sig";

// Inside the editor, every bundle the manager opens or requests is reported to the collector.
void ReportToCollector(const std::string& name) {
  // The collector's instance is touched only inside the editor.
  if (Application::IsEditor()) CollectAssetBundle::Instance()->OnCollectAsset(name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up and teardown

Routine AssetBundleManager::Initialize() {
  // Both are reset first, so a repeated Initialize starts from nothing. The routine waits for
  // requests that only Update advances, so the manager must be stepped while it runs.
  manifest = Manifest();
  mapping = AssetsPathMapping();
  co_await ReadManifest();
  // The map and the resident list are located with the manifest just read.
  std::optional<std::string> mapText;
  co_await ReadStartupText(AssetsPathMapping::AssetbundleName(), AssetsPathMapping::AssetName(), &mapText);
  if (mapText) mapping.Initialize(*mapText);
  const std::string residentPath = AssetBundleUtility::PackagePathToAssetsPath(AssetBundleConfig::ResidentListFileName);
  std::optional<std::string> residentText;
  co_await ReadStartupText(*AssetBundleUtility::AssetBundlePathToAssetBundleName(residentPath), residentPath,
                           &residentText);
  // A list that could not be read leaves the optional empty, and no bundle is marked. Marking
  // opens nothing; it only keeps a bundle open once it has been loaded.
  if (residentText) {
    for (const std::string& name : ParseResidentList(*residentText)) SetAssetBundleResident(name, true);
  }
}

// Reads the manifest in up to two attempts. A downloaded copy has to pass two checks, the
// signature before it is opened and the content version after, since the version is stored inside
// it. Failing either one leads to the packaged copy.
Routine AssetBundleManager::ReadManifest() {
  ReportToCollector(ManifestBundleName);
  const BundleLocation location = ManifestLocation(ManifestBundleName);
  // The first true is noCache: the bundle is left in the request for this routine to take, instead
  // of going into assetbundlesCaching.
  ResourceWebRequester* request = QueueRequest(ManifestBundleName, location, true, true);
  co_await *request;
  bool downloaded = location.IsDownloaded();
  // A downloaded manifest is used only with a valid signature of the build's content key.
  if (downloaded) {
    ResourceWebRequester* signatureRequest = RequestAssetFileAsync(kManifestSignatureFile);
    co_await *signatureRequest;
    // The signature covers the raw bytes of the bundle as received. Text that is not a valid
    // signature gives an empty optional, and the && chain then stops before Verify would
    // dereference it.
    const auto signature = ContentSignature::FromHex(signatureRequest->text());
    const bool valid = signature && request->error() == std::nullopt &&
                       ContentSignature::Verify(request->bytes(), *signature, BuildSettings::Current().contentPublicKey);
    signatureRequest->Dispose();
    if (!valid) {
      Logger::LogError("The downloaded manifest has no valid signature; the packaged content is used instead");
      request->Dispose();
      request = QueueRequest(ManifestBundleName, location.Packaged(), true, true);
      co_await *request;
      // Also switches off the version check below, which concerns downloaded manifests only.
      downloaded = false;
    }
  }
  LoadManifestFrom(*request);
  // Nor is a signed manifest of content older than the installed content (a replayed release).
  if (downloaded && IsOlderThanInstalled(manifest.contentVersion())) {
    Logger::LogError("The downloaded manifest is of content {0}, older than the installed {1}; the packaged content "
                     "is used instead",
                     manifest.contentVersion(), GameConfig::localGameVersion->resourceVersion());
    // LoadManifestFrom has already disposed the first request, so a new one is needed; loading
    // from it replaces the older manifest.
    request = QueueRequest(ManifestBundleName, location.Packaged(), true, true);
    co_await *request;
    LoadManifestFrom(*request);
  }
}

// Takes the bundle out of the request, reads the manifest from it and closes it without destroying
// the loaded objects. The request is disposed here, so callers must not use it afterwards.
void AssetBundleManager::LoadManifestFrom(ResourceWebRequester& request) {
  std::unique_ptr<AssetBundle> bundle = request.TakeAssetBundle();
  manifest.LoadFromAssetbundle(bundle.get());
  if (bundle) bundle->Unload(false);
  request.Dispose();
}

// Answers true only if both versions are known and can be compared. An empty content version, no
// installed version or a failed comparison all count as not older, and the manifest is kept.
bool AssetBundleManager::IsOlderThanInstalled(const std::string& contentVersion) {
  if (contentVersion.empty() || !GameConfig::localGameVersion) return false;
  return GameVersion::IsLess(contentVersion, GameConfig::localGameVersion->resourceVersion()).value_or(false);
}

// The strings are taken by value, so the routine holds its own copies while it is suspended. text
// points to a variable of the caller, which must outlive the routine; it is left untouched if the
// bundle or the asset is missing.
Routine AssetBundleManager::ReadStartupText(std::string bundleName, std::string assetPath,
                                            std::optional<std::string>* text) {
  ReportToCollector(bundleName);
  ResourceWebRequester* request = QueueRequest(bundleName, LocateBundle(bundleName, manifest), true, true);
  co_await *request;
  if (std::unique_ptr<AssetBundle> bundle = request->TakeAssetBundle()) {
    // Copied into a string of its own, because Unload(true) on the next line destroys the asset
    // that holds the text.
    if (auto* asset = bundle->LoadAsset<TextAsset>(assetPath)) *text = std::string(asset->text());
    bundle->Unload(true);
  }
  request->Dispose();
}

Routine AssetBundleManager::Cleanup() {
  // Waits until nothing is in progress; a request or loader finishing later would change the
  // counts and caches cleared below.
  co_await WaitWhile{[this] { return IsProsessRunning(); }};
  ClearAssetsCache();
  for (auto& [name, bundle] : assetbundlesCaching) {
    if (bundle) bundle->Unload(false);
  }
  assetbundlesCaching.clear();
  assetbundleRefCount.clear();
  assetbundleResident.clear();
}

void AssetBundleManager::Init() {
  // Packaged bundles are read through their "jar:file://" addresses.
  AppPackage::RegisterJarScheme();
  // Resolves asset references in templates: built-in resources first, then the cache, then a load
  // that blocks until the asset is there. The lambda holds this, so OnDispose must remove it
  // before the manager is gone.
  ObjectTemplate::SetAssetResolver([this](const std::string& path, const std::string&) -> Object* {
    if (Object* builtin = BuiltinResources::ResolveAsset(path)) return builtin;
    if (IsAssetLoaded(path)) return GetAssetCache(path);
    return LoadAssetFromFile(path);
  });
}

void AssetBundleManager::OnDispose() {
  // What the manager no longer advances, its callers may dispose.
  for (ResourceWebRequester* request : webRequesterQueue) request->SetAdvancedByManager(false);
  for (ResourceWebRequester* request : prosessingWebRequester) request->SetAdvancedByManager(false);
  for (AssetBundleAsyncLoader* loader : prosessingAssetBundleAsyncLoader) loader->SetAdvancedByManager(false);
  for (AssetAsyncLoader* loader : prosessingAssetAsyncLoader) loader->SetAdvancedByManager(false);
  ObjectTemplate::SetAssetResolver(nullptr);
  SpriteAtlasRequests::SetHandler(nullptr);
  spriteAtlasDict.clear();
  ClearSpriteDict();
  // Unlike Cleanup, this destroys the loaded objects together with their bundles.
  for (auto& [name, bundle] : assetbundlesCaching) {
    if (bundle) bundle->Unload(true);
  }
  assetbundlesCaching.clear();
}

std::string AssetBundleManager::DownloadUrl() const { return URLSetting::SERVER_RESOURCE_URL; }

bool AssetBundleManager::IsProsessRunning() const {
  return !prosessingWebRequester.empty() || !prosessingAssetBundleAsyncLoader.empty() ||
         !prosessingAssetAsyncLoader.empty();
}

void AssetBundleManager::SetAssetBundleResident(const std::string& name, bool resident) {
  if (resident) {
    assetbundleResident.insert(name);
  } else {
    assetbundleResident.erase(name);
  }
}

bool AssetBundleManager::IsAssetBundleResident(const std::string& name) const {
  return assetbundleResident.count(name) > 0;
}

bool AssetBundleManager::ContainsSdCardFile(const std::string& path) const {
  return std::find(sdCardFilePaths.begin(), sdCardFilePaths.end(), path) != sdCardFilePaths.end();
}

void AssetBundleManager::TestHotfix() {
  Logger::Log("********** AssetBundleManager : Call TestHotfix in cs...");
}

// ---------------------------------------------------------------------------------------------
// Caches and counts

AssetBundle* AssetBundleManager::GetAssetBundleCache(const std::string& name) const {
  const auto it = assetbundlesCaching.find(name);
  return it == assetbundlesCaching.end() ? nullptr : it->second.get();
}

// Null is returned both for a name without an entry and for one entered as absent; callers that
// need to tell them apart ask IsAssetLoaded first.
Object* AssetBundleManager::GetAssetCache(const std::string& assetName) const {
  const auto it = assetsCaching.find(assetName);
  return it == assetsCaching.end() ? nullptr : it->second.Get();
}

void AssetBundleManager::AddAssetCache(const std::string& assetName, Object* asset) {
  assetsCaching[assetName] = Handle<Object>(asset);
}

// Finds reads of single assets only. A read of a whole bundle carries the bundle's name here and
// does not match any of its assets.
bool AssetBundleManager::IsAssetLoading(const std::string& assetName) const {
  return std::any_of(bundleAssetbLoaders.begin(), bundleAssetbLoaders.end(),
                     [&](const AssetBundleAssetAsyncLoader* read) { return read->assetName() == assetName; });
}

ResourceWebRequester* AssetBundleManager::GetAssetBundleAsyncCreater(const std::string& key) const {
  const auto it = webRequesting.find(key);
  return it == webRequesting.end() ? nullptr : it->second;
}

bool AssetBundleManager::MapAssetPath(std::string_view assetPath, std::optional<std::string>& assetbundleName,
                                      std::optional<std::string>& assetName) const {
  return mapping.MapAssetPath(assetPath, assetbundleName, assetName);
}

int AssetBundleManager::GetReferenceCount(const std::string& name) const {
  const auto it = assetbundleRefCount.find(name);
  return it == assetbundleRefCount.end() ? 0 : it->second;
}

// A name without an entry starts at 0, so its first count is 1.
int AssetBundleManager::IncreaseReferenceCount(const std::string& name) { return ++assetbundleRefCount[name]; }

// Only positive counts stay in the map: 2 becomes 1 and is stored, 1 becomes 0 and the entry is
// erased. A name without an entry returns -1 and stores nothing, so callers test for <= 0.
int AssetBundleManager::DecreaseReferenceCount(const std::string& name) {
  const int count = GetReferenceCount(name) - 1;
  if (count <= 0) {
    assetbundleRefCount.erase(name);
  } else {
    assetbundleRefCount[name] = count;
  }
  return count;
}

// Leaves out empty names and the bundle itself: a bundle that counted on itself would hold a count
// that is given back only when it closes, and so would never reach 0. Without a loaded manifest
// the list is empty.
std::vector<std::string> AssetBundleManager::Dependencies(const std::string& name) const {
  std::vector<std::string> dependencies;
  if (!manifest.IsLoaded()) return dependencies;
  for (std::string& dependency : manifest.GetAllDependencies(name)) {
    if (!dependency.empty() && dependency != name) dependencies.push_back(std::move(dependency));
  }
  return dependencies;
}

// ---------------------------------------------------------------------------------------------
// Loading

ResourceWebRequester* AssetBundleManager::QueueRequest(const std::string& key, BundleLocation location, bool noCache,
                                                       bool isAssetBundle) {
  ResourceWebRequester* request = ResourceWebRequester::Get();
  request->Init(key, std::move(location), noCache, isAssetBundle);
  // A later request under the same key replaces this entry, which is why UpdateRequests compares
  // the pointer before it erases.
  webRequesting[key] = request;
  // While this is set, Dispose is refused; it is cleared once the manager has dropped the request
  // from its lists.
  request->SetAdvancedByManager(true);
  webRequesterQueue.push_back(request);
  return request;
}

// Queues a request that will fill the cache, unless the bundle is already cached or a request
// under its name is pending. The count taken here belongs to the request and is given back in
// UpdateRequests; callers take their own on top. Returns true only if a request was queued.
bool AssetBundleManager::CreateAssetBundleAsync(const std::string& name) {
  ReportToCollector(name);
  if (IsAssetBundleLoaded(name) || webRequesting.count(name) > 0) return false;
  QueueRequest(name, LocateBundle(name, manifest), false, true);
  IncreaseReferenceCount(name);
  return true;
}

// Takes counts for the loader and its dependencies. For a first load of b that depends on d, both
// reach 2: one for the request and one for the loader or the dependent bundle. Each finished
// request leaves 1; when the loader is done, b falls to 0 and closes, unless resident, and gives
// back its count on d.
AssetBundleAsyncLoader* AssetBundleManager::LoadAssetBundleAsync(const std::string& name, bool loadAllAsset) {
  AssetBundleAsyncLoader* loader = AssetBundleAsyncLoader::Get();
  loader->SetAdvancedByManager(true);
  prosessingAssetBundleAsyncLoader.push_back(loader);
  const std::vector<std::string> dependencies = Dependencies(name);
  for (const std::string& dependency : dependencies) {
    CreateAssetBundleAsync(dependency);
    IncreaseReferenceCount(dependency);
  }
  loader->Init(*this, name, dependencies, loadAllAsset);
  CreateAssetBundleAsync(name);
  IncreaseReferenceCount(name);
  return loader;
}

// Wraps a bundle loader in an asset loader and returns null, after logging, for a path the map
// does not know. The asset type is not used here.
AssetAsyncLoader* AssetBundleManager::LoadAssetAsync(const std::string& assetPath, std::optional<AssetType>,
                                                     bool loadAllAsset) {
  std::optional<std::string> bundleName;
  std::optional<std::string> assetName;
  if (!MapAssetPath(assetPath, bundleName, assetName)) {
    Logger::LogError("No assetbundle at asset path :{0}", assetPath);
    return nullptr;
  }
  AssetAsyncLoader* loader = AssetAsyncLoader::Get();
  // A loader of a cached asset is done at once: the manager has nothing to advance.
  if (IsAssetLoaded(*assetName)) {
    loader->Init(*assetName, GetAssetCache(*assetName));
    return loader;
  }
  loader->SetAdvancedByManager(true);
  prosessingAssetAsyncLoader.push_back(loader);
  loader->Init(*this, *assetName, LoadAssetBundleAsync(*bundleName, loadAllAsset));
  return loader;
}

// Gives a bundle at once, without touching counts. If it is cached, the pointer belongs to the
// cache and owned is left alone; otherwise it is opened for the caller through owned, must be
// closed by the caller and does not enter the cache.
AssetBundle* AssetBundleManager::LoadAssetBundleFromFile(const std::string& name, std::unique_ptr<AssetBundle>& owned) {
  ReportToCollector(name);
  if (IsAssetBundleLoaded(name)) return GetAssetBundleCache(name);
  // A bundle that is not there is an answer, not an error (atlases are looked up this way).
  owned = OpenLocatedBundle(name, LocateBundle(name, manifest));
  return owned.get();
}

Object* AssetBundleManager::LoadAssetFromFile(const std::string& assetPath, std::optional<AssetType> assetType) {
  std::optional<std::string> bundleName;
  std::optional<std::string> assetName;
  if (!MapAssetPath(assetPath, bundleName, assetName)) {
    Logger::LogError("No assetbundle at asset path :{0}", assetPath);
    return nullptr;
  }
  if (IsAssetLoaded(*assetName)) return GetAssetCache(*assetName);
  std::unique_ptr<AssetBundle> owned;
  AssetBundle* bundle = LoadAssetBundleFromFile(*bundleName, owned);
  if (bundle == nullptr) return nullptr;
  // The map and the cache use package paths, while bundles store assets under the full path, so
  // the name is converted for the lookup.
  Object* asset = bundle->LoadAsset(AssetBundleUtility::PackagePathToAssetsPath(*assetName));
  AddAssetCache(*assetName, asset);
  if (assetType.value_or(AssetType::ObjectTemplate) == AssetType::AudioClip) {
    if (auto* clip = dynamic_cast<AudioClip*>(asset)) clip->LoadAudioData();
  }
  // Set only if the bundle was opened for this call. Closing it with false keeps the asset alive,
  // which the cache and the caller now refer to.
  if (owned) owned->Unload(false);
  return asset;
}

// Starts the reads whose results UpdateAssetReads caches. Assets that are already cached or being
// read are skipped, so several loaders of one bundle share a read. With loadAllAsset a single read
// fetches the whole bundle.
void AssetBundleManager::AssetBundleLoadAssetAsync(const std::string& name, bool loadAllAsset) {
  if (!IsAssetBundleLoaded(name)) {
    Logger::LogError("Try to add assets cache from unloaded assetbundle : {0}", name);
    return;
  }
  AssetBundle* bundle = GetAssetBundleCache(name);
  for (const std::string& assetName : mapping.GetAllAssetNames(name)) {
    if (IsAssetLoaded(assetName)) continue;
    // A bundle that could not be opened gives absent assets, so that its loaders complete.
    if (bundle == nullptr) {
      AddAssetCache(assetName, nullptr);
    } else if (!loadAllAsset && !IsAssetLoading(assetName)) {
      AssetBundleAssetAsyncLoader* read = AssetBundleAssetAsyncLoader::Get();
      read->Init(assetName, AssetBundleUtility::PackagePathToAssetsPath(assetName), *bundle, false);
      bundleAssetbLoaders.push_back(read);
    }
  }
  if (loadAllAsset && bundle != nullptr) {
    AssetBundleAssetAsyncLoader* read = AssetBundleAssetAsyncLoader::Get();
    // The read carries the bundle's name in place of an asset name; UpdateAssetReads uses it to
    // look up the bundle's entries in the map.
    read->Init(name, {}, *bundle, true);
    bundleAssetbLoaders.push_back(read);
  }
}

// The blocking counterpart of AssetBundleLoadAssetAsync: each mapped asset that is not cached yet
// is read at once, limited to names ending in postfix unless that is empty.
void AssetBundleManager::AddAssetbundleAssetsCache(const std::string& name, const std::string& postfix) {
  if (!IsAssetBundleLoaded(name)) {
    Logger::LogError("Try to add assets cache from unloaded assetbundle : {0}", name);
    return;
  }
  AssetBundle* bundle = GetAssetBundleCache(name);
  for (const std::string& assetName : mapping.GetAllAssetNames(name)) {
    if (IsAssetLoaded(assetName) || (!postfix.empty() && !assetName.ends_with(postfix))) continue;
    AddAssetCache(assetName, bundle ? bundle->LoadAsset(AssetBundleUtility::PackagePathToAssetsPath(assetName)) : nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Requests

ResourceWebRequester* AssetBundleManager::RequestAssetBundleAsync(const std::string& name) {
  ReportToCollector(name);
  return QueueRequest(name, LocateBundle(name, manifest), true, true);
}

// There are three ways to find the file: in the packaged files only, as a bundle located through
// the manifest, or as a plain file at its utility address. In each case the caller owns the
// request and must dispose it.
ResourceWebRequester* AssetBundleManager::RequestAssetFileAsync(const std::string& filePath, bool streamingAssetsOnly,
                                                                bool isAssetBundle) {
  if (streamingAssetsOnly) {
    return QueueRequest(filePath, BundleLocation::At(AssetBundleUtility::GetStreamingAssetsFilePath(filePath)), true, isAssetBundle);
  }
  if (isAssetBundle) return QueueRequest(filePath, LocateBundle(filePath, manifest), true, true);
  return QueueRequest(filePath, BundleLocation::At(AssetBundleUtility::GetAssetBundleFileUrl(filePath)), true, false);
}

ResourceWebRequester* AssetBundleManager::DownloadAssetFileAsync(const std::string& filePath, bool isAssetBundle) {
  if (DownloadUrl().empty()) {
    Logger::LogError("You should set download url first!!!");
    return nullptr;
  }
  // The parts are joined as they are, so the download url has to end with its own separator.
  return QueueRequest(filePath, BundleLocation::At(DownloadUrl() + filePath), true, isAssetBundle);
}

ResourceWebRequester* AssetBundleManager::DownloadWebResourceAsync(const std::string& url, bool isAssetBundle) {
  return QueueRequest(url, BundleLocation::At(url), true, isAssetBundle);
}

// ---------------------------------------------------------------------------------------------
// Unloading

void AssetBundleManager::CloseBundle(const std::string& name, bool unloadAllLoadedObjects) {
  const auto it = assetbundlesCaching.find(name);
  if (it == assetbundlesCaching.end()) return;
  if (it->second) it->second->Unload(unloadAllLoadedObjects);
  assetbundlesCaching.erase(it);
}

// Refuses while anyone counts on the bundle, or if it is resident and unloadResident is not set.
// Otherwise it closes the bundle and takes one count from each dependency, closing those that
// reach 0.
bool AssetBundleManager::UnloadAssetBundle(const std::string& name, bool unloadResident, bool unloadAllLoadedObjects,
                                           bool unloadDependencies) {
  if (GetReferenceCount(name) > 0) return false;
  if (IsAssetBundleResident(name) && !unloadResident) return false;
  CloseBundle(name, unloadAllLoadedObjects);
  if (unloadDependencies) {
    for (const std::string& dependency : Dependencies(name)) {
      if (DecreaseReferenceCount(dependency) <= 0) {
        // Passes false so that only the names in this bundle's own list lose a count in this call.
        UnloadAssetBundle(dependency, unloadResident, unloadAllLoadedObjects, false);
      }
    }
  }
  return true;
}

bool AssetBundleManager::UnloadUnusedAssetBundle(const std::string& name, bool unloadAllLoadedObjects,
                                                 bool unloadDependencies) {
  if (GetReferenceCount(name) > 0) return false;
  Logger::Assert(IsAssetBundleResident(name), "Only resident abs can exist with ref count 0 !!!");
  return UnloadAssetBundle(name, true, unloadAllLoadedObjects, unloadDependencies);
}

// Returns how many bundles were closed by name; dependencies closed along with them are not
// counted. The passes end because a closed bundle leaves the cache and cannot be found again.
int AssetBundleManager::UnloadAllUnusedResidentAssetBundles(bool unloadAllLoadedObjects, bool unloadDependencies) {
  // Resident bundles without holders are open and have no count entry.
  int total = 0;
  while (true) {
    // The names are collected first, since closing erases entries from the map being walked.
    std::vector<std::string> unused;
    for (const auto& [name, bundle] : assetbundlesCaching) {
      if (IsAssetBundleResident(name) && GetReferenceCount(name) <= 0) unused.push_back(name);
    }
    int closed = 0;
    for (const std::string& name : unused) {
      if (UnloadAssetBundle(name, true, unloadAllLoadedObjects, unloadDependencies)) ++closed;
    }
    total += closed;
    if (closed == 0) return total;
  }
}

// ---------------------------------------------------------------------------------------------
// The per-frame step

void AssetBundleManager::Update() {
  UpdateRequests();
  UpdateBundleLoaders();
  UpdateAssetLoaders();
  UpdateAssetReads();
}

void AssetBundleManager::UpdateRequests() {
  // Walks backwards, because erasing an element shifts only those behind it, which have been
  // handled already. The other passes do the same.
  for (size_t i = prosessingWebRequester.size(); i-- > 0;) {
    ResourceWebRequester* request = prosessingWebRequester[i];
    request->Update();
    if (!request->IsDone()) continue;
    prosessingWebRequester.erase(prosessingWebRequester.begin() + static_cast<std::ptrdiff_t>(i));
    request->SetAdvancedByManager(false);
    if (auto it = webRequesting.find(request->assetbundleName); it != webRequesting.end() && it->second == request) {
      webRequesting.erase(it);
    }
    // The caller took this request to read its result and dispose it; the cache and the counts are
    // not involved.
    if (request->noCache) continue;
    const std::string name = request->assetbundleName;
    std::unique_ptr<AssetBundle> bundle = request->TakeAssetBundle();
    if (!bundle) Logger::LogError("Bundle {0} could not be opened; its assets load as absent", name);
    // A failed bundle is entered as null. It then counts as loaded, and its waiting loaders can
    // finish with absent assets.
    assetbundlesCaching[name] = std::move(bundle);
    const int count = DecreaseReferenceCount(name);
    Logger::Assert(count > 0, "AssetBundle creater done but no one need it!!!");
    if (count <= 0) UnloadAssetBundle(name, false, false, true);
    request->Dispose();
  }
  // Runs after the finished requests are removed, so freed places are filled in the same frame,
  // oldest request first. A request started here gets its first Update in the next frame.
  while (static_cast<int>(prosessingWebRequester.size()) < MAX_ASSETBUNDLE_CREATE_NUM && !webRequesterQueue.empty()) {
    ResourceWebRequester* request = webRequesterQueue.front();
    webRequesterQueue.pop_front();
    request->Start();
    prosessingWebRequester.push_back(request);
  }
}

void AssetBundleManager::UpdateBundleLoaders() {
  for (size_t i = prosessingAssetBundleAsyncLoader.size(); i-- > 0;) {
    AssetBundleAsyncLoader* loader = prosessingAssetBundleAsyncLoader[i];
    loader->Update();
    if (!loader->IsDone()) continue;
    const std::string name = loader->assetbundleName;
    // Gives back the loader's own count. If it was the last, the bundle closes and releases its
    // dependencies; a resident one stays open without a count entry.
    if (DecreaseReferenceCount(name) <= 0) UnloadAssetBundle(name, false, false, true);
    prosessingAssetBundleAsyncLoader.erase(prosessingAssetBundleAsyncLoader.begin() + static_cast<std::ptrdiff_t>(i));
    loader->SetAdvancedByManager(false);
  }
}

void AssetBundleManager::UpdateAssetLoaders() {
  for (size_t i = prosessingAssetAsyncLoader.size(); i-- > 0;) {
    AssetAsyncLoader* loader = prosessingAssetAsyncLoader[i];
    loader->Update();
    if (loader->IsDone()) {
      prosessingAssetAsyncLoader.erase(prosessingAssetAsyncLoader.begin() + static_cast<std::ptrdiff_t>(i));
      loader->SetAdvancedByManager(false);
    }
  }
}

void AssetBundleManager::UpdateAssetReads() {
  for (size_t i = bundleAssetbLoaders.size(); i-- > 0;) {
    AssetBundleAssetAsyncLoader* read = bundleAssetbLoaders[i];
    if (!read->HasRequest() || !read->IsDone()) continue;
    if (read->loadAll()) {
      // Objects are paired with the bundle's own names; a name of the map the bundle does not
      // hold is cached as absent, so that loaders waiting for it complete.
      const std::vector<Object*> objects = read->assets();
      const std::vector<std::string>& names = read->bundleAssetNames();
      // Names and objects are matched by position, up to the shorter list.
      // Assets/AssetBundles/B/two.txt is cached as B/two.txt, the form in which the map and the
      // loaders ask for it; names outside the package root are skipped.
      for (size_t k = 0; k < names.size() && k < objects.size(); ++k) {
        if (AssetBundleUtility::IsPackagePath(names[k])) {
          AddAssetCache(AssetBundleUtility::AssetsPathToPackagePath(names[k]), objects[k]);
        }
      }
      for (const std::string& assetName : mapping.GetAllAssetNames(read->assetName())) {
        if (!IsAssetLoaded(assetName)) AddAssetCache(assetName, nullptr);
      }
    } else {
      AddAssetCache(read->assetName(), read->asset());
    }
    read->Dispose();
    bundleAssetbLoaders.erase(bundleAssetbLoaders.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace kingdoms
