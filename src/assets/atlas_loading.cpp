// The sprite-atlas services of the asset bundle manager.
#include <algorithm>
#include <cctype>

#include "assets/asset_bundle_manager.h"
#include "diagnostics/lower_case.h"
#include "platform/assets/sprite_atlas_requests.h"

namespace kingdoms {

// Only the atlas name is lower-cased, so "Hero" gives "atlas/hero_spriteatlas.assetbundle".
std::string AssetBundleManager::AtlasBundleName(const std::string& atlasName) {
  return "atlas/" + ToLowerCase(atlasName) + "_spriteatlas.assetbundle";
}

// The handler captures this, so the manager must outlive its registration.
void AssetBundleManager::SetAtlasRequestCallback() {
  SpriteAtlasRequests::SetHandler(
      [this](const std::string& tag, const std::function<void(SpriteAtlas*)>& action) { OnAtlasRuquested(tag, action); });
}

// Answers from spriteAtlasDict or loads the atlas on the spot, and calls action before returning,
// with null when nothing was found. A failed load leaves no entry, so the next request for the tag
// tries the bundle again.
void AssetBundleManager::OnAtlasRuquested(const std::string& tag, const std::function<void(SpriteAtlas*)>& action) {
  SpriteAtlas* atlas = nullptr;
  if (const auto it = spriteAtlasDict.find(tag); it != spriteAtlasDict.end()) {
    atlas = it->second.Get();
  } else {
    std::unique_ptr<AssetBundle> owned;
    if (AssetBundle* bundle = LoadAssetBundleFromFile(AtlasBundleName(tag), owned)) {
      atlas = dynamic_cast<SpriteAtlas*>(bundle->LoadAsset(tag, AssetType::SpriteAtlas));
      // The atlas is cached and handed on after this, so the unload must leave loaded assets
      // alive, hence false.
      if (owned) owned->Unload(false);
      if (atlas != nullptr) spriteAtlasDict.emplace(tag, Handle<SpriteAtlas>(atlas));
    }
  }
  if (action) action(atlas);
}

SpriteAtlas* AssetBundleManager::LoadAtlas(const std::string& atlasName) {
  if (const auto it = spriteAtlasDict.find(atlasName); it != spriteAtlasDict.end()) return it->second.Get();
  std::unique_ptr<AssetBundle> owned;
  AssetBundle* bundle = LoadAssetBundleFromFile(AtlasBundleName(atlasName), owned);
  if (bundle == nullptr) return nullptr;
  auto* atlas = dynamic_cast<SpriteAtlas*>(bundle->LoadAsset(atlasName, AssetType::SpriteAtlas));
  // Stored even when atlas is null: a bundle that opened without this atlas is not opened again,
  // and OnAtlasRuquested then answers from the same entry. A bundle that failed to open has
  // already returned and leaves no entry.
  spriteAtlasDict[atlasName] = Handle<SpriteAtlas>(atlas);
  if (owned) owned->Unload(false);
  return atlas;
}

SpriteAtlas* AssetBundleManager::GetAtlasCache(const std::string& atlasName) const {
  const auto it = spriteAtlasDict.find(atlasName);
  return it == spriteAtlasDict.end() ? nullptr : it->second.Get();
}

// Cached by sprite name and then atlas name, so equal sprite names in two atlases stay apart. A
// sprite the atlas lacks is remembered too, but a missing atlas is not.
Sprite* AssetBundleManager::LoadImageSpFromAtlas(const std::string& pSpriteName, const std::string& pAtlasName) {
  if (const auto byName = spriteDict.find(pSpriteName); byName != spriteDict.end()) {
    if (const auto it = byName->second.find(pAtlasName); it != byName->second.end()) return it->second.Get();
  }
  SpriteAtlas* atlas = LoadAtlas(pAtlasName);
  if (atlas == nullptr) return nullptr;
  Sprite* sprite = atlas->GetSprite(pSpriteName);
  spriteDict[pSpriteName][pAtlasName] = Handle<Sprite>(sprite);
  return sprite;
}

}  // namespace kingdoms
