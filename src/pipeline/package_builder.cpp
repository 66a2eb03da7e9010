/*
 * Gathers the files of a build and the optional inputs into one list of entries in memory, checks
 * them, and writes them as a zip. BuildPackage reads the build folder, verifies its signature when
 * a key is given, loads the bundles with AddFolder and holds them against the manifest before
 * other inputs join the list. Each entry carries its source until the last check, for duplicate
 * names, is done. WriteZip comes last, so a failed check leaves the output path untouched.
 */
#include "pipeline/package_builder.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "assets/asset_bundle_config.h"
#include "assets/content_signature.h"
#include "pipeline/build_folder.h"
#include "pipeline/zip_writer.h"
#include "platform/assets/bundle_file.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

// Two inputs can lead to the same entry name, so the name alone would not tell the user which file
// to correct.
struct SourcedEntry {
  ZipEntry entry;
  std::string source;  // the file or the input it came from, for error lines
};

// Files under `folder` as entries under `prefix`, sorted by name (links are not followed).
Status AddFolder(const fs::path& folder, const std::string& prefix, std::vector<SourcedEntry>& entries) {
  std::error_code code;
  if (!fs::is_directory(folder, code)) return Status::Error("no folder " + folder.string());
  // Collected apart from `entries`, so a failure adds nothing to the caller's list and the sort
  // leaves earlier entries where they are.
  std::vector<SourcedEntry> found;
  for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    // The link test is needed because is_regular_file follows links and would accept a link to a
    // file.
    if (it->is_symlink(code) || !it->is_regular_file(code)) continue;
    const auto bytes = ReadWholeFile(it->path().string());
    if (!bytes) return Status::Error("cannot read " + it->path().string());
    found.push_back({{prefix + fs::relative(it->path(), folder, code).generic_string(), {bytes->begin(), bytes->end()}},
                     it->path().string()});
  }
  // A failure to open or advance the walk also ends the loop, so it has to be told apart here from
  // a normal end.
  if (code) return Status::Error("cannot list " + folder.string() + ": " + code.message());
  // Directory walks come in no defined order; sorting keeps the entry order the same from one
  // machine to the next.
  std::sort(found.begin(), found.end(),
            [](const SourcedEntry& a, const SourcedEntry& b) { return a.entry.name < b.entry.name; });
  entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return Status::Ok();
}

// The bundle files of the build are exactly the bundles its manifest lists, with their hashes.
Status CheckBundlesAgainstManifest(const BuildFolderContents& build, const std::vector<SourcedEntry>& bundles) {
  // Has to equal the prefix BuildPackage hands to AddFolder for the bundles, because its length is
  // what gets cut from each entry name below.
  const std::string prefix = std::string("assets/") + AssetBundleConfig::AssetBundlesFolderName + "/";
  // The manifest bundle and its signature lie in the same folder but are not looked up as bundles
  // in the manifest.
  const std::set<std::string> generated = {prefix + AssetBundleConfig::AssetBundlesFolderName,
                                           prefix + "AssetBundles.sig"};
  std::set<std::string> present;
  for (const SourcedEntry& file : bundles) {
    if (generated.count(file.entry.name) != 0) continue;
    const std::string name = file.entry.name.substr(prefix.size());
    const Hash128 listed = build.manifest->GetAssetBundleHash(name);
    // A zero hash is taken to mean that the manifest does not know the name.
    if (listed.IsZero()) {
      return Status::Error(file.source + " is not a bundle of the build's manifest (left from an earlier build?)");
    }
    if (BundleFile::Sha256_128(file.entry.bytes) != listed.ToHex()) {
      return Status::Error(file.source + " does not match the hash the manifest records");
    }
    present.insert(name);
  }
  // The loop above finds files the manifest lacks; this one finds listed bundles without a file.
  for (const std::string& name : build.manifest->GetAllAssetBundles()) {
    if (present.count(name) == 0) return Status::Error("the manifest lists " + name + ", which the build folder lacks");
  }
  return Status::Ok();
}

}  // namespace

Status BuildPackage(const PackageInputs& inputs) {
  if (inputs.outputPath.empty()) return Status::Error("the package path is empty");
  auto build = ReadBuildFolder(inputs.buildFolder);
  if (!build) return build.status();
  if (!inputs.publicKeyPem.empty()) {
    if (!IsEd25519PublicKey(inputs.publicKeyPem)) return Status::Error("the public key is not an Ed25519 public key");
    if (!ContentSignature::Verify(build->manifestBundle, build->signature, inputs.publicKeyPem)) {
      return Status::Error("the build's signature does not verify with the public key (signed with another key?)");
    }
  }

  std::vector<SourcedEntry> entries;
  const fs::path bundles = fs::path(inputs.buildFolder) / AssetBundleConfig::AssetBundlesFolderName;
  if (Status added = AddFolder(bundles, "assets/AssetBundles/", entries); !added) return added;
  // Has to run while `entries` holds nothing but the bundle folder; streaming files added earlier
  // would be looked up in the manifest too.
  if (Status checked = CheckBundlesAgainstManifest(*build, entries); !checked) return checked;
  if (!inputs.streamingFolder.empty()) {
    if (Status added = AddFolder(inputs.streamingFolder, "assets/", entries); !added) return added;
  }
  if (!inputs.resourcesFolder.empty()) {
    if (Status added = AddFolder(inputs.resourcesFolder, "resources/", entries); !added) return added;
  }
  for (const auto& [name, content] : inputs.resources) {
    entries.push_back({{"resources/" + name, {content.begin(), content.end()}}, "the built-in resource " + name});
  }

  // Maps each entry name to its first source. A file "version" in the resources folder and a
  // built-in resource "version" both become "resources/version", so the second emplace fails and
  // both sources are named.
  std::map<std::string, std::string> sourceOf;
  std::vector<ZipEntry> zip;
  for (SourcedEntry& e : entries) {
    const auto [earlier, fresh] = sourceOf.emplace(e.entry.name, e.source);
    if (!fresh) {
      return Status::Error(e.source + " and " + earlier->second + " would both be the package entry " + e.entry.name);
    }
    zip.push_back(std::move(e.entry));
  }
  return WriteZip(inputs.outputPath, zip);
}

}  // namespace kingdoms
