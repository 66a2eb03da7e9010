/*
 * Opens a bundle file, finds assets by path or short name and decodes each one on first use.
 * Parsing yields a table of entries, and slots_ runs parallel to it, holding the decoded object
 * for the same index. Both the direct and the queued loads end in LoadSlot, which reads, checks
 * and unpacks the bytes before handing them to the decoder. The bundle owns the objects until
 * Unload destroys them or passes them to AssetStore. After that the tables are empty, so lookups
 * find nothing.
 */
#include "platform/assets/asset_bundle.h"

#include "platform/assets/asset_decoders.h"
#include "platform/assets/bundle_compression.h"
#include "platform/assets/asset_store.h"
#include "platform/assets/mapped_file.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

// Shared between the request and, while it waits, the bundle's pending_ list. Handles are used
// because the bundle or the store, not the request, owns the assets.
struct AssetBundleRequest::State {
  AssetBundle* bundle = nullptr;         // cleared once complete or when the bundle unloads
  std::optional<std::string> assetName;  // absent: all assets
  bool done = false;
  std::vector<Handle<Object>> assets;
};

// A request without a state counts as done, so a loop that waits for it ends.
bool AssetBundleRequest::isDone() const { return !state_ || state_->done; }

Object* AssetBundleRequest::asset() const {
  return state_ && !state_->assets.empty() ? state_->assets.front().Get() : nullptr;
}

// The list can hold null entries, one for each asset that failed to load.
std::vector<Object*> AssetBundleRequest::allAssets() const {
  std::vector<Object*> objects;
  if (state_) {
    for (const auto& handle : state_->assets) objects.push_back(handle.Get());
  }
  return objects;
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, OpenOptions options) {
  std::string error;
  SharedBytes file = MappedFile::Open(path, error);
  if (!error.empty()) {
    PlatformLog::Write(LogType::Error, "AssetBundle '" + path + "': " + error);
    return nullptr;
  }
  return Open(std::move(file), path, options);
}

std::unique_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name,
                                                         OpenOptions options) {
  return Open(SharedBytes::FromVector(std::move(bytes)), std::move(name), options);
}

std::unique_ptr<AssetBundle> AssetBundle::Open(SharedBytes file, std::string name, OpenOptions options) {
  std::string error;
  // Parsing checks are dropped only for Checks::None; the checksums of single assets are a
  // separate matter, decided in ReadBytes.
  std::optional<bundle_format::Layout> layout = bundle_format::Parse(file.bytes(), options.checks != Checks::None, error);
  if (!layout) {
    PlatformLog::Write(LogType::Error, "AssetBundle '" + name + "': " + error);
    return nullptr;
  }
  return std::unique_ptr<AssetBundle>(new AssetBundle(std::move(name), std::move(file), std::move(*layout), options));
}

// data_ is cut from file_, and slots_ takes its size from entries_, so file_ and entries_ must be
// initialised before them.
AssetBundle::AssetBundle(std::string name, SharedBytes file, bundle_format::Layout layout, OpenOptions options)
    : Object(std::move(name)),
      file_(std::move(file)),
      data_(file_.Sub(bundle_format::kHeaderSize, layout.dataSize)),
      entries_(std::move(layout.entries)),
      slots_(entries_.size()),
      options_(options) {
  byName_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) byName_.emplace(entries_[i].path, i);
  // Short names: the last path element without its extension, where only one asset has it.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::string_view shortName = entries_[i].path;
    if (const size_t slash = shortName.rfind('/'); slash != std::string_view::npos) shortName.remove_prefix(slash + 1);
    // Cuts at the first dot: "ui/main.prefab.bytes" becomes "main".
    if (const size_t dot = shortName.find('.'); dot != std::string_view::npos) shortName = shortName.substr(0, dot);
    // A full path wins over an equal short name, so such a short name is not listed. Every other
    // candidate is kept, and Find decides whether the name is unique.
    if (!shortName.empty() && byName_.count(shortName) == 0) byShortName_[shortName].push_back(i);
  }
}

