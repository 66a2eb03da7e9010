// BundleWriter: builds a bundle file (layout in bundle_format.h) from assets added in order.
//
// It writes format version 2, whose assets are compressed with LZ4 (the high-compression
// search), or version 1 with zstd for readers of the first version. An asset is compressed only
// where that pays: the compressed form is kept when it saves at least a quarter of the bytes;
// otherwise (pictures, sounds, anything already compressed) it is stored as is and costs a
// reader nothing but its checksum. Output is deterministic: the same assets in the same order
// with the same options give byte-identical files (with the same codec library versions).
//
// Thread-safety: none; one thread builds a writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/assets/asset_type.h"
#include "platform/assets/bundle_format.h"
#include "platform/base/status.h"

namespace kingdoms {

class BundleWriter {
 public:
  struct Options {
    // bundle_format::kOldestVersion (zstd) up to bundle_format::kVersion (LZ4).
    std::uint16_t formatVersion = bundle_format::kVersion;
    // The codec's effort: the LZ4 high-compression level (1..12) or the zstd level (1..19); 0
    // stores every asset as is. Level 9 suits both: LZ4's higher levels make blocks only 1 to 3 %
    // smaller that read no faster on our content, and compress two to three times as slowly.
    int compressionLevel = 9;
  };

  BundleWriter() : BundleWriter(Options{}) {}
  // REQUIRES: options.formatVersion is a version bundle_format knows.
  explicit BundleWriter(Options options) : options_(options) {}

  // Appends an asset. False (and logged) for an empty path, a path longer than 65535 bytes, a
  // path already added, or more bytes than one asset may hold.
  bool AddAsset(std::string path, AssetType type, std::span<const std::uint8_t> bytes);
  bool AddAsset(std::string path, AssetType type, std::string_view bytes);

  std::size_t assetCount() const { return entries_.size(); }

  // The bundle file.
  std::vector<std::uint8_t> Finish() const;
  // Writes the bundle file to `path`, replacing it atomically (platform/device/atomic_file.h), so
  // that a reader never sees a half-written bundle. Error: "cannot write <path>: <reason>".
  Status WriteFile(const std::string& path) const;

 private:
  Options options_;
  std::vector<bundle_format::Entry> entries_;
  std::unordered_set<std::string> paths_;
  std::vector<std::uint8_t> data_;
};

}  // namespace kingdoms
