/*
 * Builds the sample bundles by running the pack program over a copied content tree, then answers
 * asset lookups from the result. Path lookups go through a mapping that the constructor reads from
 * its own bundle, while an atlas tag turns straight into a bundle name. Both end in Open, whose
 * map owns the loaded bundles. Serving hands this object's address to two static hooks, which the
 * destructor clears before it unloads anything.
 */
#include "app/packed_content.h"

#include <filesystem>
#include <vector>

#include "app/run_program.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_utility.h"
#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas_requests.h"
#include "platform/assets/text_asset.h"

namespace kingdoms {

namespace fs = std::filesystem;

namespace {
constexpr const char* kGameFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}  // namespace

Result<std::string> PackSampleContent(const std::string& sourceDir, const std::string& workDir,
                                      const std::string& packProgram) {
  const fs::path root = workDir;
  std::error_code error;
  // Existing files are not overwritten but reported as an error, so the work folder must not
  // already hold this content. Each later step runs only while `error` is clear, which keeps the
  // first failure for the message.
  fs::copy(fs::path(sourceDir) / "content", root / "content", fs::copy_options::recursive, error);
  if (!error) fs::create_directories(root / "content/fontsnew", error);
  if (!error) fs::copy_file(kGameFont, root / "content/fontsnew/wryh.ttf", error);
  if (error) return Status::Error("cannot prepare the sample content in " + workDir, error.message());
  // The order matters: build reads the key that keygen writes under keys. RunProgram changes into
  // `root` before it starts the program, so these relative paths, and a relative `packProgram`
  // too, are resolved there.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{packProgram, "keygen", "--out", "keys"},
        std::vector<std::string>{packProgram, "build", "content", "--out", "build", "--key", "keys/content.key"}}) {
    const testing::ProgramRun run = testing::RunProgram(args, root.string());
    if (run.exitCode != 0) return Status::Error("kingdoms-pack " + args[1] + " failed", run.output);
  }
  return (root / "build/AssetBundles").string();
}

PackedBundles::PackedBundles(std::string bundleFolder) : folder_(std::move(bundleFolder)) {
  AssetBundle* map = Open(AssetsPathMapping::AssetbundleName());
  const auto* text = map ? map->LoadAsset<TextAsset>(AssetsPathMapping::AssetName()) : nullptr;
  if (text != nullptr) mapping_.Initialize(text->text());
}

PackedBundles::~PackedBundles() {
  // An object that never served leaves the hooks alone, as they may belong to another one.
  if (serving_) {
    ObjectTemplate::SetAssetResolver(nullptr);
    SpriteAtlasRequests::SetHandler(nullptr);
  }
  for (auto& [name, bundle] : open_) bundle->Unload(true);
}

Object* PackedBundles::Resolve(const std::string& path) {
  std::optional<std::string> bundle, asset;
  if (!mapping_.MapAssetPath(path, bundle, asset)) return nullptr;
  AssetBundle* opened = Open(*bundle);
  return opened ? opened->LoadAsset(AssetBundleUtility::PackagePathToAssetsPath(*asset)) : nullptr;
}

SpriteAtlas* PackedBundles::Atlas(const std::string& tag) {
  AssetBundle* opened = Open(AssetBundleManager::AtlasBundleName(tag));
  return opened ? dynamic_cast<SpriteAtlas*>(opened->LoadAsset(tag, AssetType::SpriteAtlas)) : nullptr;
}

void PackedBundles::ServeTemplatesAndAtlases() {
  serving_ = true;
  ObjectTemplate::SetAssetResolver([this](const std::string& path, const std::string&) { return Resolve(path); });
  // The answer is given before the handler returns, and is nullptr when the tag has no atlas.
  SpriteAtlasRequests::SetHandler(
      [this](const std::string& tag, const SpriteAtlasRequests::Callback& answer) { answer(Atlas(tag)); });
}

AssetBundle* PackedBundles::Open(const std::string& name) {
  auto& slot = open_[name];
  if (!slot) slot = AssetBundle::LoadFromFile(folder_ + "/" + name);
  return slot.get();
}

}  // namespace kingdoms
