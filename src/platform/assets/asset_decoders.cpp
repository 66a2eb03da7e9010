/*
 * Turns an asset's stored type and bytes into an engine object by handing them to the decoder of
 * that type. Some decoders return a Result and others a null pointer with an error string;
 * DecodeAsset brings both to one Result, so callers see a single way of failing.
 */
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
namespace {

// Moves the pointer out of the typed Result into one for the base class; an error status passes
// through unchanged.
template <class T>
Result<std::unique_ptr<Object>> AsObject(Result<std::unique_ptr<T>> decoded) {
  if (!decoded.ok()) return decoded.status();
  return std::unique_ptr<Object>(std::move(decoded).value());
}

}  // namespace

// Folders are cut first, so a dot in a folder name has no effect: "a.b/c" gives "c". A leading dot
// does not start an extension, so "a/.cfg" gives ".cfg".
std::string AssetObjectName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

Result<std::unique_ptr<Object>> DecodeAsset(AssetType type, const DecodeInput& input) {
  std::string name = input.objectName;
  std::string error;
  std::unique_ptr<Object> object;
  switch (type) {
    case AssetType::TextAsset:
      return std::unique_ptr<Object>(std::make_unique<TextAsset>(std::move(name), input.bytes));
    case AssetType::Texture2D:
      return AsObject(Texture2D::Decode(std::move(name), input.bytes.bytes()));
    case AssetType::ObjectTemplate:
      return AsObject(ObjectTemplate::Decode(std::move(name), input.bytes, ComponentRegistry::Default()));
    case AssetType::AudioClip:
      object = AudioClip::Decode(std::move(name), input.bytes, error);
      break;
    case AssetType::SpriteAtlas:
      // The lambda holds `input` by reference, so it may only be called while `input` lives. It
      // yields null when there is no sibling loader or the sibling is not a Texture2D.
      object = SpriteAtlas::Decode(std::move(name), input.bytes, [&input](std::string_view path) {
        return dynamic_cast<Texture2D*>(input.loadSibling ? input.loadSibling(path, AssetType::Texture2D) : nullptr);
      }, error);
      break;
    case AssetType::Font:
      object = Font::Decode(std::move(name), input.bytes, error);
      break;
    case AssetType::DataAsset:
      object = DataAsset::Decode(std::move(name), input.bytes, error);
      break;
    case AssetType::BundleManifest:
      object = BundleManifest::Decode(std::move(name), input.bytes, error);
      break;
    default:
      error = "unknown asset type";
      break;
  }
  // Reached only by the decoders that report through `error`. A null object decides failure, not
  // the text, and an empty text gets a general message.
  if (!object) return Status::Error(error.empty() ? std::string("not a valid asset") : error);
  return object;
}

}  // namespace kingdoms
