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
// screen changes.
//
// A root camera canvas with a camera is placed instead at planeDistance in front of its camera,
// turned with it and scaled so that its rectangle (the same size as an overlay's) fills the
// camera's view: seen through the camera it looks as the overlay would. It follows the camera's
// pose and view at the same two points of the frame. Without a camera (none set, or destroyed) a
// camera canvas is laid out and seen as an overlay. Nested canvases are seen through their
// root's camera (eventCamera), which converts their screen points and draws their meshes.
//
// The canvas keeps its draw list and rebuilds it only when a renderer below it is added, removed,
// enabled, disabled or moves in the tree, so a canvas where nothing changed costs nothing.
//
// Thread-safety: main thread only (a component).
#pragma once

#include <optional>
#include <vector>

#include "platform/core/camera.h"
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
  // Changing the mode, the camera or the plane distance places an active root canvas at once.
  void set_renderMode(CanvasRenderMode mode);
  // The camera of a camera canvas (a root's; nested canvases use their root's).
  Camera* camera() const { return camera_.Get(); }
  // A camera on the canvas's object or below it is kept but not used (logged): placing the canvas
  // would carry the camera away with it.
  void set_camera(Camera* camera);
  // How far in front of its camera a camera canvas lies, in world units; at least kMinPlaneDistance.
  static constexpr float kMinPlaneDistance = 0.001f;
  float planeDistance() const { return planeDistance_; }
  void set_planeDistance(float distance);
  // The camera this canvas is seen through: the root's camera when the root is a camera canvas
  // that has one outside its own subtree, else nullptr (world units are screen pixels).
  Camera* eventCamera() const;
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

  // `localPoint` in the space of `transform` snapped so that it lands on a whole screen pixel (as
  // seen through the event camera when there is one); unchanged when the canvas is not
  // pixel-perfect.
  Vector2 PixelAdjustPoint(Vector2 localPoint, const Transform& transform) const;

  // Sizes and places a root canvas for a screen of `screen` pixels (in front of its camera when it
  // is seen through one); does nothing when its rectangle already fits, so an unchanged screen
  // and camera notify nobody. An overlay placed for this screen whose rectangle and scaling have
  // not changed since returns at once, without looking at its rectangle.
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
  // Places an active root canvas for the current screen now.
  void FollowCurrentScreen();
  // Writes only the local values that differ, so that an unchanged placement notifies nobody.
  void Place(RectTransform& rect, Vector2 size, Vector3 position, Quaternion rotation, Vector3 scale);
  void PlaceInFrontOf(const Camera& camera, RectTransform& rect, Vector2 screen);
  // The camera this canvas, as a root, is placed in front of; nullptr when it is an overlay.
  Camera* PlacingCamera() const;
  void CollectRenderers(const GameObject& object, std::vector<CanvasRenderer*>& out) const;
  // Renderers below this canvas need to find their canvas again.
  void RefreshRenderersBelow();

  CanvasRenderMode renderMode_ = CanvasRenderMode::ScreenSpaceOverlay;
  Handle<Camera> camera_;
  float planeDistance_ = 100;
  // The view the renderers' screen copies were made for (a camera change that moves no transform
  // still changes where the canvas's points land).
  struct SeenThrough {
    const Camera* camera = nullptr;
    bool orthographic = false;
    float viewHeight = 0;
    float aspect = 0;
    bool operator==(const SeenThrough&) const = default;
  };
  SeenThrough seenThrough_;
  // The screen this canvas was last placed for as an overlay; cleared by every change of its
  // transform (or an ancestor's) and of its scaling, and by a placement in front of a camera.
  std::optional<Vector2> overlayPlacedFor_;
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
  bool pixelPerfect_ = false;
  CanvasScaling scaling_;
  float computedScale_ = 1;
  std::vector<CanvasRenderer*> drawOrder_;
  bool orderDirty_ = true;
};

}  // namespace kingdoms
