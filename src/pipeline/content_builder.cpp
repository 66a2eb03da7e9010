/*
 * Packs a plan into signed bundles inside a staging folder, then swaps that folder into place.
 * BuildContent maps each asset to its bundle, then reads, checks, scrambles and packs the assets
 * bundle by bundle, while the `write` lambda saves each file and adds it to the manifest JSON. The
 * manifest is packed and signed after the last listed bundle, since it holds their hashes.
 * Problems gather in one `errors` list, so that one run can report many. Each return before
 * Commit() lets StagingFolder's destructor delete the unfinished build.
 */
#include "pipeline/content_builder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>   // AT_FDCWD
#include <sys/stat.h>
#include <stdio.h>   // renameat2
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_utility.h"
#include "assets/content_signature.h"
#include "diagnostics/lower_case.h"
#include "diagnostics/utility_game.h"
#include "pipeline/content_checks.h"
#include "platform/assets/bundle_file.h"
#include "platform/assets/bundle_writer.h"
#include "platform/device/read_file.h"
#include "platform/base/json_text.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::ordered_json;

// File extensions compare lower-cased by the same rule as bundle names.
bool EndsWith(std::string_view text, std::string_view suffix) { return ToLowerCase(text).ends_with(suffix); }

// Every {"$asset": path} in a JSON document (checked for depth before).
void CollectReferences(const Json& node, std::vector<std::string>& out) {
  if (node.is_object()) {
    // {"icon": {"$asset": "UI/a.png"}} yields "UI/a.png". The walk still goes on into the other
    // members of a node that holds a reference, and repeated references are kept; the caller's set
    // merges them.
    if (auto it = node.find("$asset"); it != node.end() && it->is_string()) out.push_back(it->get<std::string>());
    for (const auto& [key, value] : node.items()) CollectReferences(value, out);
  } else if (node.is_array()) {
    for (const auto& value : node) CollectReferences(value, out);
  }
}

// A fresh folder beside `final` for the build, removed again unless Commit() moved it into place.
class StagingFolder {
 public:
  // The staging folder shares its parent with `final`, so both are normally on one file system,
  // which the renames in Commit() need.
  static Result<StagingFolder> Create(const fs::path& final) {
    std::error_code error;
    fs::create_directories(final.parent_path(), error);
    if (error || !fs::is_directory(final.parent_path())) {
      return Status::Error("cannot create the output folder " + final.parent_path().string() +
                           (error ? ": " + error.message() : std::string(": a file is in the way")));
    }
    // mkdtemp overwrites the six X characters in this string, so it must be writable. For
    // "out/AssetBundles" the folder becomes "out/.AssetBundles.building-" plus six characters.
    std::string pattern = (final.parent_path() / ("." + final.filename().string() + ".building-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return Status::Error("cannot create a folder in " + final.parent_path().string() + ": " + std::strerror(errno));
    }
    // mkdtemp makes the folder owner-only; the build gets the permissions of a plain new folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(pattern.c_str(), 0777 & ~mask);
    // With a umask of 022 the folder now has mode 0777 & ~022 = 0755. The umask can only be read
    // by setting it, hence the two calls above.
    return StagingFolder(pattern, final);
  }
  // Exactly one object may own the folder. A moved-from path has no guaranteed value, so it is
  // cleared by hand; otherwise the destructor of the temporary in Create() could delete the folder
  // just handed over.
  StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)), final_(std::move(other.final_)) {
    other.path_.clear();
  }
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }

  // Puts the staged folder in the place of `final` in one step; the replaced build is removed.
  Status Commit() {
    std::error_code error;
    // symlink_status does not follow links, so even a link to nowhere counts as something to be
    // replaced.
    if (fs::exists(fs::symlink_status(final_, error))) {
      // A plain rename cannot replace a folder that has files in it. The exchange swaps both names
      // atomically, so `final` names a complete build at every moment. On failure path_ stays set,
      // and the destructor removes the staged build while the previous one stays.
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_.c_str(), RENAME_EXCHANGE) != 0) {
        return Status::Error("cannot replace " + final_.string() + ": " + std::strerror(errno));
      }
    } else if (::rename(path_.c_str(), final_.c_str()) != 0) {
      return Status::Error("cannot move the build to " + final_.string() + ": " + std::strerror(errno));
    }
    // After a plain rename nothing is left under this name and the call does nothing. Its error is
    // ignored because the new build is already in place.
    fs::remove_all(path_, error);  // now the previous build, if there was one
    path_.clear();
    return Status::Ok();
  }

 private:
  StagingFolder(fs::path path, fs::path final) : path_(std::move(path)), final_(std::move(final)) {}
  // Empty means that this object owns no folder and the destructor has nothing to remove.
  fs::path path_;
  fs::path final_;
};

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

