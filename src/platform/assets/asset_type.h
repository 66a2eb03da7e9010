// The kinds of asset a bundle holds. The numeric values are written into bundle indexes and never
// change; a new kind takes a new value and a new container version.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kingdoms {

enum class AssetType : std::uint8_t {
  TextAsset = 1,       // bytes and UTF-8 text
  Texture2D = 2,       // PNG or JPEG, decoded to RGBA8
  ObjectTemplate = 3,  // JSON scene-object tree
  AudioClip = 4,       // WAV (PCM 8/16-bit) or Ogg Vorbis
  SpriteAtlas = 5,     // JSON: a texture of the same bundle and named rectangles
  Font = 6,            // TrueType or OpenType bytes
  DataAsset = 7,       // JSON records
  BundleManifest = 8,  // JSON: bundle names, hashes, dependencies
};

// The value as stored, or absent for a value no known kind has.
std::optional<AssetType> AssetTypeFromByte(std::uint8_t value);
// "Texture2D", "AudioClip", ... (the names asset references use).
std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);

}  // namespace kingdoms
