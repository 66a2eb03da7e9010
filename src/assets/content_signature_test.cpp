/*
 * Exercises ContentSignature from key generation through signing to verification, and its hex
 * conversion on fixed bytes. One valid signature from a fresh key pair is the baseline, and every
 * refused case departs from it in a single input: the data, the signature or the key. A failing
 * case therefore points at the input that was wrongly accepted.
 */
#include "assets/content_signature.h"

#include <gtest/gtest.h>

namespace kingdoms {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ContentSignature, SignedContentVerifiesAndAnyChangeIsRefused) {
  const auto keys = ContentSignature::GenerateKeyPair();
  ASSERT_TRUE(keys.has_value());
  const auto other = ContentSignature::GenerateKeyPair();
  ASSERT_TRUE(other.has_value());
  const auto manifest = Bytes("lua.assetbundle 0123456789abcdef0123456789abcdef\n");
  const auto signature = ContentSignature::Sign(manifest, keys->privateKeyPem);
  ASSERT_TRUE(signature.has_value());
  ASSERT_EQ(signature->size(), ContentSignature::kSignatureSize);
  EXPECT_TRUE(ContentSignature::Verify(manifest, *signature, keys->publicKeyPem));

  auto tampered = manifest;
  // Turns the '.' after "lua" into '/', so the content differs by one bit and keeps its length.
  tampered[3] ^= 1;
  auto badSignature = *signature;
  // The damaged signature still has kSignatureSize bytes, so a length check alone cannot refuse
  // it; the "short signature" case covers the length.
  badSignature[10] ^= 0x80;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> signature;
    std::string key;
  };
  const Case refused[] = {
      {"changed content", tampered, *signature, keys->publicKeyPem},
      {"changed signature", manifest, badSignature, keys->publicKeyPem},
      {"short signature", manifest, std::vector<std::uint8_t>(signature->begin(), signature->end() - 1), keys->publicKeyPem},
      {"another build's key", manifest, *signature, other->publicKeyPem},
      {"a private key given as public", manifest, *signature, keys->privateKeyPem},
      {"no key", manifest, *signature, ""},
      {"garbage key", manifest, *signature, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(ContentSignature::Verify(c.data, c.signature, c.key)) << c.what;
  }
  EXPECT_FALSE(ContentSignature::Sign(manifest, keys->publicKeyPem).has_value());
}

TEST(ContentSignature, HexRoundTrip) {
  const std::vector<std::uint8_t> bytes{0x00, 0x7f, 0x80, 0xff, 0x12};
  // The byte 0x00 must keep both its digits, and 0x7f and 0x80 lie on either side of the point
  // where a signed char turns negative.
  EXPECT_EQ(ContentSignature::ToHex(bytes), "007f80ff12");
  EXPECT_EQ(ContentSignature::FromHex("007F80ff12"), bytes);
  // Three digits leave half a byte over, which is refused rather than padded or cut.
  EXPECT_EQ(ContentSignature::FromHex("abc"), std::nullopt);
  EXPECT_EQ(ContentSignature::FromHex("zz"), std::nullopt);
}

}  // namespace
}  // namespace kingdoms
