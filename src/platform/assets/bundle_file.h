// BundleFile: the content hash that the manifest records for each bundle file.
//
// The hash is SHA-256 cut to its first 128 bits, as 32 lower-case hex digits.
//
// Thread-safety: may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kingdoms {

class BundleFile {
 public:
  static std::string Sha256_128(std::span<const std::uint8_t> bytes);
  // The hash of a file's bytes; empty (and logged) when the file cannot be read.
  static std::string Sha256_128(const std::filesystem::path& path);
};

}  // namespace kingdoms
