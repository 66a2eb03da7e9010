#include "platform/ui/raw_image.h"

namespace kingdoms {

void RawImage::SetTexture(Texture2D* texture) {
  if (texture != owned_.get()) owned_.reset();
  texture_ = Handle<Texture2D>(texture);
}

void RawImage::SetTexture(std::unique_ptr<Texture2D> texture) {
  texture_ = Handle<Texture2D>(texture.get());
  owned_ = std::move(texture);
}

}  // namespace kingdoms
