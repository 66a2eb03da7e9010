// AssetBundle: an opened bundle file (layout in bundle_format.h) and the assets read from it.
//
// Opening checks the header and the whole index (bounds, types, sizes, duplicate paths, the
// header and index checksums) and builds a hash map from asset path to index entry; a file that
// fails any check opens as absent, with one error line naming the bundle and the reason. Asset
// bytes are checked (checksum, LZ4 block or zstd frame, full size) when the asset is first read.
// Files of either format version open. A file is memory-mapped read-only; memory is taken over.
//
// Every asset is decoded once, when first read, into an engine Object of its type (TextAsset,
// Texture2D, ...; see asset_decoders.h) that the bundle owns and caches until Unload. An asset
// that fails to decode is logged once and stays absent. Callers keep Handle<T> to loaded
// objects: Unload(true) destroys them and their handles resolve to nothing; Unload(false) (and
// the destructor) hands them to the AssetStore, so they stay alive.
//
// Asynchronous reads return an AssetBundleRequest, a waitable (`co_await request` in a routine)
// that completes in the next frame of the current player: isDone false and progress 0 until
// then, isDone true and progress 1 after. Requests still pending when the bundle unloads
// complete at once with nothing.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets/asset_type.h"
#include "platform/assets/bundle_format.h"
#include "platform/assets/shared_bytes.h"
#include "platform/core/object.h"

namespace kingdoms {

class AssetBundle;

// The progress and result of one asynchronous read. Copies share the same read.
class AssetBundleRequest {
 public:
  struct State;

  AssetBundleRequest() = default;
  explicit AssetBundleRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool isDone() const;
  float progress() const { return isDone() ? 1.0f : 0.0f; }
  bool KeepWaiting() const { return !isDone(); }

  // The loaded object of a single read (absent while not done, on failure, or once destroyed).
  Object* asset() const;
  // A read of all assets: one entry per asset in index order, absent where one failed.
  std::vector<Object*> allAssets() const;

 private:
  std::shared_ptr<State> state_;
};

class AssetBundle : public Object {
 public:
  // Which of the file's own checksums are checked: the header's and the index's when the bundle
  // opens, each asset's stored bytes before the asset is decoded.
  enum class Checks {
    Everything,
    // The header and the index only, for bytes the caller has already checked whole (a file that
    // matched the manifest's hash, a package entry checked by the package reader). Stored assets
    // are then handed out as they lie in the file without one more pass over their bytes.
    Structure,
    // None at all; only for fuzzing the decoders.
    None,
  };
  struct OpenOptions {
    Checks checks = Checks::Everything;
  };

  // Absent (and logged) when the file is missing, unreadable or not a valid bundle.
  static std::unique_ptr<AssetBundle> LoadFromFile(const std::string& path, OpenOptions options);
  static std::unique_ptr<AssetBundle> LoadFromFile(const std::string& path) { return LoadFromFile(path, {}); }
  // `name` names the bundle in log lines.
  static std::unique_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name,
                                                     OpenOptions options);
  static std::unique_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name) {
    return LoadFromMemory(std::move(bytes), std::move(name), {});
  }

  ~AssetBundle() override;

  // Assets are named by their path ("Assets/AssetBundles/atlas/Common.spriteatlas") or by their
  // short name (the last path element without its extension: "Common") where one asset alone
  // has it; a read with a type picks the one asset of that type among those sharing the name.
  bool Contains(std::string_view assetName) const;
  // Asset paths in index order.
  std::vector<std::string> GetAllAssetNames() const;
  std::optional<AssetType> GetAssetType(std::string_view assetName) const;

  // The asset's object, or absent (logged) when the name is unknown, the type differs from
  // `type`, or the asset cannot be decoded.
  Object* LoadAsset(std::string_view assetName);
  Object* LoadAsset(std::string_view assetName, AssetType type);
  template <class T>
  T* LoadAsset(std::string_view assetName) {
    return dynamic_cast<T*>(LoadAsset(assetName));
  }
  // One entry per asset, in index order; absent where an asset cannot be decoded.
  std::vector<Object*> LoadAllAssets();

  AssetBundleRequest LoadAssetAsync(std::string assetName);
  AssetBundleRequest LoadAllAssetsAsync();

  // Closes the bundle: it forgets its file and index and answers as empty from now on. With
  // `unloadAllLoadedObjects` its loaded objects are destroyed; otherwise they move to the
  // AssetStore. A second call does nothing.
  void Unload(bool unloadAllLoadedObjects);
  bool isUnloaded() const { return unloaded_; }

 private:
  struct Slot {
    std::unique_ptr<Object> object;
    bool decoded = false;
    bool decoding = false;
  };

  AssetBundle(std::string name, SharedBytes file, bundle_format::Layout layout, OpenOptions options);
  static std::unique_ptr<AssetBundle> Open(SharedBytes file, std::string name, OpenOptions options);

  // The index entry of an asset path, or of a short name that one asset alone has (among the
  // assets of `type`, when given).
  std::optional<std::size_t> Find(std::string_view assetName, std::optional<AssetType> type) const;
  Object* LoadSlot(std::size_t index);
  // The asset's full bytes, checked; empty bytes with `error` set on failure.
  std::optional<SharedBytes> ReadBytes(const bundle_format::Entry& entry, std::string& error) const;
  AssetBundleRequest Schedule(std::optional<std::string> assetName);
  void Complete(AssetBundleRequest::State& state);
  void LogError(const std::string& message) const;

  SharedBytes file_;
  SharedBytes data_;
  std::vector<bundle_format::Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> byName_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> byShortName_;
  std::vector<Slot> slots_;
  std::vector<std::shared_ptr<AssetBundleRequest::State>> pending_;
  OpenOptions options_;
  bool unloaded_ = false;
};

}  // namespace kingdoms
