#include "platform/assets/asset_decoders.h"

#include "platform/assets/audio_clip.h"
#include "platform/assets/bundle_manifest.h"
#include "platform/assets/data_asset.h"
#include "platform/assets/font.h"
#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/assets/text_asset.h"
#include "platform/assets/texture_2d.h"

namespace kingdoms {

std::string AssetObjectName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

std::unique_ptr<Object> DecodeAsset(AssetType type, const DecodeInput& input, std::string& error) {
  std::string name = input.objectName;
  switch (type) {
    case AssetType::TextAsset:
      return std::make_unique<TextAsset>(std::move(name), input.bytes);
    case AssetType::Texture2D:
      return Texture2D::Decode(std::move(name), input.bytes.bytes(), error);
    case AssetType::ObjectTemplate:
      return ObjectTemplate::Decode(std::move(name), input.bytes, ComponentRegistry::Default(), error);
    case AssetType::AudioClip:
      return AudioClip::Decode(std::move(name), input.bytes, error);
    case AssetType::SpriteAtlas:
      return SpriteAtlas::Decode(std::move(name), input.bytes, [&input](std::string_view path) {
        return dynamic_cast<Texture2D*>(input.loadSibling ? input.loadSibling(path, AssetType::Texture2D) : nullptr);
      }, error);
    case AssetType::Font:
      return Font::Decode(std::move(name), input.bytes, error);
    case AssetType::DataAsset:
      return DataAsset::Decode(std::move(name), input.bytes, error);
    case AssetType::BundleManifest:
      return BundleManifest::Decode(std::move(name), input.bytes, error);
  }
  error = "unknown asset type";
  return nullptr;
}

}  // namespace kingdoms
