/*
 * Computes SHA-256 with OpenSSL and returns the first 16 of its 32 bytes as hex. The overload for
 * bytes hashes in one call, while the one for a path feeds the file through in 64 KiB pieces; both
 * end in Hex128, so equal content gives equal text.
 */
#include "platform/assets/bundle_file.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

using Digest = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string Hex128(const unsigned char* digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    // High half first: 0xba becomes "ba".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 15]);
  }
  return hex;
}

}  // namespace

std::string BundleFile::Sha256_128(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return Hex128(digest);
}

std::string BundleFile::Sha256_128(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Digest context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    PlatformLog::Write(LogType::Error, "BundleFile: cannot hash " + path.string());
    return {};
  }
  std::string buffer(1 << 16, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and fails the stream, yet the bytes it did get still
    // count.
    if (in.gcount() > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Tests bad() and not fail(), which reaching the end of the file also sets.
  if (in.bad()) {
    PlatformLog::Write(LogType::Error, "BundleFile: cannot read " + path.string());
    return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  return Hex128(digest);
}

}  // namespace kingdoms
