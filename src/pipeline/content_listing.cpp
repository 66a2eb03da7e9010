/*
 * Describes a bundle or an application package as text for a person to read. ListContentFile tells
 * the two apart by their first bytes and calls ListPackage or ListBundle; the latter adds
 * ListManifest's lines when the bundle holds a manifest. For a package the text ends with one line
 * on whether its manifest, signature and public key fit together.
 */
#include "pipeline/content_listing.h"

#include <algorithm>
#include <fstream>

#include "assets/asset_bundle_config.h"
#include "assets/content_signature.h"
#include "config/build_settings.h"
#include "pipeline/build_folder.h"
#include "pipeline/pack_plan.h"
#include "platform/device/read_file.h"
#include "platform/package/app_package.h"

namespace kingdoms {
namespace {

constexpr unsigned char kZipMagic[] = {'P', 'K', 3, 4};

// One line per bundle, with the "depends on" part left out when there are no direct dependencies.
std::string ListManifest(const BundleManifest& manifest) {
  std::string text = "manifest: " + std::to_string(manifest.GetAllAssetBundles().size()) + " bundles\n";
  for (const std::string& bundle : manifest.GetAllAssetBundles()) {
    text += "  " + bundle + "  hash " + manifest.GetAssetBundleHash(bundle).ToHex();
    const auto& dependencies = manifest.GetDirectDependencies(bundle);
    if (!dependencies.empty()) {
      text += "  depends on";
      for (const std::string& d : dependencies) text += " " + d;
    }
    text += "\n";
  }
  return text;
}

Result<std::string> ListBundle(const std::string& name, std::span<const std::uint8_t> bytes) {
  auto layout = ReadBundleIndex(bytes);
  if (!layout) return layout.status();
  std::string text = "bundle " + name + ": " + std::to_string(layout->entries.size()) + " assets\n";
  for (const bundle_format::Entry& e : layout->entries) {
    // The stored size is printed for compressed entries only.
    text += "  " + PrintableName(e.path) + "  " + std::string(AssetTypeName(e.type)) + "  " +
            std::to_string(e.fullSize) + " bytes, " +
            std::string(bundle_format::CompressionName(e.compression)) +
            (e.compression == bundle_format::Compression::Stored ? "" : " " + std::to_string(e.storedSize) + " bytes") +
            "\n";
  }
  // This looks at the type alone, while ReadManifestBundle also wants the manifest's name. A
  // manifest entry under another name therefore turns the whole listing into an error.
  const bool isManifest = std::any_of(layout->entries.begin(), layout->entries.end(), [](const bundle_format::Entry& e) {
    return e.type == AssetType::BundleManifest;
  });
  if (isManifest) {
    auto manifest = ReadManifestBundle(bytes);
    if (!manifest) return manifest.status();
    text += ListManifest(**manifest);
  }
  return text;
}

Result<std::string> ListPackage(const std::string& path) {
  const auto package = AppPackage::Open(path);
  if (!package) return Status::Error(path + " is not a readable application package");
  std::string text = "package " + path + ": " + std::to_string(package->EntryNames().size()) + " entries\n";
  for (const std::string& entry : package->EntryNames()) text += "  " + PrintableName(entry) + "\n";

  const std::string folder = std::string("assets/") + AssetBundleConfig::AssetBundlesFolderName + "/";
  // A part that is missing is no error: the entries are still listed, and the signature line at
  // the end tells what was lacking.
  const auto manifest = package->Read(folder + AssetBundleConfig::AssetBundlesFolderName);
  const auto signature = package->Read(folder + "AssetBundles.sig");
  const auto settingsJson = package->Read(std::string("resources/") + BuildSettings::kResourceName);
  std::vector<std::string> errors;
  // Settings that are absent and settings that do not parse both leave this empty, and both end in
  // the "no public key" line.
  const auto settings = settingsJson ? BuildSettings::Parse(std::string(settingsJson->begin(), settingsJson->end()), errors)
                                     : std::nullopt;
  // Text that is not hex gives no value, so it is reported like a missing signature.
  const auto raw = signature ? ContentSignature::FromHex(std::string(signature->begin(), signature->end())) : std::nullopt;
  // The order matters: Verify() below dereferences all three values, so the branches before it
  // must have ruled out the empty ones.
  if (!manifest || !raw) {
    text += "signature: the package holds no manifest or no signature\n";
  } else if (!settings || settings->contentPublicKey.empty()) {
    // The check runs over the raw bytes of the manifest bundle, with the key from the same
    // package, so success means that these parts agree with each other.
    text += "signature: the package's build settings hold no public key\n";
  } else if (ContentSignature::Verify(*manifest, *raw, settings->contentPublicKey)) {
    text += "signature: verifies with the package's public key\n";
  } else {
    // A failed verification still returns a normal listing. Callers that need the outcome have to
    // look at the text.
    text += "signature: DOES NOT verify with the package's public key\n";
  }
  return text;
}

}  // namespace

Result<std::string> ListContentFile(const std::string& path) {
  // A package is read entry by entry; only a bundle is read whole.
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  // A file shorter than four bytes fails the read but sets eof, so it gets past this line; a file
  // that could not be opened sets no eof and stops here.
  if (!in.read(magic, sizeof magic) && !in.eof()) return Status::Error("cannot read " + path);
  // gcount() guards the comparison. A three-byte file has a count of 3, is taken for a bundle and
  // is then refused by ListBundle.
  if (in.gcount() == 4 && std::equal(kZipMagic, kZipMagic + 4, reinterpret_cast<unsigned char*>(magic))) {
    return ListPackage(path);
  }
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return Status::Error("cannot read " + path);
  // The view borrows from `bytes`, which must stay alive until ListBundle has returned.
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto listed = ListBundle(path, view);
  // By now the file is known not to start like a package, so a failure to list it as a bundle
  // rules out both kinds.
  if (!listed) return listed.status().WithContext(path + " is neither a bundle nor an application package");
  return listed;
}

}  // namespace kingdoms
