/*
 * Sets up, steps and recycles the pooled loaders. A bundle load records which bundles are still
 * closed, asks the manager for the bundle's assets once that list is empty, and then watches the
 * asset cache; an asset load polls the bundle loader it was given and reads the same cache when
 * that one is done. The waiting loaders advance only through repeated Update calls, and Dispose
 * resets state before the object returns to its pool.
 */
#include "assets/asset_loaders.h"

#include <algorithm>

#include "assets/asset_bundle_manager.h"
#include "assets/object_pool.h"

namespace kingdoms {

AssetBundleAsyncLoader* AssetBundleAsyncLoader::Get() { return ObjectPool<AssetBundleAsyncLoader>::Get(); }
void AssetBundleAsyncLoader::Recycle(AssetBundleAsyncLoader* loader) { ObjectPool<AssetBundleAsyncLoader>::Recycle(loader); }

void AssetBundleAsyncLoader::Init(AssetBundleManager& manager, std::string name,
                                  const std::vector<std::string>& dependencies, bool loadAll) {
  manager_ = Handle<AssetBundleManager>(&manager);
  assetbundleName = std::move(name);
  isOver = false;
  waitingList.clear();
  assetbundle_ = Handle<AssetBundle>(manager.GetAssetBundleCache(assetbundleName));
  // Only bundles that are not open yet go on the waiting list, and waitingCount keeps its starting
  // length for Progress. With everything open the list is empty, yet the loader still needs at
  // least two Update calls: one to request the assets and one to see them cached.
  if (!assetbundle_) waitingList.push_back(assetbundleName);
  for (const std::string& dependency : dependencies) {
    if (!manager.IsAssetBundleLoaded(dependency)) waitingList.push_back(dependency);
  }
  waitingCount = static_cast<int>(waitingList.size());
  waitingFinish = false;
  abAssetNames = manager.GetAllAssetNames(assetbundleName);
  abAssetCount = static_cast<int>(abAssetNames.size());
  loadAllAsset = loadAll;
}

void AssetBundleAsyncLoader::Update() {
  if (isOver) return;
  AssetBundleManager* manager = manager_.Get();
  if (manager == nullptr) {
    isOver = true;
    return;
  }
  // Walking from the back keeps the erase below from shifting entries that are still to be
  // visited.
  for (size_t i = waitingList.size(); i-- > 0;) {
    if (!manager->IsAssetBundleLoaded(waitingList[i])) continue;
    if (waitingList[i] == assetbundleName) assetbundle_ = Handle<AssetBundle>(manager->GetAssetBundleCache(assetbundleName));
    waitingList.erase(waitingList.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // This test comes before the branch that sets waitingFinish, so the cache is first checked one
  // step after the read was requested. A bundle with no listed assets finishes on that step.
  if (waitingFinish) {
    std::erase_if(abAssetNames, [&](const std::string& name) { return manager->IsAssetLoaded(name); });
    if (abAssetNames.empty()) isOver = true;
  } else if (waitingList.empty()) {
    waitingFinish = true;
    manager->AssetBundleLoadAssetAsync(assetbundleName, loadAllAsset);
  }
}

float AssetBundleAsyncLoader::Progress() const {
  if (isOver) return 1.0f;
  const int total = waitingCount + abAssetCount;
  // Two bundles waited for and three assets give a total of 5; with both bundles open and one
  // asset cached the result is 3/5 = 0.6. A total of zero is caught here because the division
  // below could not handle it.
  if (total == 0) return 0.0f;
  const int finished = (waitingCount - static_cast<int>(waitingList.size())) +
                       (abAssetCount - static_cast<int>(abAssetNames.size()));
  return static_cast<float>(finished) / static_cast<float>(total);
}

void AssetBundleAsyncLoader::Dispose() {
  if (!AcceptDispose("AssetBundleAsyncLoader")) return;
  waitingList.clear();
  waitingCount = 0;
  waitingFinish = false;
  abAssetNames.clear();
  abAssetCount = 0;
  manager_ = Handle<AssetBundleManager>();
  BaseAssetBundleAsyncLoader::Dispose();
  Recycle(this);
}

AssetAsyncLoader* AssetAsyncLoader::Get() { return ObjectPool<AssetAsyncLoader>::Get(); }
void AssetAsyncLoader::Recycle(AssetAsyncLoader* loader) { ObjectPool<AssetAsyncLoader>::Recycle(loader); }

void AssetAsyncLoader::Init(std::string assetName, Object* cached) {
  AssetName = std::move(assetName);
  asset_ = Handle<Object>(cached);
  assetbundleLoader = nullptr;
  manager_ = Handle<AssetBundleManager>();
  isOver = true;
}

void AssetAsyncLoader::Init(AssetBundleManager& manager, std::string assetName, AssetBundleAsyncLoader* bundleLoader) {
  manager_ = Handle<AssetBundleManager>(&manager);
  AssetName = std::move(assetName);
  asset_ = Handle<Object>();
  isOver = false;
  assetbundleLoader = bundleLoader;
}

void AssetAsyncLoader::Update() {
  if (isOver || assetbundleLoader == nullptr) return;
  AssetBundleManager* manager = manager_.Get();
  // With the manager gone the bundle loader is not waited for: the asset stays absent and the load
  // still ends.
  if (manager != nullptr) {
    if (!assetbundleLoader->IsDone()) return;
    asset_ = Handle<Object>(manager->GetAssetCache(AssetName));
  }
  isOver = true;
  assetbundleLoader->Dispose();
  assetbundleLoader = nullptr;
}

float AssetAsyncLoader::Progress() const {
  if (isOver) return 1.0f;
  return assetbundleLoader ? assetbundleLoader->Progress() : 0.0f;
}

void AssetAsyncLoader::Dispose() {
  if (!AcceptDispose("AssetAsyncLoader")) return;
  AssetName.clear();
  BaseAssetAsyncLoader::Dispose();
  isOver = true;
  manager_ = Handle<AssetBundleManager>();
  Recycle(this);
}

AssetBundleAssetAsyncLoader* AssetBundleAssetAsyncLoader::Get() { return ObjectPool<AssetBundleAssetAsyncLoader>::Get(); }
void AssetBundleAssetAsyncLoader::Recycle(AssetBundleAssetAsyncLoader* loader) {
  ObjectPool<AssetBundleAssetAsyncLoader>::Recycle(loader);
}

void AssetBundleAssetAsyncLoader::Init(std::string assetName, const std::string& assetPath, AssetBundle& bundle,
                                       bool loadAll) {
  mAssetName = std::move(assetName);
  mLoadAll = loadAll;
  if (loadAll) {
    mAssetNames = bundle.GetAllAssetNames();
    mAssetRequest = bundle.LoadAllAssetsAsync();
  } else {
    mAssetNames.clear();
    mAssetRequest = bundle.LoadAssetAsync(assetPath);
  }
  mHasRequest = true;
}

void AssetBundleAssetAsyncLoader::Dispose() {
  if (!AcceptDispose("AssetBundleAssetAsyncLoader")) return;
  mAssetNames.clear();
  mAssetRequest = AssetBundleRequest();
  // IsDone tests this flag first, so a loader without a request reports not done and its empty
  // request is not asked.
  mHasRequest = false;
  mAssetName.clear();
  Recycle(this);
}

}  // namespace kingdoms
