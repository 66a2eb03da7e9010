// CanvasRenderer: the per-object slot that a canvas draws.
//
// The slot holds a mesh in the object's local space, a texture (nullptr: plain white) and the
// cached screen-space copy the canvas hands to the renderer. A graphic on the object fills the
// slot when it rebuilds; a component may also set a mesh directly (SetMesh), for example in its
// late step. The last writer wins: a mesh set from code shows until the graphic on the same
// object rebuilds, and a mesh set after that build shows until the next one.
//
// The screen copy is remade only when the mesh, the transform of the object or an ancestor, a
// canvas group or a mask above it changes, or the view of the camera the canvas is seen through:
// a clean frame hands the cached copy over as it is. On a canvas seen through a camera each
// vertex is projected through it (z is the depth in front of the camera).
// Vertex colours are multiplied by the canvas groups' alpha there; masks above the object give
// the clip rectangle (the intersection of every enabled rectangle mask up to the canvas).
//
// Thread-safety: main thread only (a component).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/assets/texture_2d.h"
#include "platform/core/component.h"
#include "platform/render/renderer.h"
#include "platform/render/ui_vertex.h"

namespace kingdoms {

class Canvas;

// A mesh as code builds it: positions, texture coordinates, optional colours (white when absent
// or of another length) and three indices per triangle.
struct UiMesh {
  std::vector<Vector3> positions;
  std::vector<Vector2> uvs;
  std::vector<Color32> colors;
  std::vector<std::uint32_t> indices;
};

class CanvasRenderer : public Component {
 public:
  // Replaces the mesh. Indices that name no vertex drop their triangle (and are logged once per
  // call); missing texture coordinates are (0, 0).
  void SetMesh(const UiMesh& mesh);
  // Replaces the mesh with a graphic's build (the buffer is left empty).
  void SetVertices(VertexBuffer& built);
  void Clear();
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  std::span<const UIVertex> vertices() const { return vertices_; }

  Texture2D* texture() const { return texture_.Get(); }
  void SetTexture(Texture2D* texture) { texture_ = texture; }

  // The canvas this renderer draws on, or nullptr.
  Canvas* canvas() const;

  // The batch to draw: screen positions, group alpha applied, mask clip. Valid until the next
  // change of this renderer.
  DrawBatch ScreenBatch();
  // The clip rectangle of the masks above, in screen pixels; false when no mask applies.
  bool ScreenClip(Rect& clip);

  // Forces a fresh screen copy (canvas groups and masks call it for their subtree).
  void MarkScreenDirty() { screenDirty_ = true; }
  // Finds the canvas again (canvases call it when they appear or go).
  void RefreshCanvas();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformChanged(TransformChange change) override;
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void RefreshScreenCopy();

  std::vector<UIVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  Handle<Texture2D> texture_;
  Handle<Canvas> canvas_;
  std::vector<UIVertex> screenVertices_;
  bool screenDirty_ = true;
  bool clipped_ = false;
  Rect clip_;
};

}  // namespace kingdoms
