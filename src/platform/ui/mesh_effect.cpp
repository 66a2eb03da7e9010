/*
 * Finds the graphic on the effect's own object and, if there is one, requests a rebuild.
 */
#include "platform/ui/mesh_effect.h"

#include "platform/core/game_object.h"
#include "platform/ui/graphic.h"

namespace kingdoms {

Graphic* MeshEffect::graphic() const { return GetComponent<Graphic>(); }

void MeshEffect::MarkGraphicDirty() const {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

}  // namespace kingdoms
