// RawImage: a UI element that shows one whole texture.
//
// The texture is either borrowed (an asset of a bundle: the element keeps a handle, so a texture
// unloaded with its bundle simply shows nothing) or owned (a picture decoded at run time, such as
// one fetched from the package: it lives as long as the element or until it is replaced).
//
// Thread-safety: main thread only (a component).
#pragma once

#include <memory>

#include "platform/assets/texture_2d.h"
#include "platform/core/component.h"

namespace kingdoms {

class RawImage : public Component {
 public:
  // The texture shown, or nullptr when there is none (or a borrowed one was destroyed).
  Texture2D* texture() const { return texture_.Get(); }
  // Shows a texture that somebody else owns; nullptr shows nothing.
  void SetTexture(Texture2D* texture);
  // Shows a texture that the element owns from now on.
  void SetTexture(std::unique_ptr<Texture2D> texture);

 private:
  std::unique_ptr<Texture2D> owned_;
  Handle<Texture2D> texture_;
};

}  // namespace kingdoms
