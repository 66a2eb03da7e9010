/*
 * Switches between a borrowed and an owned texture, and draws the selected part as one quad.
 */
#include "platform/ui/raw_image.h"

#include <array>

namespace kingdoms {

void RawImage::SetTexture(Texture2D* texture) {
  // Setting the texture already owned keeps it; releasing it first would leave the new handle
  // pointing at freed memory.
  if (texture != owned_.get()) owned_.reset();
  texture_ = Handle<Texture2D>(texture);
  SetMaterialDirty();
}

void RawImage::SetTexture(std::unique_ptr<Texture2D> texture) {
  // Read before the move, which leaves the argument null.
  texture_ = Handle<Texture2D>(texture.get());
  owned_ = std::move(texture);
  SetMaterialDirty();
}

void RawImage::set_uvRect(Rect uv) {
  if (uvRect_ == uv) return;
  uvRect_ = uv;
  SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexBuffer& buffer) {
  const Rect r = GetPixelAdjustedRect();
  const Color32 c = color().ToColor32();
  // The lower UV edge goes with the rectangle's bottom.
  const Vector2 lo = uvRect_.Min(), hi = uvRect_.Max();
  const std::array<UIVertex, 4> quad = {
      UIVertex{{r.x, r.y + r.height, 0}, c, {lo.x, hi.y}},
      UIVertex{{r.x + r.width, r.y + r.height, 0}, c, {hi.x, hi.y}},
      UIVertex{{r.x + r.width, r.y, 0}, c, {hi.x, lo.y}},
      UIVertex{{r.x, r.y, 0}, c, {lo.x, lo.y}},
  };
  buffer.AddQuad(quad);
}

}  // namespace kingdoms
