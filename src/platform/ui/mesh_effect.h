// MeshEffect: a component that rewrites the mesh of the graphic on the same object after the
// graphic built it.
//
// Every enabled effect of the object runs after the populate step, in component order. Adding,
// enabling or disabling an effect marks that graphic's mesh dirty, as does a change of its
// settings (MarkGraphicDirty). ModifyMesh may read, write and add vertices; the buffer is valid
// only during the call.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/component.h"
#include "platform/render/ui_vertex.h"

namespace kingdoms {

class Graphic;

class MeshEffect : public Component {
 public:
  virtual void ModifyMesh(VertexBuffer& buffer) = 0;

 protected:
  Graphic* graphic() const;
  void MarkGraphicDirty() const;

  void OnEnable() override { MarkGraphicDirty(); }
  void OnDisable() override { MarkGraphicDirty(); }
  bool TakesFrameSteps() const override { return false; }
};

}  // namespace kingdoms
