// BundleWriter: builds a bundle file (layout in bundle_format.h) from assets added in order.
//
// Each asset is compressed with zstd when that pays (the frame is kept only when it saves at
// least a sixteenth of the bytes); otherwise it is stored as is. Output is deterministic: the
// same assets in the same order with the same options give byte-identical files (with the same
// zstd library version).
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
    int compressionLevel = 9;  // zstd level; 0 stores every asset as is
  };

  BundleWriter() : BundleWriter(Options{}) {}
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
