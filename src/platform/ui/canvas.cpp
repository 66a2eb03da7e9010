/*
 * Resolves which canvas an object belongs to, places root canvases on the screen or in front of a
 * camera, and keeps the list of renderers to draw. Camera, scale and pixel snapping are read from
 * the root, found by climbing the hierarchy. FollowScreen does the placing, both when a setter
 * asks for it at once and when it is called for a screen, and writes only what differs. Enabling,
 * disabling and sorting changes make the renderers below look up their canvas again and mark draw
 * lists, which drawOrder rebuilds when next asked.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/game_object.h"
#include "platform/core/rect_transform.h"
#include "platform/device/platform_log.h"
#include "platform/device/screen.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/ui_system.h"

namespace kingdoms {

// The search includes the object itself, so a caller that wants the canvas outside another one
// passes the parent. Disabled canvases are passed over as if absent.
Canvas* Canvas::FindFor(const GameObject& object) {
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
    auto* canvas = o->GetComponent<Canvas>();
    if (canvas != nullptr && canvas->isActiveAndEnabled()) return canvas;
  }
  return nullptr;
}

// Only the canvases above count, so a disabled canvas can be a root as well.
bool Canvas::isRootCanvas() const {
  const GameObject* parent = gameObject()->parent();
  return parent == nullptr || FindFor(*parent) == nullptr;
}

// A canvas that is not a root has a parent and an enabled canvas above it, so neither pointer in
// the loop can be null.
Canvas* Canvas::rootCanvas() const {
  const Canvas* canvas = this;
  while (!canvas->isRootCanvas()) canvas = FindFor(*canvas->gameObject()->parent());
  return const_cast<Canvas*>(canvas);
}

// With A above B above C and only B overriding, C's renderers are in B's list, and so are B's own.
Canvas* Canvas::sortingCanvas() const {
  const Canvas* canvas = this;
  while (!canvas->isRootCanvas() && !canvas->overrideSorting_) canvas = FindFor(*canvas->gameObject()->parent());
  return const_cast<Canvas*>(canvas);
}

bool Canvas::pixelPerfect() const {
  const Canvas* root = rootCanvas();
  // A nested canvas's own flag is stored but has no effect here.
  return root->pixelPerfect_;
}

float Canvas::scaleFactor() const {
  const Canvas* root = rootCanvas();
  return root->computedScale_;
}

void Canvas::set_overrideSorting(bool value) {
  if (overrideSorting_ == value) return;
  overrideSorting_ = value;
  // The renderers move between this canvas's list and the outer one, so both need rebuilding.
  RefreshRenderersBelow();
}

void Canvas::set_scaling(const CanvasScaling& scaling) {
  scaling_ = scaling;
  computedScale_ = ScaleFactorFor(scaling_, Vector2(Screen::Width(), Screen::Height()));
  // The scale is updated now but the rectangle waits for the next FollowScreen, which would return
  // early for an overlay if this were kept.
  overlayPlacedFor_.reset();
}

Vector2 Canvas::PixelAdjustPoint(Vector2 localPoint, const Transform& transform) const {
  if (!pixelPerfect()) return localPoint;
  const Vector3 world = transform.TransformPoint(Vector3(localPoint, 0));
  if (const Camera* camera = eventCamera()) {
    // Snapped on the screen, then taken back to the same depth in front of the camera.
    const Vector3 screen = camera->WorldToScreenPoint(world);
    // Keeping screen.z means the point moves sideways only, not nearer or farther.
    const Vector3 snapped = camera->ScreenToWorldPoint({std::round(screen.x), std::round(screen.y), screen.z});
    return Vector2(transform.InverseTransformPoint(snapped));
  }
  // Without a camera, world units are pixels, so (10.4, 20.6) rounds straight to (10, 21).
  const Vector3 snapped(std::round(world.x), std::round(world.y), world.z);
  return Vector2(transform.InverseTransformPoint(snapped));
}

void Canvas::FollowCurrentScreen() {
  // A disabled or nested canvas just keeps the new setting; OnEnable places it if it is a root by
  // then.
  if (isActiveAndEnabled() && isRootCanvas()) FollowScreen(Vector2(Screen::Width(), Screen::Height()));
}

void Canvas::set_renderMode(CanvasRenderMode mode) {
  renderMode_ = mode;
  FollowCurrentScreen();
}

void Canvas::set_camera(Camera* camera) {
  // Stored even when the check below complains. PlacingCamera repeats that check at each use, so a
  // camera moved out of the canvas later starts to work.
  camera_ = camera;
  if (camera != nullptr && camera->transform()->IsChildOf(transform())) {
    PlatformLog::Write(LogType::Warning, "The camera of canvas '" + gameObject()->name() +
                                             "' lies inside the canvas; the canvas is shown as an overlay");
  }
  FollowCurrentScreen();
}

void Canvas::set_planeDistance(float distance) {
  // NaN and infinity leave the old distance. Zero and negative values become the minimum, since a
  // perspective view has no height at distance 0 and the canvas would shrink to nothing.
  if (!std::isfinite(distance)) return;
  planeDistance_ = std::max(distance, kMinPlaneDistance);
  FollowCurrentScreen();
}

Camera* Canvas::eventCamera() const { return rootCanvas()->PlacingCamera(); }

Camera* Canvas::PlacingCamera() const {
  if (renderMode_ != CanvasRenderMode::ScreenSpaceCamera) return nullptr;
  Camera* camera = camera_.Get();
  // A camera that the canvas carries would move away with every placement: it cannot place it.
  if (camera != nullptr && camera->transform()->IsChildOf(transform())) return nullptr;
  return camera;
}

void Canvas::FollowScreen(Vector2 screen) {
  // A root canvas is its own root: its camera is the one it places itself in front of.
  const Camera* camera = PlacingCamera();
  // An overlay that nothing moved since it was placed for this screen is still in place. A camera
  // canvas is placed every time: its camera may have moved or changed its view.
  if (camera == nullptr && overlayPlacedFor_ == screen) return;
  auto* rect = dynamic_cast<RectTransform*>(transform());
  if (rect == nullptr) return;
  computedScale_ = ScaleFactorFor(scaling_, screen);
  SeenThrough seen;
  if (camera != nullptr) {
    seen = {camera, camera->orthographic(), camera->ViewHeightAt(planeDistance_), camera->aspect()};
    PlaceInFrontOf(*camera, *rect, screen);
  } else {
    const Vector3 scale(computedScale_, computedScale_, computedScale_);
    Place(*rect, screen / computedScale_, {0, 0, 0}, Quaternion(1, 0, 0, 0), scale);
  }
  // Going back to an overlay leaves `seen` empty, which differs from a stored camera view and so
  // marks the renderers too.
  if (seen != seenThrough_) {
    seenThrough_ = seen;
    for (auto* renderer : gameObject()->GetComponentsInChildren<CanvasRenderer>(true)) renderer->MarkScreenDirty();
  }
  // Set after the writes above, which clear it as every change of the rectangle does.
  overlayPlacedFor_ = camera == nullptr ? std::optional<Vector2>(screen) : std::nullopt;
}

void Canvas::PlaceInFrontOf(const Camera& camera, RectTransform& rect, Vector2 screen) {
  const Transform* eye = camera.transform();
  const float height = camera.ViewHeightAt(planeDistance_);
  const Vector2 view(height * camera.aspect(), height);
  // The rectangle's corner (its pivot is at the bottom-left) at the view's bottom-left corner.
  const Quaternion worldRotation = eye->rotation();
  // A view 100 high with aspect 1.6 is 160 wide, so the corner is 80 left of and 50 below the
  // view's axis.
  const Vector3 worldCorner = eye->position() + worldRotation * Vector3(-view / 2.0f, planeDistance_);
  // Scale times size must equal the view height. With a view 100 high, a screen of 720 and a scale
  // factor of 2, the size is 360 and the scale 200 / 720, which gives 100.
  const Vector3 worldScale = Vector3(1, 1, 1) * (height * computedScale_ / screen.y);
  Vector3 position = worldCorner;
  Quaternion rotation = worldRotation;
  Vector3 scale = worldScale;
  if (const Transform* parent = rect.parent()) {
    // The transform stores local values, so the parent's position, rotation and scale are taken
    // out of the world ones. A parent scale of 0 gives 0 instead of a division by zero.
    position = parent->InverseTransformPoint(worldCorner);
    rotation = glm::inverse(parent->rotation()) * worldRotation;
    const Vector3 parentScale = parent->lossyScale();
    scale = {parentScale.x == 0 ? 0 : worldScale.x / parentScale.x, parentScale.y == 0 ? 0 : worldScale.y / parentScale.y,
             parentScale.z == 0 ? 0 : worldScale.z / parentScale.z};
  }
  // Normalised as the transform keeps it, so that a still camera places nothing again.
  Place(rect, screen / computedScale_, position, glm::normalize(rotation), scale);
}

void Canvas::Place(RectTransform& rect, Vector2 size, Vector3 position, Quaternion rotation, Vector3 scale) {
  // Only real changes are written: each write tells the whole subtree.
  if (rect.anchorMin() != Vector2(0, 0)) rect.set_anchorMin({0, 0});
  if (rect.anchorMax() != Vector2(0, 0)) rect.set_anchorMax({0, 0});
  if (rect.pivot() != Vector2(0, 0)) rect.set_pivot({0, 0});
  if (rect.sizeDelta() != size) rect.set_sizeDelta(size);
  if (rect.localScale() != scale) rect.set_localScale(scale);
  if (rect.localRotation() != rotation) rect.set_localRotation(rotation);
  // Last, so that this position stands whatever the anchor, pivot and size writes did to it.
  if (rect.localPosition() != position) rect.set_localPosition(position);
}

const std::vector<CanvasRenderer*>& Canvas::drawOrder() {
  if (orderDirty_) {
    drawOrder_.clear();
    CollectRenderers(*gameObject(), drawOrder_);
    orderDirty_ = false;
  }
  // A reference to the stored list, which the next rebuild clears and refills.
  return drawOrder_;
}

// An object's own renderers go in before its children's, so children are drawn on top. An inactive
// object drops its whole subtree.
void Canvas::CollectRenderers(const GameObject& object, std::vector<CanvasRenderer*>& out) const {
  if (!object.activeInHierarchy()) return;
  // The starting object is exempt: it carries this canvas, whose own overrideSorting_ would
  // otherwise leave its list empty.
  if (&object != gameObject()) {
    auto* nested = object.GetComponent<Canvas>();
    if (nested != nullptr && nested->isActiveAndEnabled() && nested->overrideSorting_) return;
  }
  for (auto* renderer : object.GetComponents<CanvasRenderer>()) {
    if (renderer->isActiveAndEnabled()) out.push_back(renderer);
  }
  for (const auto& child : object.children()) CollectRenderers(*child, out);
}

void Canvas::RefreshRenderersBelow() {
  for (auto* renderer : gameObject()->GetComponentsInChildren<CanvasRenderer>(true)) renderer->RefreshCanvas();
  orderDirty_ = true;
  if (const GameObject* parent = gameObject()->parent()) {
    // The outer list may have gained or lost these renderers. It belongs to the outer canvas's
    // sorting canvas, which can be further up.
    if (Canvas* outer = FindFor(*parent)) outer->sortingCanvas()->MarkOrderDirty();
  }
}

void Canvas::OnEnable() {
  if (UiSystem* ui = UiSystem::Current()) ui->AddCanvas(this);
  FollowCurrentScreen();
  // The renderers below may have been using a canvas further up until now.
  RefreshRenderersBelow();
}

void Canvas::OnDisable() {
  if (UiSystem* ui = UiSystem::Current()) ui->RemoveCanvas(this);
  RefreshRenderersBelow();
}

void Canvas::OnTransformChanged(TransformChange change) {
  overlayPlacedFor_.reset();
  // Moving or resizing cannot change the depth-first order, so the draw list is kept for those.
  if (change == TransformChange::Hierarchy) orderDirty_ = true;
}

}  // namespace kingdoms
