// Ed25519 signatures over downloaded content: the content pipeline signs the manifest with the
// build's private key; the client checks it with the public key of its build settings before it
// trusts anything downloaded.
//
// Keys travel as PEM text (PKCS#8 private, SubjectPublicKeyInfo public); signatures as 64 raw
// bytes, or lower-case hex text in text files.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kingdoms {

struct ContentKeyPair {
  std::string privateKeyPem;
  std::string publicKeyPem;
};

class ContentSignature {
 public:
  static constexpr size_t kSignatureSize = 64;

  static std::optional<ContentKeyPair> GenerateKeyPair();
  // Absent when the key is not an Ed25519 private key.
  static std::optional<std::vector<std::uint8_t>> Sign(std::span<const std::uint8_t> data,
                                                       const std::string& privateKeyPem);
  // False for a wrong signature, a wrong length or a key that is not an Ed25519 public key.
  static bool Verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                     const std::string& publicKeyPem);

  static std::string ToHex(std::span<const std::uint8_t> bytes);
  static std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex);
};

}  // namespace kingdoms