// The whole suffix counts: "items.data.json" is a DataAsset, "items.json" a TextAsset, and "A.PNG"
// a Texture2D because case is ignored. No suffix here ends in another one, so the order of the
// tests does not matter.
AssetType AssetTypeForPath(std::string_view path) {
  if (EndsWith(path, ".png") || EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) return AssetType::Texture2D;
  if (EndsWith(path, ".prefab")) return AssetType::ObjectTemplate;
  if (EndsWith(path, ".wav") || EndsWith(path, ".ogg")) return AssetType::AudioClip;
  if (EndsWith(path, ".spriteatlas")) return AssetType::SpriteAtlas;
  if (EndsWith(path, ".ttf") || EndsWith(path, ".otf")) return AssetType::Font;
  if (EndsWith(path, ".data.json")) return AssetType::DataAsset;
  return AssetType::TextAsset;
}

Result<std::vector<std::string>> BuildContent(const BuildInputs& inputs) {
  const PackPlan& plan = inputs.plan;
  if (inputs.outputFolder.empty()) return Status::Error("the output folder is empty");
  if (plan.bundles.empty()) return Status::Error("the rules name no files to pack");
  auto staging = StagingFolder::Create(fs::path(inputs.outputFolder) / AssetBundleConfig::AssetBundlesFolderName);
  if (!staging) return staging.status();
  const std::string folder = staging->path().string();

  std::vector<std::string> errors;
  std::vector<std::string> bundleFiles;
  // Which bundle holds each asset, for the references between them.
  std::map<std::string, std::string> bundleOf;
  // Filled completely before any packing, because an object template may refer to an asset of a
  // bundle that comes later in the plan.
  for (const auto& [bundle, assets] : plan.bundles) {
    for (const PackedAsset& asset : assets) bundleOf[asset.packagePath] = bundle;
  }

  // ordered_json keeps members in the order they are added, so the order of these statements is
  // part of the manifest's bytes and of what gets signed.
  Json manifest;
  if (!inputs.contentVersion.empty()) manifest["contentVersion"] = inputs.contentVersion;
  manifest["bundles"] = Json::array();
  // Finishes a bundle, saves it and, if `listed`, enters it in the manifest and in the result.
  // Returns the bytes written, or none after recording an error, so callers must look at `errors`
  // before they use them. `deps` is a set, which puts the dependencies in sorted order without
  // repeats.
  auto write = [&](const BundleWriter& writer, const std::string& name, const std::set<std::string>& deps,
                   bool listed = true) {
    const std::vector<std::uint8_t> bytes = writer.Finish();
    const fs::path path = fs::path(folder) / name;
    std::error_code error;
    // A bundle name may contain folders. The error is not looked at here, since the write below
    // reports whether the file could be saved.
    fs::create_directories(path.parent_path(), error);
    if (!UtilityGame::SafeWriteAllBytes(path.string(), bytes)) {
      errors.push_back("cannot write " + path.string());
      return std::vector<std::uint8_t>{};
    }
    if (!listed) return bytes;
    Json entry;
    entry["name"] = name;
    entry["hash"] = BundleFile::Sha256_128(bytes);
    entry["dependencies"] = Json(std::vector<std::string>(deps.begin(), deps.end()));
    manifest["bundles"].push_back(std::move(entry));
    bundleFiles.push_back(name);
    return bytes;
  };

  size_t done = 0;
  for (const auto& [bundle, assets] : plan.bundles) {
    BundleWriter writer;
    std::set<std::string> dependencies;
    for (const PackedAsset& asset : assets) {
      // Checked before reading, so that a huge file is refused without being read into memory.
      std::error_code sizeError;
      // On failure file_size returns the largest possible value, which would pass for a huge file;
      // `!sizeError` rules that out. A missing file thus goes on to the read below and is reported
      // as unreadable.
      if (fs::file_size(asset.sourcePath, sizeError) > bundle_format::kMaxAssetSize && !sizeError) {
        // Shifting right by 20 turns bytes into MiB: 67108864 >> 20 is 64.
        errors.push_back(PrintableName(asset.packagePath) + ": larger than an asset may be (" +
                         std::to_string(bundle_format::kMaxAssetSize >> 20) + " MiB)");
        continue;
      }
      auto content = ReadWholeFile(asset.sourcePath);
      if (!content) {
        errors.push_back("cannot read " + asset.sourcePath + ": " + std::strerror(errno));
        continue;
      }
      std::vector<std::uint8_t> bytes(content->begin(), content->end());
      // Frees the first copy of the file before the asset is checked and packed.
      content.reset();
      const AssetType type = AssetTypeForPath(asset.packagePath);
      // Has to come before the scrambling below, since the script check compiles the plain source
      // text.
      if (const Status checked = CheckContent(asset.packagePath, type, asset.isScript, bytes); !checked) {
        errors.push_back(PrintableName(asset.packagePath) + ": " + checked.message());
        continue;
      }
      if (type == AssetType::ObjectTemplate) {
        std::vector<std::string> references;
        // CheckContent has already accepted these bytes as JSON of limited depth, which also
        // bounds the recursion of CollectReferences.
        CollectReferences(
            ParseJsonTextOrDiscarded<Json>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
            references);
        for (const std::string& reference : references) {
          const auto it = bundleOf.find(reference);
          if (it == bundleOf.end()) {
            // A reference must equal a planned package path exactly. One within the same bundle
            // adds no dependency, and two references into another bundle add that bundle once.
            errors.push_back(asset.packagePath + " refers to " + PrintableName(reference) + ", which no bundle holds");
          } else if (it->second != bundle) {
            dependencies.insert(it->second);
          }
        }
      }
      // Only the low 8 bits of the key are used: 300 acts as 44.
      if (asset.isScript) bytes = UtilityGame::Encypt(bytes, static_cast<std::uint8_t>(inputs.scriptKey));
      if (!writer.AddAsset(AssetBundleUtility::PackagePathToAssetsPath(asset.packagePath), type, bytes)) {
        errors.push_back(asset.packagePath + ": the bundle refused the asset (over " +
                         std::to_string(bundle_format::kMaxAssetSize >> 20) + " MiB, or a name it cannot hold)");
      }
    }
    // After the first error no further bundle is written, but the loop goes on checking the
    // remaining assets so that their problems are reported too.
    if (errors.empty()) write(writer, bundle, dependencies);
    if (inputs.progress) inputs.progress(++done, plan.bundles.size(), bundle);
  }
  if (!errors.empty()) return Status::Error(JoinLines(errors));

  auto textBundle = [&](const std::string& packagePath, const std::string& text) {
    BundleWriter writer;
    const std::string assetsPath = AssetBundleUtility::PackagePathToAssetsPath(packagePath);
    if (!writer.AddAsset(assetsPath, AssetType::TextAsset, text)) {
      errors.push_back(packagePath + ": the bundle refused the asset");
      return;
    }
    write(writer, *AssetBundleUtility::AssetBundlePathToAssetBundleName(assetsPath), {});
  };
  // Both texts must be packed before the manifest is dumped, because `write` adds their entries to
  // it. They have no dependencies and follow the planned bundles in the returned list.
  textBundle(AssetBundleConfig::AssetsPathMapFileName, plan.AssetsMapText());
  textBundle(AssetBundleConfig::ResidentListFileName, plan.ResidentListText());

  BundleWriter manifestWriter;
  if (!manifestWriter.AddAsset(AssetBundleConfig::ManifestAssetName, AssetType::BundleManifest, manifest.dump(1))) {
    errors.push_back("the manifest bundle refused the manifest");
  }
  // Not listed, since the manifest cannot contain the hash of the bundle that holds it. For the
  // same reason its name is absent from the returned list.
  const std::vector<std::uint8_t> manifestBytes = write(manifestWriter, AssetBundleConfig::AssetBundlesFolderName, {}, false);
  // Must come before signing: after a failed write `manifestBytes` is empty.
  if (!errors.empty()) return Status::Error(JoinLines(errors));
  const auto signature = ContentSignature::Sign(manifestBytes, inputs.privateKeyPem);
  if (!signature) return Status::Error("the private content key is not an Ed25519 key; nothing was built");
  // The signature is staged next to its manifest, so the swap replaces both together and a new
  // manifest never stands beside an old signature.
  if (!UtilityGame::SafeWriteAllText(folder + "/AssetBundles.sig", ContentSignature::ToHex(*signature))) {
    return Status::Error("cannot write " + folder + "/AssetBundles.sig");
  }
  if (Status committed = staging->Commit(); !committed) return committed;
  return bundleFiles;
}

}  // namespace kingdoms
