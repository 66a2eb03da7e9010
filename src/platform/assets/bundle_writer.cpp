/*
 * Collects assets, compressed where that pays, and turns them into one bundle file. AddAsset
 * appends the stored bytes to data_ and a matching entry to entries_, while paths_ catches
 * duplicates. Finish passes both to bundle_format::Serialize and changes nothing, so it can be
 * called again after more assets are added.
 */
#include "platform/assets/bundle_writer.h"

#include "platform/assets/bundle_compression.h"
#include "platform/device/atomic_file.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

void LogError(const std::string& message) { PlatformLog::Write(LogType::Error, "BundleWriter: " + message); }

}  // namespace

bool BundleWriter::AddAsset(std::string path, AssetType type, std::string_view bytes) {
  return AddAsset(std::move(path), type,
                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool BundleWriter::AddAsset(std::string path, AssetType type, std::span<const std::uint8_t> bytes) {
  // All refusals come before any member changes, so a refused asset leaves the writer as it was.
  if (path.empty() || path.size() > 0xffff) {
    LogError("asset path must be 1 to 65535 bytes long");
    return false;
  }
  if (bytes.size() > bundle_format::kMaxAssetSize) {
    LogError("asset '" + path + "' is larger than a bundle asset may be");
    return false;
  }
  if (paths_.count(path) != 0) {
    LogError("asset '" + path + "' was already added");
    return false;
  }
  bundle_format::Entry entry;
  entry.type = type;
  // The asset starts where the data ends now, so this must be read before the bytes are appended
  // below.
  entry.offset = data_.size();
  entry.fullSize = bytes.size();

  const bundle_format::Compression codec =
      options_.formatVersion == 1 ? bundle_format::Compression::Zstd : bundle_format::Compression::Lz4;
  std::vector<std::uint8_t> compressed;
  if (options_.compressionLevel > 0) compressed = bundle_compression::Compress(codec, options_.compressionLevel, bytes);
  // For 100 bytes the limit is 75; for 10 bytes it is 10 - 2 = 8, as the quarter rounds down. An
  // empty result, as at level 0, means storing as is.
  const bool pays = !compressed.empty() && compressed.size() <= bytes.size() - bytes.size() / 4;
  const std::span<const std::uint8_t> stored = pays ? std::span<const std::uint8_t>(compressed) : bytes;
  entry.compression = pays ? codec : bundle_format::Compression::Stored;
  entry.storedSize = stored.size();
  // Covers the stored form, so it can be checked without decompressing.
  entry.checksum = bundle_format::Checksum(stored);
  data_.insert(data_.end(), stored.begin(), stored.end());

  paths_.insert(path);
  entry.path = std::move(path);
  entries_.push_back(std::move(entry));
  return true;
}

std::vector<std::uint8_t> BundleWriter::Finish() const {
  return bundle_format::Serialize(entries_, data_, options_.formatVersion);
}

Status BundleWriter::WriteFile(const std::string& path) const {
  return ReplaceFileAtomically(path, Finish()).WithContext("cannot write " + path);
}

}  // namespace kingdoms