// A full path matches whatever its type, so callers that care must compare the type themselves.
// For a short name, `type` narrows the candidates, and exactly one must remain: with a texture and
// a text both called "main", asking without a type finds nothing, while asking for the texture
// finds it.
std::optional<std::size_t> AssetBundle::Find(std::string_view assetName, std::optional<AssetType> type) const {
  if (const auto it = byName_.find(assetName); it != byName_.end()) return it->second;
  const auto it = byShortName_.find(assetName);
  if (it == byShortName_.end()) return std::nullopt;
  std::optional<std::size_t> found;
  for (std::size_t index : it->second) {
    if (type && entries_[index].type != *type) continue;
    if (found) return std::nullopt;  // more than one asset has that short name
    found = index;
  }
  return found;
}

AssetBundle::~AssetBundle() { Unload(false); }

bool AssetBundle::Contains(std::string_view assetName) const { return Find(assetName, std::nullopt).has_value(); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.path);
  return names;
}

std::optional<AssetType> AssetBundle::GetAssetType(std::string_view assetName) const {
  const std::optional<std::size_t> index = Find(assetName, std::nullopt);
  if (!index) return std::nullopt;
  return entries_[*index].type;
}

Object* AssetBundle::LoadAsset(std::string_view assetName) {
  const std::optional<std::size_t> index = Find(assetName, std::nullopt);
  if (!index) {
    // Unload empties the lookup tables, so a late read also ends up here and gets its own message.
    LogError(unloaded_ ? "read after unload" : "no asset '" + std::string(assetName) + "'");
    return nullptr;
  }
  return LoadSlot(*index);
}

Object* AssetBundle::LoadAsset(std::string_view assetName, AssetType type) {
  // A short name shared by assets of several types names the one of this type.
  if (byName_.count(assetName) == 0) {
    if (const std::optional<std::size_t> typed = Find(assetName, type)) return LoadSlot(*typed);
  }
  // Reached for full paths and for short names with no single match of this type. When one asset
  // of another type has the name, the error can say what it is; otherwise LoadAsset reports it as
  // not found.
  const std::optional<AssetType> stored = GetAssetType(assetName);
  if (stored && *stored != type) {
    LogError("asset '" + std::string(assetName) + "' is a " + std::string(AssetTypeName(*stored)) + ", not a " +
             std::string(AssetTypeName(type)));
    return nullptr;
  }
  return LoadAsset(assetName);
}

// Keeps the order of the entries and leaves null in the place of an asset that failed.
std::vector<Object*> AssetBundle::LoadAllAssets() {
  std::vector<Object*> objects;
  objects.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) objects.push_back(LoadSlot(i));
  return objects;
}

Object* AssetBundle::LoadSlot(std::size_t index) {
  Slot& slot = slots_[index];
  // Decoding may load other assets of this bundle through the callback below. If these refer back
  // to this one, `decoding` stops the endless recursion and they get null, as the object is not
  // ready yet.
  if (slot.decoded || slot.decoding) return slot.object.get();
  slot.decoding = true;
  const bundle_format::Entry& entry = entries_[index];
  std::string error;
  if (std::optional<SharedBytes> bytes = ReadBytes(entry, error)) {
    DecodeInput input{AssetObjectName(entry.path), std::move(*bytes),
                      [this](std::string_view path, AssetType type) { return LoadAsset(path, type); }};
    Result<std::unique_ptr<Object>> decoded = DecodeAsset(entry.type, input);
    if (decoded.ok()) {
      slot.object = std::move(decoded).value();
    } else {
      error = decoded.error();
    }
  }
  slot.decoding = false;
  // Set after a failure too, so a bad asset is tried and logged once and later loads return null
  // quietly.
  slot.decoded = true;
  if (!slot.object) LogError("asset '" + entry.path + "': " + error);
  return slot.object.get();
}

