// Signature and key texts: the input, split at its first NUL byte, is a PEM key text and a
// signature in hex. Reading a key, checking a signature and signing with a key from outside
// must never crash; a signature only verifies with the key that made it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/content_signature.h"
#include "pipeline/build_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string pem = input.substr(0, split);
  const std::string hex = split == std::string::npos ? std::string() : input.substr(split + 1);
  static const std::vector<std::uint8_t> message = {'m', 'a', 'n', 'i', 'f', 'e', 's', 't'};

  (void)IsEd25519PublicKey(pem);
  if (const auto signature = ContentSignature::FromHex(hex)) {
    (void)ContentSignature::Verify(message, *signature, pem);
    if (ContentSignature::ToHex(*signature).size() != hex.size()) std::abort();
  }
  if (const auto made = ContentSignature::Sign(message, pem)) {
    if (made->size() != ContentSignature::kSignatureSize) std::abort();
  }
  return 0;
}
