/*
 * Turns an asset's full bytes into an LZ4 block or a zstd frame and back. Compress gives its
 * output buffer the codec's worst-case size and then trims it to what was made, so a failure shows
 * as an empty result. Decompress picks one helper per codec; both write straight into the caller's
 * buffer, whose size is the expected full size, and succeed when exactly that many bytes come out.
 */
#include "platform/assets/bundle_compression.h"

#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

#include <climits>

namespace kingdoms::bundle_compression {
namespace {

using bundle_format::Compression;

bool DecompressLz4(std::span<const std::uint8_t> stored, std::span<std::uint8_t> full, std::string& error) {
  // The block codec counts in int; a full size above the asset limit never reaches here.
  if (stored.size() > INT_MAX || full.size() > INT_MAX) {
    error = "LZ4 block too large";
    return false;
  }
  // The safe decoder never reads past `stored` nor writes past `full`; a block that would make
  // more bytes fails, one that makes fewer is caught below.
  const int made = LZ4_decompress_safe(reinterpret_cast<const char*>(stored.data()), reinterpret_cast<char*>(full.data()),
                                       static_cast<int>(stored.size()), static_cast<int>(full.size()));
  if (made < 0) {
    error = "corrupt LZ4 block";
    return false;
  }
  // A raw LZ4 block does not record its full size, so the count is the one sign of an index that
  // promises too much: a block of 4000 bytes read into 4001 ends here.
  if (static_cast<std::size_t>(made) != full.size()) {
    error = "LZ4 block makes " + std::to_string(made) + " bytes, not " + std::to_string(full.size());
    return false;
  }
  return true;
}

bool DecompressZstd(std::span<const std::uint8_t> stored, std::span<std::uint8_t> full, std::string& error) {
  // For an unreadable header or a frame without a size, zstd returns one of the two highest 64-bit
  // values. No buffer is that large, so this one comparison refuses those cases too, before
  // anything is decoded.
  if (ZSTD_getFrameContentSize(stored.data(), stored.size()) != full.size()) {
    error = "zstd frame does not announce the full size";
    return false;
  }
  const std::size_t made = ZSTD_decompress(full.data(), full.size(), stored.data(), stored.size());
  if (ZSTD_isError(made)) {
    error = std::string("corrupt zstd frame (") + ZSTD_getErrorName(made) + ")";
    return false;
  }
  if (made != full.size()) {
    error = "zstd frame makes " + std::to_string(made) + " bytes, not " + std::to_string(full.size());
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> Compress(Compression compression, int level, std::span<const std::uint8_t> full) {
  std::vector<std::uint8_t> stored;
  // Without this, zstd would write a non-empty frame even for no input.
  if (full.empty()) return stored;
  if (compression == Compression::Lz4) {
    const int size = static_cast<int>(full.size());
    stored.resize(static_cast<std::size_t>(LZ4_compressBound(size)));
    const int made = LZ4_compress_HC(reinterpret_cast<const char*>(full.data()), reinterpret_cast<char*>(stored.data()),
                                     size, static_cast<int>(stored.size()), level);
    // LZ4_compress_HC reports failure as 0.
    stored.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  } else {
    stored.resize(ZSTD_compressBound(full.size()));
    const std::size_t made = ZSTD_compress(stored.data(), stored.size(), full.data(), full.size(), level);
    stored.resize(ZSTD_isError(made) ? 0 : made);
  }
  return stored;
}

bool Decompress(Compression compression, std::span<const std::uint8_t> stored, std::span<std::uint8_t> full,
                std::string& error) {
  return compression == Compression::Lz4 ? DecompressLz4(stored, full, error) : DecompressZstd(stored, full, error);
}

}  // namespace kingdoms::bundle_compression
