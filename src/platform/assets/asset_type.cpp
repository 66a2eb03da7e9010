/*
 * Maps asset types to and from their stored byte and their name by searching one table, so a type
 * missing from it is unknown to all three lookups.
 */
#include "platform/assets/asset_type.h"

#include <array>
#include <utility>

namespace kingdoms {
namespace {

// The size must grow with the list: too small does not compile, too large adds an entry with an
// empty name.
constexpr std::array<std::pair<AssetType, std::string_view>, 8> kNames{{
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Texture2D, "Texture2D"},
    {AssetType::ObjectTemplate, "ObjectTemplate"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::SpriteAtlas, "SpriteAtlas"},
    {AssetType::Font, "Font"},
    {AssetType::DataAsset, "DataAsset"},
    {AssetType::BundleManifest, "BundleManifest"},
}};

}  // namespace

std::optional<AssetType> AssetTypeFromByte(std::uint8_t value) {
  for (const auto& [type, name] : kNames) {
    if (static_cast<std::uint8_t>(type) == value) return type;
  }
  return std::nullopt;
}

std::string_view AssetTypeName(AssetType type) {
  for (const auto& [t, name] : kNames) {
    if (t == type) return name;
  }
  return "Unknown";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
  for (const auto& [type, n] : kNames) {
    if (n == name) return type;
  }
  return std::nullopt;
}

}  // namespace kingdoms
