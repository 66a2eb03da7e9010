// The loaders a caller of the asset bundle manager waits on, and the asset reads the manager
// runs on open bundles. All are pooled (object_pool.h) and keep their sequence number.
//
// AssetBundleAsyncLoader passes three phases, one manager step at a time: waiting until its
// bundle and its dependencies are open; one step that asks the manager to read the bundle's
// assets; waiting until every asset the asset map lists for the bundle is in the asset cache.
// Progress counts the bundles opened and the assets cached against their total.
//
// AssetAsyncLoader waits for the bundle loader it owns and then takes its asset from the cache;
// one made for a cached asset is done at once.
//
// Ownership: the caller of a load owns the loader it returns and disposes it once it is done
// (a Dispose while the manager still advances it is refused with an error line); disposing
// returns it to its pool, and a second Dispose is refused with an error line. Loaders hold their manager by handle: once the manager
// is destroyed, a loader that is still waiting finishes at its next step without its bundle or
// asset. Thread-safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "assets/resource_async_operation.h"
#include "platform/assets/asset_bundle.h"
#include "platform/core/object.h"

namespace kingdoms {

class AssetBundleManager;

class BaseAssetBundleAsyncLoader : public ResourceAsyncOperation {
 public:
  std::string assetbundleName;
  // The manager's open bundle, or absent (also once the manager has closed it).
  AssetBundle* assetbundle() const { return assetbundle_.Get(); }
  void Dispose() override {
    assetbundleName.clear();
    assetbundle_ = Handle<AssetBundle>();
  }

 protected:
  Handle<AssetBundle> assetbundle_;
};

class AssetBundleAsyncLoader : public BaseAssetBundleAsyncLoader {
 public:
  explicit AssetBundleAsyncLoader(int sequence) : Sequence(sequence) {}
  static AssetBundleAsyncLoader* Get();
  static void Recycle(AssetBundleAsyncLoader* loader);

  // `dependencies` may be empty (no manifest).
  void Init(AssetBundleManager& manager, std::string name, const std::vector<std::string>& dependencies,
            bool loadAll);
  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

  const int Sequence;

 private:
  Handle<AssetBundleManager> manager_;
  std::vector<std::string> waitingList;
  int waitingCount = 0;
  bool waitingFinish = false;
  std::vector<std::string> abAssetNames;
  int abAssetCount = 0;
  bool isOver = false;
  bool loadAllAsset = false;
};

class BaseAssetAsyncLoader : public ResourceAsyncOperation {
 public:
  // The loaded object once done (absent when it could not be loaded).
  Object* asset() const { return asset_.Get(); }
  void Dispose() override { asset_ = Handle<Object>(); }

 protected:
  Handle<Object> asset_;
};

class AssetAsyncLoader : public BaseAssetAsyncLoader {
 public:
  explicit AssetAsyncLoader(int sequence) : Sequence(sequence) {}
  static AssetAsyncLoader* Get();
  static void Recycle(AssetAsyncLoader* loader);

  // A finished load of a cached asset.
  void Init(std::string assetName, Object* cached);
  // A load that waits for `bundleLoader`, which it owns from now on.
  void Init(AssetBundleManager& manager, std::string assetName, AssetBundleAsyncLoader* bundleLoader);
  void Update() override;
  bool IsDone() const override { return isOver; }
  float Progress() const override;
  void Dispose() override;

  const int Sequence;
  std::string AssetName;

 private:
  Handle<AssetBundleManager> manager_;
  AssetBundleAsyncLoader* assetbundleLoader = nullptr;
  bool isOver = false;
};

// One read of assets from an open bundle: a single asset, or all of them.
class AssetBundleAssetAsyncLoader : public PooledObject {
 public:
  explicit AssetBundleAssetAsyncLoader(int number) : sequence(number) {}
  static AssetBundleAssetAsyncLoader* Get();
  static void Recycle(AssetBundleAssetAsyncLoader* loader);

  // A whole-bundle read when `loadAll`, with `assetName` the bundle's name; otherwise a read of
  // the asset at `assetPath` cached under `assetName`.
  void Init(std::string assetName, const std::string& assetPath, AssetBundle& bundle, bool loadAll);
  bool IsDone() const { return mHasRequest && mAssetRequest.isDone(); }
  Object* asset() const { return mAssetRequest.asset(); }
  std::vector<Object*> assets() const { return mAssetRequest.allAssets(); }
  // A whole-bundle read: the bundle's own asset paths, in the order of assets().
  const std::vector<std::string>& bundleAssetNames() const { return mAssetNames; }
  const std::string& assetName() const { return mAssetName; }
  bool loadAll() const { return mLoadAll; }
  bool HasRequest() const { return mHasRequest; }
  void Dispose();

  const int sequence;

 private:
  std::string mAssetName;
  std::vector<std::string> mAssetNames;
  AssetBundleRequest mAssetRequest;
  bool mHasRequest = false;
  bool mLoadAll = false;
};

}  // namespace kingdoms
