// MirrorEffect: a mesh effect that adds a mirrored copy of the mesh, so half a picture drawn into
// one half of the rectangle shows as a symmetric whole.
//
// Horizontal reflects every vertex about the rectangle's vertical centre line, Vertical about its
// horizontal centre line, Both adds the three reflections. Texture coordinates and colours are
// kept; the copies' triangles follow the originals' in the buffer.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/ui/mesh_effect.h"

namespace kingdoms {

enum class MirrorAxis { Horizontal = 0, Vertical = 1, Both = 2 };

class MirrorEffect : public MeshEffect {
 public:
  MirrorAxis axis() const { return axis_; }
  void set_axis(MirrorAxis axis);
  void ModifyMesh(VertexBuffer& buffer) override;

 protected:
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  MirrorAxis axis_ = MirrorAxis::Horizontal;
};

}  // namespace kingdoms
