// The sample game's content packed as a release is packed, and its bundles opened as the game
// opens them: for tests and benchmarks that show real screens without a content server.
//
// PackSampleContent copies content/ into a work folder, adds the game's font from the Debian
// package fonts-wqy-microhei (taken at pack time, as scripts/demo does), and runs the built
// kingdoms-pack (keygen, then build). PackedBundles answers template asset references and atlas
// requests from the packed bundles: the asset map names the bundle of each asset path, and an
// atlas tag names its atlas bundle.
//
// Thread-safety: main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "assets/assets_path_mapping.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/base/status.h"

namespace kingdoms {

// Packs `sourceDir`/content into `workDir` with `packProgram`; answers the folder of the built
// bundles, or the failure with what the program printed.
Result<std::string> PackSampleContent(const std::string& sourceDir, const std::string& workDir,
                                      const std::string& packProgram);

class PackedBundles {
 public:
  explicit PackedBundles(std::string bundleFolder);
  ~PackedBundles();
  PackedBundles(const PackedBundles&) = delete;
  PackedBundles& operator=(const PackedBundles&) = delete;

  // The asset at a template's asset path, or nullptr when no bundle holds it.
  Object* Resolve(const std::string& path);
  // The atlas of a tag, or nullptr.
  SpriteAtlas* Atlas(const std::string& tag);
  // Answers template asset references and atlas requests from these bundles until destroyed.
  void ServeTemplatesAndAtlases();

 private:
  AssetBundle* Open(const std::string& name);

  std::string folder_;
  AssetsPathMapping mapping_;
  std::map<std::string, std::unique_ptr<AssetBundle>> open_;
  bool serving_ = false;
};

}  // namespace kingdoms
