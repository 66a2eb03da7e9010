/*
 * Reads a finished build back into memory, from single bundles up to the whole build folder.
 * ReadBuildFolder loads the manifest bundle and hands its bytes to ReadManifestBundle, which
 * indexes them with ReadBundleIndex and unpacks the manifest entry with ReadBundleAsset. Failures
 * come back as a Status whose text tells which step refused the data. The signature is checked
 * here for its form only: hex text of the right length. IsEd25519PublicKey stands apart and tests
 * a key's text.
 */
#include "pipeline/build_folder.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>

#include "assets/asset_bundle_config.h"
#include "assets/content_signature.h"
#include "platform/assets/bundle_compression.h"
#include "platform/device/read_file.h"

namespace kingdoms {

Result<bundle_format::Layout> ReadBundleIndex(std::span<const std::uint8_t> bytes) {
  std::string error;
  auto layout = bundle_format::Parse(bytes, true, error);
  if (!layout) return Status::Error("not a valid bundle (" + error + ")");
  return std::move(*layout);
}

// `layout` must be the index of this same `bundle`, and `entry` one of its entries: subspan() does
// no range check of its own. Entry offsets count from the end of the header, so offset 100 with
// storedSize 40 means the 40 bytes from kHeaderSize + 100.
Result<std::vector<std::uint8_t>> ReadBundleAsset(std::span<const std::uint8_t> bundle,
                                                  const bundle_format::Layout& layout,
                                                  const bundle_format::Entry& entry) {
  // Parse() has checked that every entry lies inside the data area and its sizes are bounded.
  const auto stored = bundle.subspan(bundle_format::kHeaderSize, layout.dataSize).subspan(entry.offset, entry.storedSize);
  if (entry.compression == bundle_format::Compression::Stored) return std::vector<std::uint8_t>(stored.begin(), stored.end());
  // Decompress() fills a buffer allocated beforehand from the size in the index, which is why that
  // size has to be bounded before this point.
  std::vector<std::uint8_t> full(entry.fullSize);
  std::string error;
  if (!bundle_compression::Decompress(entry.compression, stored, full, error)) {
    return Status::Error("corrupt data in " + entry.path + " (" + error + ")");
  }
  return full;
}

Result<std::unique_ptr<BundleManifest>> ReadManifestBundle(std::span<const std::uint8_t> bytes) {
  auto layout = ReadBundleIndex(bytes);
  if (!layout) return layout.status();
  // Path and type must both match. An entry with the manifest's name but another type counts as no
  // manifest.
  const auto entry = std::find_if(layout->entries.begin(), layout->entries.end(), [](const bundle_format::Entry& e) {
    return e.path == AssetBundleConfig::ManifestAssetName && e.type == AssetType::BundleManifest;
  });
  if (entry == layout->entries.end()) return Status::Error("holds no manifest");
  auto json = ReadBundleAsset(bytes, *layout, *entry);
  if (!json) return json.status();
  std::string error;
  auto manifest = BundleManifest::Decode(AssetBundleConfig::ManifestAssetName, SharedBytes::FromVector(std::move(*json)), error);
  if (!manifest) return Status::Error("the manifest is not valid (" + error + ")");
  return manifest;
}

Result<BuildFolderContents> ReadBuildFolder(const std::string& buildFolder) {
  const std::string folder = buildFolder + "/" + AssetBundleConfig::AssetBundlesFolderName;
  std::error_code error;
  // The error_code overload makes a missing or unreadable path come out as false instead of an
  // exception.
  if (!std::filesystem::is_directory(folder, error)) return Status::Error("no AssetBundles folder in " + buildFolder);
  BuildFolderContents build;
  const auto bundle = ReadWholeFile(folder + "/" + AssetBundleConfig::AssetBundlesFolderName);
  if (!bundle) return Status::Error("no manifest bundle " + folder + "/AssetBundles (build the folder first)");
  // The bytes are kept exactly as read, because the signature covers the bundle file and not the
  // decoded manifest.
  build.manifestBundle.assign(bundle->begin(), bundle->end());
  auto manifest = ReadManifestBundle(build.manifestBundle);
  if (!manifest) return manifest.status().WithContext(folder + "/AssetBundles");
  build.manifest = std::move(*manifest);
  const auto hex = ReadWholeFile(folder + "/AssetBundles.sig");
  if (!hex) return Status::Error("no signature " + folder + "/AssetBundles.sig");
  auto signature = ContentSignature::FromHex(*hex);
  if (!signature || signature->size() != ContentSignature::kSignatureSize) {
    return Status::Error(folder + "/AssetBundles.sig is not a signature in hex");
  }
  build.signature = std::move(*signature);
  return build;
}

bool IsEd25519PublicKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return false;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  // The BIO only reads from `pem`'s own memory, and the parsed key does not depend on it, so it
  // can go before the key is looked at.
  BIO_free(bio);
  // The key is null when the text is no PEM public key. One of another kind, such as RSA, parses
  // but fails the id test. EVP_PKEY_free accepts the null.
  const bool ed25519 = key != nullptr && EVP_PKEY_get_id(key) == EVP_PKEY_ED25519;
  EVP_PKEY_free(key);
  return ed25519;
}

}  // namespace kingdoms
