/*
 * Converts points between world, viewport and screen space from the object's pose and the current
 * screen size. Both directions go through viewport fractions and share ViewHeightAt, so the two
 * kinds of view differ only in that height and in how rays get their direction. Nothing is cached,
 * so a moved camera or resized screen counts at the next call.
 */
#include "platform/core/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/device/screen.h"

namespace kingdoms {

void Camera::set_fieldOfView(float degrees) {
  // NaN fails both comparisons of clamp's contract; it keeps the old angle.
  if (!std::isfinite(degrees)) return;
  fieldOfView_ = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
}

float Camera::aspect() const { return static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height()); }
int Camera::pixelWidth() const { return Screen::Width(); }
int Camera::pixelHeight() const { return Screen::Height(); }

float Camera::ViewHeightAt(float distance) const {
  if (orthographic_) return 2 * orthographicSize_;
  // At 90 degrees and distance 10 this gives 2 × 10 × tan 45° = 20. A negative distance gives a
  // negative height, which mirrors points behind the camera.
  return 2 * distance * std::tan(glm::radians(fieldOfView_) / 2);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* pose = transform();
  // Undoes the pose in reverse order: first the position, then the rotation.
  const Vector3 local = glm::inverse(pose->rotation()) * (world - pose->position());
  const float height = ViewHeightAt(local.z);
  if (height == 0) return {0.5f, 0.5f, local.z};
  return {0.5f + local.x / (height * aspect()), 0.5f + local.y / height, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const Transform* pose = transform();
  const float height = ViewHeightAt(viewport.z);
  // Exact reverse of the division in WorldToViewportPoint, so both must change together.
  const Vector3 local((viewport.x - 0.5f) * height * aspect(), (viewport.y - 0.5f) * height, viewport.z);
  return pose->position() + pose->rotation() * local;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 v = WorldToViewportPoint(world);
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  return ViewportToWorldPoint(
      {screen.x / static_cast<float>(pixelWidth()), screen.y / static_cast<float>(pixelHeight()), screen.z});
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const Vector3 start = ScreenToWorldPoint({screen, near_});
  // Orthographic rays are parallel, whatever the screen point.
  if (orthographic_) return {start, transform()->rotation() * Vector3(0, 0, 1)};
  // Any two depths give the direction; the far one keeps it accurate for a tiny near plane.
  const Vector3 further = ScreenToWorldPoint({screen, near_ + 1});
  return {start, glm::normalize(further - start)};
}

Component* Camera::CopyTo(GameObject& target, TreeCopy&) const {
  auto* c = target.AddComponent<Camera>();
  // A new view field must be added here too, or copies would keep its default.
  c->orthographic_ = orthographic_;
  c->orthographicSize_ = orthographicSize_;
  c->fieldOfView_ = fieldOfView_;
  c->near_ = near_;
  c->far_ = far_;
  return c;
}

}  // namespace kingdoms
