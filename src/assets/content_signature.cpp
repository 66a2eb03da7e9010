/*
 * Creates Ed25519 key pairs, signs and verifies bytes through OpenSSL, and converts bytes to and
 * from hex text. Sign and Verify both get their key from ReadKey, which turns away other key
 * types, and both work in one call over the whole data. Failures come back as an absent value or
 * false, and no OpenSSL error detail is passed on.
 */
#include "assets/content_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace kingdoms {
namespace {

// These deleters let unique_ptr free the OpenSSL objects on every early return.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct KeyContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The memory belongs to the BIO, so the text is copied out before the BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

Key ReadKey(const std::string& pem, bool isPrivate) {
  // The BIO reads pem in place without copying it, so pem must outlive the BIO.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                    : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // PEM can hold other kinds of key, such as RSA. Refusing them here lets callers test for null
  // alone.
  if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

}  // namespace

std::optional<ContentKeyPair> ContentSignature::GenerateKeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 || EVP_PKEY_keygen(context.get(), &raw) <= 0) {
    return std::nullopt;
  }
  // Owned at once, so the failure return below frees it too.
  Key key(raw);
  Bio privateBio(BIO_new(BIO_s_mem()));
  Bio publicBio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase is given, so the private key is written as unencrypted PEM.
  if (!privateBio || !publicBio ||
      PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    return std::nullopt;
  }
  return ContentKeyPair{BioText(privateBio.get()), BioText(publicBio.get())};
}

std::optional<std::vector<std::uint8_t>> ContentSignature::Sign(std::span<const std::uint8_t> data,
                                                                 const std::string& privateKeyPem) {
  Key key = ReadKey(privateKeyPem, true);
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // here.
  if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> signature(kSignatureSize);
  // Goes in as the buffer's capacity and comes back as the length written.
  size_t size = signature.size();
  // Ed25519 works only in this one-shot form, not with incremental updates, so data must be in
  // memory whole.
  if (EVP_DigestSign(context.get(), signature.data(), &size, data.data(), data.size()) != 1) return std::nullopt;
  signature.resize(size);
  return signature;
}

bool ContentSignature::Verify(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                              const std::string& publicKeyPem) {
  if (signature.size() != kSignatureSize) return false;
  Key key = ReadKey(publicKeyPem, false);
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // OpenSSL returns 1 for a match, and zero or a negative value for a mismatch or an error, so a
  // plain truth test would accept errors.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

std::string ContentSignature::ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high half goes first: 0xAF becomes "af".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

std::optional<std::vector<std::uint8_t>> ContentSignature::FromHex(std::string_view hex) {
  // Two digits make one byte, so an odd length is refused. Empty text gives an empty vector, not
  // an absent one.
  if (hex.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    // "4f" gives 4 and 15, so 4 * 16 + 15 = 79. One bad digit rejects the whole text.
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace kingdoms
