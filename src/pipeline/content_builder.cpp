#include "pipeline/content_builder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_utility.h"
#include "assets/assets_path_mapping.h"
#include "assets/content_signature.h"
#include "diagnostics/lower_case.h"
#include "diagnostics/utility_game.h"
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

// Every {"$asset": path} in a JSON document.
void CollectReferences(const Json& node, std::vector<std::string>& out) {
  if (node.is_object()) {
    if (auto it = node.find("$asset"); it != node.end() && it->is_string()) out.push_back(it->get<std::string>());
    for (const auto& [key, value] : node.items()) CollectReferences(value, out);
  } else if (node.is_array()) {
    for (const auto& value : node) CollectReferences(value, out);
  }
}

bool WriteBundle(const BundleWriter& writer, const std::string& path, std::vector<std::uint8_t>& bytes,
                 std::vector<std::string>& errors) {
  bytes = writer.Finish();
  if (!UtilityGame::SafeWriteAllBytes(path, bytes)) {
    errors.push_back("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace

AssetType AssetTypeForPath(std::string_view path) {
  if (EndsWith(path, ".png") || EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) return AssetType::Texture2D;
  if (EndsWith(path, ".prefab")) return AssetType::ObjectTemplate;
  if (EndsWith(path, ".wav") || EndsWith(path, ".ogg")) return AssetType::AudioClip;
  if (EndsWith(path, ".spriteatlas")) return AssetType::SpriteAtlas;
  if (EndsWith(path, ".ttf") || EndsWith(path, ".otf")) return AssetType::Font;
  if (EndsWith(path, ".data.json")) return AssetType::DataAsset;
  return AssetType::TextAsset;
}

BuildResult BuildContent(const BuildInputs& inputs) {
  BuildResult result;
  const PackPlan& plan = inputs.plan;
  const std::string folder = inputs.outputFolder + "/" + AssetBundleConfig::AssetBundlesFolderName;
  std::error_code error;
  fs::create_directories(folder, error);

  // Which bundle holds each asset, for the references between them.
  std::map<std::string, std::string> bundleOf;
  for (const auto& [bundle, assets] : plan.bundles) {
    for (const PackedAsset& asset : assets) bundleOf[asset.packagePath] = bundle;
  }

  Json manifest;
  manifest["bundles"] = Json::array();
  auto record = [&](const std::string& name, const std::vector<std::uint8_t>& bytes, const std::set<std::string>& deps) {
    Json entry;
    entry["name"] = name;
    entry["hash"] = BundleFile::Sha256_128(bytes);
    entry["dependencies"] = Json(std::vector<std::string>(deps.begin(), deps.end()));
    manifest["bundles"].push_back(std::move(entry));
    result.bundleFiles.push_back(name);
  };

  size_t done = 0;
  for (const auto& [bundle, assets] : plan.bundles) {
    BundleWriter writer;
    std::set<std::string> dependencies;
    for (const PackedAsset& asset : assets) {
      auto content = ReadWholeFile(asset.sourcePath);
      if (!content) {
        result.errors.push_back("cannot read " + asset.sourcePath);
        continue;
      }
      const AssetType type = AssetTypeForPath(asset.packagePath);
      if (type == AssetType::ObjectTemplate) {
        const Json json = ParseJsonTextOrDiscarded<Json>(*content);
        std::vector<std::string> references;
        if (!json.is_discarded()) CollectReferences(json, references);
        for (const std::string& reference : references) {
          const auto it = bundleOf.find(reference);
          if (it == bundleOf.end()) {
            result.errors.push_back(asset.packagePath + " refers to " + reference + ", which no bundle holds");
          } else if (it->second != bundle) {
            dependencies.insert(it->second);
          }
        }
      }
      std::vector<std::uint8_t> bytes(content->begin(), content->end());
      if (asset.isScript) bytes = UtilityGame::Encypt(bytes, static_cast<std::uint8_t>(inputs.scriptKey));
      writer.AddAsset(AssetBundleUtility::PackagePathToAssetsPath(asset.packagePath), type, bytes);
    }
    std::vector<std::uint8_t> written;
    if (WriteBundle(writer, folder + "/" + bundle, written, result.errors)) record(bundle, written, dependencies);
    if (inputs.progress) inputs.progress(++done, plan.bundles.size(), bundle);
  }

  auto textBundle = [&](const std::string& packagePath, const std::string& text) {
    BundleWriter writer;
    writer.AddAsset(AssetBundleUtility::PackagePathToAssetsPath(packagePath), AssetType::TextAsset, text);
    const std::string name =
        *AssetBundleUtility::AssetBundlePathToAssetBundleName(AssetBundleUtility::PackagePathToAssetsPath(packagePath));
    std::vector<std::uint8_t> written;
    if (WriteBundle(writer, folder + "/" + name, written, result.errors)) record(name, written, {});
  };
  textBundle(AssetBundleConfig::AssetsPathMapFileName, plan.AssetsMapText());
  textBundle(AssetBundleConfig::ResidentListFileName, plan.ResidentListText());

  BundleWriter manifestWriter;
  manifestWriter.AddAsset(AssetBundleConfig::ManifestAssetName, AssetType::BundleManifest, manifest.dump(1));
  std::vector<std::uint8_t> manifestBytes;
  if (WriteBundle(manifestWriter, folder + "/" + AssetBundleConfig::AssetBundlesFolderName, manifestBytes,
                  result.errors)) {
    const auto signature = ContentSignature::Sign(manifestBytes, inputs.privateKeyPem);
    if (!signature) {
      result.errors.push_back("the private content key is not an Ed25519 key; the manifest is not signed");
    } else {
      // Without its signature every client refuses the content: a failed write fails the build.
      const std::string signaturePath = folder + "/AssetBundles.sig";
      if (!UtilityGame::SafeWriteAllText(signaturePath, ContentSignature::ToHex(*signature))) {
        result.errors.push_back("cannot write " + signaturePath);
      }
    }
  }
  result.ok = result.errors.empty();
  return result;
}

}  // namespace kingdoms
