// RawImage: a graphic that shows a texture, or the part of it that its UV rectangle selects.
//
// The texture is either borrowed (an asset of a bundle: the image keeps a handle, so a texture
// unloaded with its bundle simply shows nothing) or owned (a picture decoded at run time, such as
// one fetched from the package: it lives as long as the image or until it is replaced).
// The UV rectangle is in the UI convention ((0, 0) at the texture's bottom-left; default the whole
// texture); values outside 0..1 are passed on as they are. Without a texture the image draws its
// colour over its rectangle.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <memory>

#include "platform/assets/texture_2d.h"
#include "platform/ui/graphic.h"

namespace kingdoms {

class RawImage : public Graphic {
 public:
  // The texture shown, or nullptr when there is none (or a borrowed one was destroyed).
  Texture2D* texture() const { return texture_.Get(); }
  // Shows a texture that somebody else owns; nullptr shows nothing.
  void SetTexture(Texture2D* texture);
  // Shows a texture that the image owns from now on.
  void SetTexture(std::unique_ptr<Texture2D> texture);

  Rect uvRect() const { return uvRect_; }
  void set_uvRect(Rect uv);

  Texture2D* mainTexture() const override { return texture(); }

 protected:
  void OnPopulateMesh(VertexBuffer& buffer) override;
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  std::unique_ptr<Texture2D> owned_;
  Handle<Texture2D> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace kingdoms
