// Writes the seed corpus of content_signature_fuzz: real key texts, each with a real signature.
#include <cstdio>
#include <fstream>
#include <string>

#include "assets/content_signature.h"

// Makes a new key pair on every run, so the seeds differ each time, and pairs both halves with one
// signature.
int main(int argc, char** argv) {
  using namespace kingdoms;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const auto keys = ContentSignature::GenerateKeyPair();
  if (!keys) return 1;
  // Must equal the message in content_signature_fuzz, or the public seed would not verify there.
  const std::vector<std::uint8_t> message = {'m', 'a', 'n', 'i', 'f', 'e', 's', 't'};
  const auto signature = ContentSignature::Sign(message, keys->privateKeyPem);
  if (!signature) return 1;
  const std::string hex = ContentSignature::ToHex(*signature);
  const std::string folder = argv[1];
  // The NUL is where the fuzz target splits key from signature.
  std::ofstream(folder + "/public", std::ios::binary) << keys->publicKeyPem << '\0' << hex;
  std::ofstream(folder + "/private", std::ios::binary) << keys->privateKeyPem << '\0' << hex;
  return 0;
}
