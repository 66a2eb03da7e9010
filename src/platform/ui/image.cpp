/*
 * Builds an image's mesh from its sprite and fetches that sprite from an atlas when one is named.
 * SetAtlasSprite and OnEnable lead to RequestAtlas, whose answer goes through set_sprite and so
 * marks the graphic dirty. The later build picks a plain quad, a quad mapped to the sprite, or up
 * to nine quads for a sliced sprite with a border. mainTexture reads the same sprite handle, which
 * keeps the texture in step with the UVs.
 */
#include "platform/ui/image.h"

#include <algorithm>
#include <array>

#include "platform/assets/sprite_atlas_requests.h"
#include "platform/core/game_object.h"

namespace kingdoms {
namespace {

void AddQuad(VertexBuffer& buffer, Vector2 lo, Vector2 hi, Vector2 uvLo, Vector2 uvHi, Color32 color) {
  const std::array<UIVertex, 4> quad = {
      UIVertex{{lo.x, hi.y, 0}, color, {uvLo.x, uvHi.y}},
      UIVertex{{hi.x, hi.y, 0}, color, {uvHi.x, uvHi.y}},
      UIVertex{{hi.x, lo.y, 0}, color, {uvHi.x, uvLo.y}},
      UIVertex{{lo.x, lo.y, 0}, color, {uvLo.x, uvLo.y}},
  };
  buffer.AddQuad(quad);
}

// The sprite's rectangle as UVs with (0, 0) at the texture's bottom-left.
void SpriteUv(const Sprite& sprite, const Texture2D& texture, Vector2& uvLo, Vector2& uvHi) {
  const Rect r = sprite.rect();
  const auto w = static_cast<float>(texture.width());
  const auto h = static_cast<float>(texture.height());
  // Sprite rectangles count y from the top, UVs from the bottom, hence the subtraction from h. For
  // y 2 and height 4 in a texture 8 high, v runs from 2/8 to 6/8.
  uvLo = {r.x / w, (h - r.y - r.height) / h};
  uvHi = {(r.x + r.width) / w, (h - r.y) / h};
}

}  // namespace

void Image::set_sprite(Sprite* sprite) {
  if (sprite_.Get() == sprite) return;
  sprite_ = sprite;
  // A new sprite can change the texture, the UVs and the preferred size, so all three parts are
  // marked.
  SetAllDirty();
}

void Image::set_type(ImageType type) {
  if (type_ == type) return;
  type_ = type;
  SetVerticesDirty();
}

void Image::SetAtlasSprite(std::string atlasTag, std::string spriteName) {
  atlasTag_ = std::move(atlasTag);
  atlasSprite_ = std::move(spriteName);
  atlasRequested_ = false;
  if (gameObject() != nullptr && isActiveAndEnabled()) RequestAtlas();
}

void Image::RequestAtlas() {
  if (atlasTag_.empty() || atlasRequested_ || sprite_.Get() != nullptr) return;
  // Set before the call, so that an answer delivered from inside Request can still reset it.
  atlasRequested_ = true;
  // The answer may come after the image is gone; the handle then gives null and the answer is
  // dropped, where a captured this would dangle.
  Handle<Image> self(this);
  const std::string spriteName = atlasSprite_;
  SpriteAtlasRequests::Request(atlasTag_, [self, spriteName](SpriteAtlas* atlas) {
    Image* image = self.Get();
    if (image == nullptr) return;
    // Absent: an empty entry shows as no sprite; a later enable asks again.
    image->atlasRequested_ = atlas != nullptr;
    if (atlas != nullptr) image->set_sprite(atlas->GetSprite(spriteName));
  });
}

Texture2D* Image::mainTexture() const {
  const Sprite* sprite = sprite_.Get();
  return sprite ? sprite->texture() : nullptr;
}

float Image::preferredWidth() const {
  const Sprite* sprite = sprite_.Get();
  return sprite ? sprite->rect().width : 0;
}

float Image::preferredHeight() const {
  const Sprite* sprite = sprite_.Get();
  return sprite ? sprite->rect().height : 0;
}

void Image::OnEnable() {
  Graphic::OnEnable();
  RequestAtlas();
}

void Image::OnPopulateMesh(VertexBuffer& buffer) {
  const Sprite* sprite = sprite_.Get();
  const Texture2D* texture = sprite ? sprite->texture() : nullptr;
  // Without a sprite or its texture the base draws a quad in the plain colour, matching the null
  // from mainTexture.
  if (sprite == nullptr || texture == nullptr) {
    Graphic::OnPopulateMesh(buffer);
    return;
  }
  // A sliced image whose sprite has no border is drawn as a single stretched quad.
  if (type_ == ImageType::Sliced && sprite->border() != Vector4(0)) {
    PopulateSliced(buffer, *sprite, *texture);
    return;
  }
  const Rect r = GetPixelAdjustedRect();
  Vector2 uvLo, uvHi;
  SpriteUv(*sprite, *texture, uvLo, uvHi);
  AddQuad(buffer, r.Min(), r.Max(), uvLo, uvHi, color().ToColor32());
}

void Image::PopulateSliced(VertexBuffer& buffer, const Sprite& sprite, const Texture2D& texture) const {
  const Rect r = GetPixelAdjustedRect();
  const Vector4 border = sprite.border();  // left, bottom, right, top in pixels
  Vector2 uvLo, uvHi;
  SpriteUv(sprite, texture, uvLo, uvHi);
  const Vector2 uvPerPixel((uvHi.x - uvLo.x) / sprite.rect().width, (uvHi.y - uvLo.y) / sprite.rect().height);

  // Borders wider than the rectangle shrink in proportion, so the corners never overlap.
  Vector2 lead(border.x, border.y), trail(border.z, border.w);
  for (int axis = 0; axis < 2; ++axis) {
    const float total = lead[axis] + trail[axis];
    const float size = r.Size()[axis];
    // With borders 4 and 4 in a width of 4, both are scaled by 4/8 to 2. The test on total also
    // keeps the division away from zero.
    if (total > size && total > 0) {
      lead[axis] *= size / total;
      trail[axis] *= size / total;
    }
  }
  const std::array<float, 4> xs = {r.x, r.x + lead.x, r.x + r.width - trail.x, r.x + r.width};
  const std::array<float, 4> ys = {r.y, r.y + lead.y, r.y + r.height - trail.y, r.y + r.height};
  // The UV cuts use the full border, not the shrunken one, so a squeezed corner still shows the
  // whole corner of the sprite.
  const std::array<float, 4> us = {uvLo.x, uvLo.x + border.x * uvPerPixel.x, uvHi.x - border.z * uvPerPixel.x, uvHi.x};
  const std::array<float, 4> vs = {uvLo.y, uvLo.y + border.y * uvPerPixel.y, uvHi.y - border.w * uvPerPixel.y, uvHi.y};
  const Color32 c = color().ToColor32();
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Leaves out cells without area, such as the middle column after shrinking or the side of a
      // zero border.
      if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
      AddQuad(buffer, {xs[col], ys[row]}, {xs[col + 1], ys[row + 1]}, {us[col], vs[row]}, {us[col + 1], vs[row + 1]}, c);
    }
  }
}

}  // namespace kingdoms
