// Image: a graphic that shows a sprite of an atlas, simple (stretched over the rectangle) or
// sliced (the sprite's borders keep their size, the middle stretches).
//
// Texture coordinates follow the UI convention, (0, 0) at the bottom-left of the texture; atlas
// rectangles count y from the top of the texture and are converted here, once. An image without
// a sprite draws its colour over its rectangle with the plain white texture. A sliced sprite
// whose borders are wider than the rectangle shrinks the borders in proportion.
//
// A template image may name a sprite of an atlas that is not loaded (atlas tag + sprite name):
// when the image is enabled it asks SpriteAtlasRequests for the atlas (once per image and tag
// until the answer comes) and takes the sprite from the answer.
//
// Preferred size: the sprite's size in pixels (0 × 0 without one).
//
// Thread-safety: main thread only (a component).
#pragma once

#include <string>

#include "platform/assets/sprite_atlas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout.h"

namespace kingdoms {

enum class ImageType { Simple = 0, Sliced = 1 };

class Image : public Graphic, public LayoutElement {
 public:
  Sprite* sprite() const { return sprite_.Get(); }
  void set_sprite(Sprite* sprite);
  ImageType type() const { return type_; }
  void set_type(ImageType type);

  // Names a sprite of an atlas by tag; the atlas is asked for when the image is enabled.
  void SetAtlasSprite(std::string atlasTag, std::string spriteName);

  Texture2D* mainTexture() const override;
  float preferredWidth() const override;
  float preferredHeight() const override;

 protected:
  void OnPopulateMesh(VertexBuffer& buffer) override;
  void OnEnable() override;
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void RequestAtlas();
  void PopulateSliced(VertexBuffer& buffer, const Sprite& sprite, const Texture2D& texture) const;

  Handle<Sprite> sprite_;
  ImageType type_ = ImageType::Simple;
  std::string atlasTag_;
  std::string atlasSprite_;
  bool atlasRequested_ = false;
};

}  // namespace kingdoms
