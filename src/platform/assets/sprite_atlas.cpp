/*
 * Builds a sprite atlas from JSON that names one texture and lists the sprites cut from it. Decode
 * checks the document's shape, loads the texture through the caller's loader, and then reads the
 * entries in order, since ReadRect needs the texture's size to check bounds. The first bad entry
 * discards the whole atlas.
 */
#include "platform/assets/sprite_atlas.h"

#include <unordered_set>

#include "platform/assets/data_asset.h"

namespace kingdoms {
namespace {

bool ReadRect(const nlohmann::ordered_json& value, const Texture2D& texture, Rect& rect) {
  if (!value.is_array() || value.size() != 4) return false;
  for (const auto& n : value) {
    // Only integer literals pass: 10.0 is refused although its value is whole.
    if (!n.is_number_integer()) return false;
  }
  const auto x = value[0].get<std::int64_t>(), y = value[1].get<std::int64_t>();
  const auto w = value[2].get<std::int64_t>(), h = value[3].get<std::int64_t>();
  // The far edge may touch the texture's edge: at a width of 64, x 60 with w 4 fits and w 5 does
  // not.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > texture.width() || y + h > texture.height()) return false;
  rect = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
  return true;
}

// An absent border is none; a present one must fit the rectangle.
bool ReadBorder(const nlohmann::ordered_json& entry, const Rect& rect, Vector4& border) {
  border = Vector4(0);
  // This test must come first, because [] on a const object is undefined for a missing key.
  if (!entry.contains("border")) return true;
  const auto& value = entry["border"];
  if (!value.is_array() || value.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!value[i].is_number() || value[i].get<double>() < 0) return false;
    border[i] = value[i].get<float>();
  }
  // Opposite sides share one dimension: in a rect 20 wide, x 12 and z 8 just fit, while z 9 does
  // not.
  return border.x + border.z <= rect.width && border.y + border.w <= rect.height;
}

}  // namespace

std::unique_ptr<SpriteAtlas> SpriteAtlas::Decode(std::string name, const SharedBytes& bytes,
                                                 const TextureLoader& loadTexture, std::string& error) {
  const nlohmann::ordered_json json = ParseAssetJson(bytes, error);
  if (json.is_discarded()) return nullptr;
  // The document is const, so each contains test has to precede the [] lookup of its key.
  if (!json.is_object() || !json.contains("texture") || !json["texture"].is_string() || !json.contains("sprites") ||
      !json["sprites"].is_array()) {
    error = "atlas needs a \"texture\" name and a \"sprites\" list";
    return nullptr;
  }
  const std::string texturePath = json["texture"].get<std::string>();
  Texture2D* texture = loadTexture(texturePath);
  if (texture == nullptr) {
    error = "atlas texture '" + texturePath + "' cannot be loaded";
    return nullptr;
  }
  auto atlas = std::unique_ptr<SpriteAtlas>(new SpriteAtlas(std::move(name), texture));
  std::unordered_set<std::string> names;
  for (const auto& entry : json["sprites"]) {
    Rect rect;
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("rect") ||
        !ReadRect(entry["rect"], *texture, rect)) {
      // No entry is ever skipped, so the number of sprites built so far is also the zero-based
      // position of the failing entry.
      error = "atlas sprite #" + std::to_string(atlas->sprites_.size()) + " needs a name and a rect inside the texture";
      return nullptr;
    }
    Vector4 border;
    if (!ReadBorder(entry, rect, border)) {
      error = "atlas sprite #" + std::to_string(atlas->sprites_.size()) + " has a border that does not fit its rect";
      return nullptr;
    }
    std::string spriteName = entry["name"].get<std::string>();
    // The set keeps its own copy of the name, which leaves spriteName intact for the message and
    // for the move below.
    if (!names.insert(spriteName).second) {
      error = "atlas sprite '" + spriteName + "' is listed twice";
      return nullptr;
    }
    atlas->sprites_.push_back(std::make_unique<Sprite>(std::move(spriteName), texture, rect, border));
  }
  return atlas;
}

Sprite* SpriteAtlas::GetSprite(std::string_view spriteName) const {
  // Decode refuses duplicate names, so the first match is the only one; the search is linear and
  // compares names exactly.
  for (const auto& sprite : sprites_) {
    if (sprite->name() == spriteName) return sprite.get();
  }
  return nullptr;
}

std::vector<std::string> SpriteAtlas::GetSpriteNames() const {
  std::vector<std::string> names;
  for (const auto& sprite : sprites_) names.push_back(sprite->name());
  return names;
}

}  // namespace kingdoms
