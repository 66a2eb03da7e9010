// Graphic: the base of everything a canvas shows (images, raw images, texts, the system's own
// widgets).
//
// A graphic has a colour, a raycast-target flag and a mesh that it builds into a VertexBuffer
// (OnPopulateMesh, overridden by each kind). Changes mark it dirty instead of rebuilding:
//   SetVerticesDirty   the mesh is rebuilt in this frame's UI update (colour, rectangle size, kind
//                      specific fields);
//   SetMaterialDirty   the texture handed to the renderer is refreshed (UpdateMaterial);
//   SetLayoutDirty     the layout pass runs for the graphic's rectangle before the meshes;
//   SetAllDirty        all three.
// All three are virtual, and the platform's own requests (enabling, a rectangle size change)
// go through them, so a derived widget sees every request. A build: clear the buffer, populate,
// then every enabled mesh effect on the object in component order, then the buffer goes to the
// object's canvas renderer. Marking dirty during a build queues the graphic for the next build
// round of the same update; a graphic never rebuilds twice in a row within one round.
//
// The graphic adds a CanvasRenderer to its object when there is none. Enabling marks everything
// dirty; disabling clears the renderer's mesh.
//
// Alpha (AlphaTarget, used by fades and cross-fades) is the alpha of the graphic's colour.
//
// Raycasts: a graphic is hit at a screen point when it is a raycast target, lies on a canvas,
// the point, seen through the canvas's event camera, is inside its rectangle and every enabled
// raycast filter on its object and on its ancestors up to the root canvas accepts the point
// (each filter is asked with the same point and camera).
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/core/tween.h"
#include "platform/render/ui_vertex.h"

namespace kingdoms {

class Canvas;
class CanvasRenderer;
class RectTransform;
class Texture2D;

class Camera;

// A component that may refuse a raycast hit at a point of its object (or of a child). The point
// is in screen pixels, seen through `eventCamera` (nullptr for overlay canvases).
class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) const = 0;
};

class Graphic : public Component, public AlphaTarget {
 public:
  Color color() const { return color_; }
  virtual void set_color(Color color);
  float alpha() const override { return color_.a; }
  void set_alpha(float alpha) override;
  bool raycastTarget() const { return raycastTarget_; }
  void set_raycastTarget(bool value) { raycastTarget_ = value; }

  // The texture the mesh samples; nullptr samples plain white.
  virtual Texture2D* mainTexture() const { return nullptr; }

  virtual void SetVerticesDirty();
  virtual void SetMaterialDirty();
  virtual void SetLayoutDirty();
  void SetAllDirty();
  bool verticesDirty() const { return verticesDirty_; }

  RectTransform* rectTransform() const;
  // The rectangle in local space (empty for an object without a rectangle transform).
  Rect GetPixelAdjustedRect() const;
  Canvas* canvas() const;
  CanvasRenderer* canvasRenderer() const;

  // True when the graphic takes a hit at `screenPoint` seen through `eventCamera` (see above).
  bool Raycast(Vector2 screenPoint, const Camera* eventCamera) const;

  // Runs the pending parts of the build now. Called by the UI update; tests may call it too.
  void Rebuild();

  // How many mesh builds this graphic has run (for tests of what rebuilds when).
  int buildCount() const { return buildCount_; }

 protected:
  // Fills `buffer` (which arrives empty) with the mesh in local space. The default is one quad
  // over the rectangle in the graphic's colour.
  virtual void OnPopulateMesh(VertexBuffer& buffer);
  // Hands the main texture to the canvas renderer.
  virtual void UpdateMaterial();

  void OnCreated() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformChanged(TransformChange change) override;
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;
  // The graphic's own settings (colour, raycast target), for the copies of derived types.
  void CopyGraphicTo(Graphic& copy) const;

 private:
  friend class UiSystem;
  void QueueForRebuild();

  bool queuedForRebuild_ = false;
  Color color_ = Color::White();
  bool raycastTarget_ = true;
  bool verticesDirty_ = true;
  bool materialDirty_ = true;
  Vector2 builtSize_{-1, -1};
  int buildCount_ = 0;
  VertexBuffer buffer_;
};

}  // namespace kingdoms
