/*
 * Turns a list of asset entries and their data area into the bytes of a bundle, and turns such
 * bytes back into a checked Layout. Serialize builds the index first, because the header in front
 * of it carries the index's size and checksum. Parse works inwards: header checksum, version and
 * flags, index bounds, index checksum, asset count, and then ParseEntry on each entry through one
 * shared LeReader. Later steps compute with values that earlier ones have bounded, so the order of
 * the checks matters. The stored asset bytes are not hashed here; Parse only returns each entry's
 * checksum.
 */
#include "platform/assets/bundle_format.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The packaged library's dispatching entry hashes with the widest vector unit the processor has
// (AVX2, AVX-512), chosen at run time; the same values as the generic code. The header turns
// XXH3_64bits into that entry.
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace kingdoms::bundle_format {
namespace {

// Appends the low `bytes` bytes of `value`, lowest first: 0x0130 in two bytes becomes 0x30, 0x01.
// Higher bits are dropped without notice, so the caller must pass a value that fits.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads little-endian numbers from a range; every read past the end fails and sticks.
class LeReader {
 public:
  explicit LeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool Read(int width, std::uint64_t& value) {
    // pos_ never exceeds the size, so what remains cannot wrap below zero, while pos_ plus a huge
    // size could wrap in ReadText. A failed read changes neither the position nor the output.
    if (bytes_.size() - pos_ < static_cast<std::size_t>(width)) return false;
    value = 0;
    // The byte is widened before the shift, because an int could not hold a shift by up to 56
    // bits.
    for (int i = 0; i < width; ++i) value |= std::uint64_t{bytes_[pos_ + i]} << (8 * i);
    pos_ += width;
    return true;
  }
  bool ReadText(std::size_t size, std::string& text) {
    if (bytes_.size() - pos_ < size) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
    pos_ += size;
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// The highest compression code each version knows.
Compression LastCompression(std::uint64_t version) { return version == 1 ? Compression::Zstd : Compression::Lz4; }

// Fills `entry` from the reader's current position and leaves the reader at the next entry. On
// failure `entry` may be half filled; Parse then drops the whole layout.
bool ParseEntry(LeReader& in, std::uint64_t version, std::uint64_t dataSize, Entry& entry, std::string& error) {
  std::uint64_t pathSize = 0, type = 0, compression = 0;
  // The order of these reads is the byte order of the index, and || stops at the first one that
  // fails. An empty path is reported as a truncated index too.
  if (!in.Read(2, pathSize) || pathSize == 0 || !in.ReadText(pathSize, entry.path) || !in.Read(1, type) ||
      !in.Read(1, compression) || !in.Read(8, entry.offset) || !in.Read(8, entry.storedSize) ||
      !in.Read(8, entry.fullSize) || !in.Read(8, entry.checksum)) {
    error = "truncated index";
    return false;
  }
  const auto assetType = AssetTypeFromByte(static_cast<std::uint8_t>(type));
  if (!assetType) {
    error = "asset '" + entry.path + "' has unknown type " + std::to_string(type);
    return false;
  }
  entry.type = *assetType;
  // The codes run from 0 without gaps, so an upper bound is enough: code 2 is refused in version 1
  // and accepted in version 2. Testing before the cast keeps unnamed values out of the enum.
  if (compression > static_cast<std::uint64_t>(LastCompression(version))) {
    error = "asset '" + entry.path + "' has unknown compression " + std::to_string(compression);
    return false;
  }
  entry.compression = static_cast<Compression>(compression);
  // Testing the offset first keeps the subtraction from wrapping. With 100 data bytes, offset 90
  // and stored size 20 fail because 20 > 10; offset 100 passes only with stored size 0.
  if (entry.offset > dataSize || entry.storedSize > dataSize - entry.offset) {
    error = "asset '" + entry.path + "' points outside the data";
    return false;
  }
  // The writer stores an asset as is where compression would not make it smaller.
  if (entry.fullSize > kMaxAssetSize ||
      (entry.compression == Compression::Stored ? entry.fullSize != entry.storedSize
                                                : entry.storedSize > entry.fullSize)) {
    error = "asset '" + entry.path + "' has an impossible size";
    return false;
  }
  return true;
}

}  // namespace

std::string_view CompressionName(Compression compression) {
  switch (compression) {
    case Compression::Zstd:
      return "zstd";
    case Compression::Lz4:
      return "lz4";
    case Compression::Stored:
      break;
  }
  // Reached for Stored and for any value outside the enum.
  return "stored";
}

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::vector<std::uint8_t> Serialize(const std::vector<Entry>& entries, std::span<const std::uint8_t> data,
                                    std::uint16_t version) {
  std::vector<std::uint8_t> index;
  for (const Entry& e : entries) {
    // The length field has two bytes, but the next line writes the whole path, so a path over
    // 65535 bytes would shift everything after it. BundleWriter::AddAsset refuses such paths.
    PutLe(index, e.path.size(), 2);
    index.insert(index.end(), e.path.begin(), e.path.end());
    PutLe(index, static_cast<std::uint8_t>(e.type), 1);
    PutLe(index, static_cast<std::uint8_t>(e.compression), 1);
    PutLe(index, e.offset, 8);
    PutLe(index, e.storedSize, 8);
    PutLe(index, e.fullSize, 8);
    PutLe(index, e.checksum, 8);
  }
  std::vector<std::uint8_t> file(kMagic, kMagic + sizeof(kMagic));
  file.reserve(kHeaderSize + data.size() + index.size());
  PutLe(file, version, 2);
  PutLe(file, 0, 2);
  PutLe(file, entries.size(), 4);
  // The index follows the data directly: with 100 data bytes it starts at 148.
  PutLe(file, kHeaderSize + data.size(), 8);
  PutLe(file, index.size(), 8);
  PutLe(file, Checksum(index), 8);
  // At this point `file` holds exactly the 40 header bytes before this field, and the hash is
  // taken before PutLe appends to them.
  PutLe(file, Checksum(file), 8);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), index.begin(), index.end());
  return file;
}

std::optional<Layout> Parse(std::span<const std::uint8_t> file, bool verifyChecksums, std::string& error) {
  if (file.size() < kHeaderSize) {
    error = "truncated header (" + std::to_string(file.size()) + " bytes)";
    return std::nullopt;
  }
  if (std::memcmp(file.data(), kMagic, sizeof(kMagic)) != 0) {
    error = "not a bundle (bad magic)";
    return std::nullopt;
  }
  // The reads below take 2 + 2 + 4 + 8 + 8 + 8 + 8 = 40 bytes, exactly this range, so none of them
  // can fail and their results are not tested.
  LeReader header(file.subspan(sizeof(kMagic), kHeaderSize - sizeof(kMagic)));
  std::uint64_t version = 0, flags = 0, count = 0, indexOffset = 0, indexSize = 0, indexChecksum = 0,
                headerChecksum = 0;
  header.Read(2, version);
  header.Read(2, flags);
  header.Read(4, count);
  header.Read(8, indexOffset);
  header.Read(8, indexSize);
  header.Read(8, indexChecksum);
  header.Read(8, headerChecksum);
  // Checked before the fields are judged, so that a damaged header is reported as corrupt and not
  // as an unknown version.
  if (verifyChecksums && headerChecksum != Checksum(file.first(kHeaderSize - 8))) {
    error = "corrupt header (checksum mismatch)";
    return std::nullopt;
  }
  if (version < kOldestVersion || version > kVersion) {
    error = "unknown format version " + std::to_string(version);
    return std::nullopt;
  }
  if (flags != 0) {
    error = "unknown flags " + std::to_string(flags);
    return std::nullopt;
  }
  if (indexOffset < kHeaderSize || indexOffset > file.size() || indexSize > file.size() - indexOffset) {
    error = "truncated (index ends past the end of the file)";
    return std::nullopt;
  }
  // Both numbers are bounded by the file size by now, so the sum cannot wrap.
  if (indexOffset + indexSize != file.size()) {
    error = "oversized (bytes after the index)";
    return std::nullopt;
  }
  const auto index = file.subspan(indexOffset, indexSize);
  if (verifyChecksums && indexChecksum != Checksum(index)) {
    error = "corrupt index (checksum mismatch)";
    return std::nullopt;
  }
  // Bounds the resize below before it allocates. An entry takes at least 37 bytes, so a 100-byte
  // index has room for 2 and a count of 3 is refused.
  if (count > indexSize / kMinEntrySize) {
    error = "corrupt index (asset count " + std::to_string(count) + " does not fit)";
    return std::nullopt;
  }
  Layout layout;
  layout.version = static_cast<std::uint16_t>(version);
  layout.dataSize = indexOffset - kHeaderSize;
  layout.entries.resize(count);
  LeReader in(index);
  // The views point into the entries' own path strings, so `layout.entries` must not be resized or
  // moved while this set is in use.
  std::unordered_set<std::string_view> paths;
  for (Entry& entry : layout.entries) {
    if (!ParseEntry(in, version, layout.dataSize, entry, error)) return std::nullopt;
    if (!paths.insert(entry.path).second) {
      error = "asset '" + entry.path + "' is listed twice";
      return std::nullopt;
    }
  }
  // Entries vary in length, so a count that passed the bound above can still leave bytes over.
  if (!in.AtEnd()) {
    error = "corrupt index (bytes after the last entry)";
    return std::nullopt;
  }
  return layout;
}

}  // namespace kingdoms::bundle_format
