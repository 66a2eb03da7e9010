// The per-asset codecs of the bundle container (bundle_format.h): LZ4 blocks (format version 2)
// and zstd frames (version 1).
//
// Compress makes the stored form the writer keeps when it pays; Decompress restores an asset's
// full bytes and is safe on any input: corrupt or truncated data, or data that would make more
// or fewer bytes than the index's full size, is refused with an error, never read or written
// past either buffer.
//
// Thread-safety: the functions are pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/bundle_format.h"

namespace kingdoms::bundle_compression {

// The stored form of `full` under `compression` (Lz4: the high-compression search at `level`,
// 1..12; Zstd: `level`, 1..19). Empty when the codec fails or `full` is empty.
// REQUIRES: compression is Lz4 or Zstd; full.size() <= bundle_format::kMaxAssetSize.
std::vector<std::uint8_t> Compress(bundle_format::Compression compression, int level,
                                   std::span<const std::uint8_t> full);

// Fills `full` (exactly the index's full size) from `stored`. False with `error` set ("corrupt
// LZ4 block", "zstd frame does not announce the full size", ...) when the data does not make
// exactly full.size() bytes.
// REQUIRES: compression is Lz4 or Zstd; full.size() <= bundle_format::kMaxAssetSize.
bool Decompress(bundle_format::Compression compression, std::span<const std::uint8_t> stored,
                std::span<std::uint8_t> full, std::string& error);

}  // namespace kingdoms::bundle_compression
