// Canvas: the surface that UI graphics lie on.
//
// A canvas on an object draws the canvas renderers of its subtree in depth-first hierarchy order
// (a later sibling on top of an earlier one); raycasts test them in the reverse order. A canvas
// below another enabled canvas is nested: it takes the root's scale factor and draws in its
// parent's order, unless it overrides sorting, in which case it is drawn by its own sorting order
// among the root canvases. Root canvases are drawn lowest sorting order first (ties in the order
// they were enabled).
//
// A root canvas drives its own rectangle (R1): anchors and pivot at the bottom-left, size = screen
// ÷ scale factor, local scale = scale factor, at the origin, so that its world units are screen
// pixels. It follows the screen at frame start and again before the UI update, in the frame the
// screen changes. Screen-space camera canvases are laid out the same way until cameras exist.
//
// The canvas keeps its draw list and rebuilds it only when a renderer below it is added, removed,
// enabled, disabled or moves in the tree, so a canvas where nothing changed costs nothing.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/ui/canvas_scaling.h"

namespace kingdoms {

class CanvasRenderer;
class RectTransform;

enum class CanvasRenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1 };

class Canvas : public Component {
 public:
  CanvasRenderMode renderMode() const { return renderMode_; }
  void set_renderMode(CanvasRenderMode mode) { renderMode_ = mode; }
  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int order) { sortingOrder_ = order; }
  bool overrideSorting() const { return overrideSorting_; }
  void set_overrideSorting(bool value);
  bool pixelPerfect() const;
  void set_pixelPerfect(bool value) { pixelPerfect_ = value; }

  // The scaling of a root canvas (nested canvases use their root's).
  const CanvasScaling& scaling() const { return scaling_; }
  void set_scaling(const CanvasScaling& scaling);
  // The factor in use: the root canvas's, computed for the current screen.
  float scaleFactor() const;

  bool isRootCanvas() const;
  // The outermost enabled canvas of this one's chain (itself when it is a root).
  Canvas* rootCanvas() const;
  // The canvas whose draw list this one's renderers are in: itself when root or overriding
  // sorting, else its parent canvas's sorting canvas.
  Canvas* sortingCanvas() const;

  // `localPoint` in the space of `transform` snapped so that it lands on a whole screen pixel;
  // unchanged when the canvas is not pixel-perfect.
  Vector2 PixelAdjustPoint(Vector2 localPoint, const Transform& transform) const;

  // Sizes and places a root canvas for a screen of `screen` pixels; does nothing when its rectangle
  // already fits, so an unchanged screen notifies nobody.
  void FollowScreen(Vector2 screen);

  // The renderers this canvas draws, in drawing order; rebuilt when marked.
  const std::vector<CanvasRenderer*>& drawOrder();
  void MarkOrderDirty() { orderDirty_ = true; }

  // The nearest enabled canvas on `object` or above it; nullptr when none.
  static Canvas* FindFor(const GameObject& object);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformChanged(TransformChange change) override;
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void CollectRenderers(const GameObject& object, std::vector<CanvasRenderer*>& out) const;
  // Renderers below this canvas need to find their canvas again.
  void RefreshRenderersBelow();

  CanvasRenderMode renderMode_ = CanvasRenderMode::ScreenSpaceOverlay;
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  bool pixelPerfect_ = false;
  CanvasScaling scaling_;
  float computedScale_ = 1;
  std::vector<CanvasRenderer*> drawOrder_;
  bool orderDirty_ = true;
};

}  // namespace kingdoms
