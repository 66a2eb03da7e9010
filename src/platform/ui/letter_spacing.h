// LetterSpacing: a mesh effect that spreads the characters of a text by `spacing` units.
//
// It reads the mesh as four vertices per character (the text layout's guarantee) and moves the
// k-th character of each line by k × spacing to the right; a line starts where a character's
// left edge lies left of the previous one's (a line break or a wrap). Negative spacing packs the
// characters tighter. A mesh whose vertex count is not a multiple of four is left as it is.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/ui/mesh_effect.h"

namespace kingdoms {

class LetterSpacing : public MeshEffect {
 public:
  float spacing() const { return spacing_; }
  void set_spacing(float spacing);
  void ModifyMesh(VertexBuffer& buffer) override;

 protected:
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  float spacing_ = 0;
};

}  // namespace kingdoms
