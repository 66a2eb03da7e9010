// The bundle container: byte layout, limits and the parser of its header and index.
//
// A bundle file is a header, the data area and the index, in that order. Every number is
// little-endian, whatever the host order. Checksums are XXH3-64 (xxHash) with seed 0.
//
//   header (48 bytes)
//     0   8  magic "KDMBNDL\x1a"
//     8   2  format version
//    10   2  flags (none are defined; a reader refuses any set bit)
//    12   4  asset count
//    16   8  index offset from the start of the file (= 48 + data area size)
//    24   8  index size in bytes; the index ends exactly at the end of the file
//    32   8  checksum of the index bytes
//    40   8  checksum of header bytes 0..39
//   data area: the stored bytes of the assets, back to back in index order
//   index: `asset count` entries, each
//     2  path length L (1..65535)
//     L  asset path, UTF-8 ("Assets/AssetBundles/UI/Main.prefab.json"); unique in the bundle
//     1  asset type (AssetType)
//     1  compression: 0 stored as is, 1 one zstd frame, 2 one LZ4 block (version 2 on)
//     8  data offset, from the start of the data area
//     8  stored size; for a compressed asset never more than the full size
//     8  full (decompressed) size; equals the stored size for stored assets
//     8  checksum of the stored bytes
//
// A zstd frame announces its full size in its header. An LZ4 block is the bare block format
// (no frame, no size of its own): the index's full size is what it must make, exactly.
//
// Versions:
//   1  the first version: the layout above, compressions 0 and 1.
//   2  compression 2, one LZ4 block, chosen for load speed: on our content it decompresses two and
//      a half to three times as fast as zstd on large assets and 45 to 75 times as fast on small
//      ones (no decoder state to set up), for stored sizes 20 to 55 % larger (docs/benchmarks.md,
//      "Bundle codecs"). The layout is unchanged. The writer compresses with LZ4 only; readers
//      keep reading zstd entries of either version.
// Readers refuse every version they do not know, and a compression the file's version does not
// have.
//
// Thread-safety: the functions are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset_type.h"

namespace kingdoms::bundle_format {

inline constexpr std::uint8_t kMagic[8] = {'K', 'D', 'M', 'B', 'N', 'D', 'L', 0x1a};
// The version writers make, and the oldest one readers still read.
inline constexpr std::uint16_t kVersion = 2;
inline constexpr std::uint16_t kOldestVersion = 1;
inline constexpr std::size_t kHeaderSize = 48;
inline constexpr std::size_t kMinEntrySize = 2 + 1 + 1 + 1 + 32;
// No single asset may decompress to more than this; bounds what a corrupt index can ask for.
inline constexpr std::uint64_t kMaxAssetSize = std::uint64_t{1} << 30;

enum class Compression : std::uint8_t { Stored = 0, Zstd = 1, Lz4 = 2 };

// "stored", "zstd", "lz4".
std::string_view CompressionName(Compression compression);

struct Entry {
  std::string path;
  AssetType type = AssetType::TextAsset;
  Compression compression = Compression::Stored;
  std::uint64_t offset = 0;  // in the data area
  std::uint64_t storedSize = 0;
  std::uint64_t fullSize = 0;
  std::uint64_t checksum = 0;
};

struct Layout {
  std::uint16_t version = kVersion;
  std::uint64_t dataSize = 0;
  std::vector<Entry> entries;
};

std::uint64_t Checksum(std::span<const std::uint8_t> bytes);

// The whole file of format `version` for `entries` whose stored bytes are `data` (the data area).
// Entry offsets and checksums must already be filled in. It writes what it is given: keeping to
// the compressions that `version` has is the caller's part.
std::vector<std::uint8_t> Serialize(const std::vector<Entry>& entries, std::span<const std::uint8_t> data,
                                    std::uint16_t version = kVersion);

// Checks the header and the index of a whole file and returns them; absent with `error` set
// ("truncated header", "unknown format version 7", ...) when the bytes are not a valid bundle.
// With `verifyChecksums` false the header and index checksums are not checked (fuzzing only).
std::optional<Layout> Parse(std::span<const std::uint8_t> file, bool verifyChecksums, std::string& error);

}  // namespace kingdoms::bundle_format