// Returns the asset's unpacked bytes, or nothing with the reason in `error`.
std::optional<SharedBytes> AssetBundle::ReadBytes(const bundle_format::Entry& entry, std::string& error) const {
  SharedBytes stored = data_.Sub(entry.offset, entry.storedSize);
  // The checksum covers the bytes as stored, so it is tested before decompression.
  if (options_.checks == Checks::Everything && bundle_format::Checksum(stored.bytes()) != entry.checksum) {
    error = "corrupt data (checksum mismatch)";
    return std::nullopt;
  }
  // Uncompressed data is handed on as a part of the bundle's own bytes, without a new buffer.
  if (entry.compression == bundle_format::Compression::Stored) return stored;

  // Left uninitialised: decompression fills it completely or the read fails.
  std::shared_ptr<std::uint8_t[]> full(new std::uint8_t[entry.fullSize]);
  const std::span<std::uint8_t> fullBytes(full.get(), static_cast<std::size_t>(entry.fullSize));
  std::string reason;
  if (!bundle_compression::Decompress(entry.compression, stored.bytes(), fullBytes, reason)) {
    error = "corrupt data (" + reason + ")";
    return std::nullopt;
  }
  // The result shares ownership of the buffer, which outlives this call.
  return SharedBytes(full, fullBytes);
}

AssetBundleRequest AssetBundle::LoadAssetAsync(std::string assetName) { return Schedule(std::move(assetName)); }

AssetBundleRequest AssetBundle::LoadAllAssetsAsync() { return Schedule(std::nullopt); }

// Queues the load for a later frame. The state goes into pending_ so that Unload can reach it, and
// so that it lives on if the caller drops the request.
AssetBundleRequest AssetBundle::Schedule(std::optional<std::string> assetName) {
  auto state = std::make_shared<AssetBundleRequest::State>();
  state->bundle = this;
  state->assetName = std::move(assetName);
  Player* player = Player::CurrentOrNull();
  if (player == nullptr) {
    Complete(*state);  // no frame loop to wait for
    return AssetBundleRequest(state);
  }
  pending_.push_back(state);
  // The weak reference and the null test cover a bundle unloaded before the frame comes: Unload
  // clears both the list and the state's pointer, so the destroyed bundle is not touched.
  player->Post([weak = std::weak_ptr<AssetBundleRequest::State>(state)] {
    if (auto s = weak.lock(); s && s->bundle != nullptr) s->bundle->Complete(*s);
  });
  return AssetBundleRequest(state);
}

void AssetBundle::Complete(AssetBundleRequest::State& state) {
  if (state.assetName) {
    // A failed load still adds an entry, a null one, and the request completes all the same.
    state.assets.emplace_back(LoadAsset(*state.assetName));
  } else {
    for (Object* object : LoadAllAssets()) state.assets.emplace_back(object);
  }
  state.done = true;
  state.bundle = nullptr;
  // Drops the bundle's reference last; the caller still holds its own, so `state` stays valid
  // here. Without a player the state was never listed and nothing is removed.
  std::erase_if(pending_, [&state](const auto& p) { return p.get() == &state; });
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  // Makes a second call harmless, such as the one from the destructor after an explicit Unload.
  if (unloaded_) return;
  unloaded_ = true;
  for (const auto& state : pending_) {
    // Waiting requests are finished without assets, so nobody waits for a bundle that is gone.
    state->done = true;
    state->bundle = nullptr;
  }
  pending_.clear();
  // Later assets may hold handles to earlier ones (an atlas to its texture): release in reverse.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    if (!it->object) continue;
    if (unloadAllLoadedObjects) {
      it->object.reset();
    } else {
      // Objects still in use outlive the bundle by passing to the store; the destructor takes this
      // way too.
      AssetStore::Adopt(std::move(it->object));
    }
  }
  slots_.clear();
  byName_.clear();
  byShortName_.clear();
  entries_.clear();
  data_ = {};
  file_ = {};
}

void AssetBundle::LogError(const std::string& message) const {
  PlatformLog::Write(LogType::Error, "AssetBundle '" + name() + "': " + message);
}

}  // namespace kingdoms
