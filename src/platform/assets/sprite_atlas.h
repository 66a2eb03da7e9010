// SpriteAtlas and Sprite: named rectangles of one packed texture.
//
// The atlas asset is JSON naming a Texture2D asset of the same bundle and its sprites:
//   {"texture": "Assets/AssetBundles/atlas/Common.png",
//    "sprites": [{"name": "btn_ok", "rect": [x, y, width, height], "border": [l, b, r, t]}, ...]}
// Rectangles are in pixels, x from the left and y from the top of the texture (the texture's
// row order); each lies inside the texture and has a positive size; names are unique. The optional
// border (left, bottom, right, top, in pixels, each side at least 0 and the opposite sides together
// no larger than the rectangle) marks the edges a sliced image keeps unstretched. The atlas
// makes one Sprite per entry when it is read and owns them: GetSprite hands out the same sprite
// each time. A sprite holds a handle to the texture, so it sees the texture's destruction.
//
// Thread-safety: main thread only (engine objects).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/shared_bytes.h"
#include "platform/assets/texture_2d.h"
#include "platform/core/math_types.h"
#include "platform/core/object.h"

namespace kingdoms {

class Sprite : public Object {
 public:
  Sprite(std::string name, Texture2D* texture, Rect rect, Vector4 border = Vector4(0))
      : Object(std::move(name)), texture_(texture), rect_(rect), border_(border) {}

  // Absent once the texture has been destroyed.
  Texture2D* texture() const { return texture_.Get(); }
  Rect rect() const { return rect_; }
  // Left, bottom, right, top, in pixels.
  Vector4 border() const { return border_; }

 private:
  Handle<Texture2D> texture_;
  Rect rect_;
  Vector4 border_;
};

class SpriteAtlas : public Object {
 public:
  using TextureLoader = std::function<Texture2D*(std::string_view path)>;

  // Absent with `error` set when the description is invalid or its texture cannot be loaded.
  static std::unique_ptr<SpriteAtlas> Decode(std::string name, const SharedBytes& bytes,
                                             const TextureLoader& loadTexture, std::string& error);

  // Absent when the atlas has no sprite of that name.
  Sprite* GetSprite(std::string_view spriteName) const;
  int spriteCount() const { return static_cast<int>(sprites_.size()); }
  std::vector<std::string> GetSpriteNames() const;
  Texture2D* texture() const { return texture_.Get(); }

 private:
  explicit SpriteAtlas(std::string name, Texture2D* texture) : Object(std::move(name)), texture_(texture) {}

  Handle<Texture2D> texture_;
  std::vector<std::unique_ptr<Sprite>> sprites_;
};

}  // namespace kingdoms
