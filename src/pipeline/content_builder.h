// ContentBuilder: turns a content folder into the bundles of a build.
//
// For a pack plan (pack_plan.h) it writes, into `<out>/AssetBundles/`:
//   - one bundle per planned bundle, assets in plan order (Lua sources scrambled with the build's
//     script key), each asset typed by its file name (AssetTypeForPath);
//   - assetsmap_bytes.assetbundle with "AssetsMap.bytes" and residentasset_bytes.assetbundle with
//     "ResidentAsset.bytes";
//   - the manifest bundle "AssetBundles" (the object "AssetBundleManifest": every bundle with
//     its content hash and its dependencies, found from the asset references ({"$asset": path})
//     in object templates), and "AssetBundles.sig", the Ed25519 signature of the manifest bundle
//     in hex, made with the build's private content key.
// The same content and settings always give byte-identical files.
//
// The build is written into a temporary folder beside `<out>/AssetBundles/` and swapped into
// place only when every bundle, the map, the manifest and the signature were written: a failed,
// refused or killed build leaves the previous build as it was. Every file is checked as the
// client would load it (content_checks.h); any refusal fails the build.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset_type.h"
#include "platform/base/status.h"
#include "pipeline/pack_plan.h"

namespace kingdoms {

// The asset type a file is packed as, from its name: .png .jpg .jpeg -> Texture2D, .prefab ->
// ObjectTemplate, .wav .ogg -> AudioClip, .spriteatlas -> SpriteAtlas, .ttf .otf -> Font,
// .data.json -> DataAsset; everything else (scripts, configuration, .bytes) -> TextAsset.
AssetType AssetTypeForPath(std::string_view packagePath);

struct BuildInputs {
  PackPlan plan;
  int scriptKey = 0;
  std::string privateKeyPem;
  std::string outputFolder;
  // The content version written into the signed manifest ("contentVersion"), so that a client
  // can refuse a replayed older release; empty writes none.
  std::string contentVersion;
  // Called after each bundle with (bundles done, bundles in all, bundle name).
  std::function<void(size_t, size_t, const std::string&)> progress;
};

// The bundle files written, in order; or an error with one line per problem.
Result<std::vector<std::string>> BuildContent(const BuildInputs& inputs);

}  // namespace kingdoms
