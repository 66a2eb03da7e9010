/*
 * Converts between screen, world and rectangle space. Going to the screen is a projection; coming
 * back casts a ray onto the rectangle's plane and takes the meeting point into local space. The
 * world-to-rectangle conversion chains the two, using one camera for each half.
 */
#include "platform/ui/screen_points.h"

#include <cmath>

#include "platform/core/camera.h"
#include "platform/core/rect_transform.h"

namespace kingdoms {

bool ScreenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint, const Camera* camera, Vector2& local) {
  // With no camera the screen point is a whole line: a plane on either side of z = 0 is met.
  const Ray ray = camera != nullptr ? camera->ScreenPointToRay(screenPoint) : Ray{Vector3(screenPoint, 0), {0, 0, 1}};
  // The plane through the rectangle's origin with its normal, in world space.
  const Vector3 origin = rect.TransformPoint({0, 0, 0});
  const Vector3 normal = rect.rotation() * Vector3(0, 0, 1);
  const float facing = glm::dot(normal, ray.direction);
  // The ray runs almost along the plane, and dividing by this value would throw the meeting point
  // far away.
  if (std::abs(facing) < 1e-6f) return false;
  const float distance = glm::dot(origin - ray.origin, normal) / facing;
  if (camera != nullptr && distance < 0) return false;
  const Vector3 hit = ray.origin + ray.direction * distance;
  const Vector3 inRect = rect.InverseTransformPoint(hit);
  // A rectangle scaled to zero has no usable inverse. The output is written only after this test.
  if (!std::isfinite(inRect.x) || !std::isfinite(inRect.y)) return false;
  local = Vector2(inRect);
  return true;
}

bool ScreenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint, Vector2& local) {
  return ScreenPointToLocalPoint(rect, screenPoint, nullptr, local);
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint, const Camera* camera) {
  Vector2 local;
  // The output is set only on success, so the order of the two tests matters.
  return ScreenPointToLocalPoint(rect, screenPoint, camera, local) && rect.rect().Contains(local);
}

Vector3 ProjectToScreen(const Camera& camera, Vector3 world) {
  constexpr float kGrid = 256;
  const Vector3 p = camera.WorldToScreenPoint(world);
  // For example, 39.9999 times 256 is 10239.97, which rounds to 10240 and gives exactly 40. Depth
  // is left unrounded.
  return {std::round(p.x * kGrid) / kGrid, std::round(p.y * kGrid) / kGrid, p.z};
}

Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world) {
  return camera != nullptr ? Vector2(ProjectToScreen(*camera, world)) : Vector2(world);
}

Vector2 LocalPointToScreenPoint(const RectTransform& rect, Vector2 local, const Camera* camera) {
  return WorldToScreenPoint(camera, rect.TransformPoint(Vector3(local, 0)));
}

bool WorldPointToLocalPoint(const Camera& worldCamera, const Camera* uiCamera, Vector3 world, const RectTransform& rect,
                            Vector2& local) {
  const Vector3 screen = worldCamera.WorldToScreenPoint(world);
  // A perspective projection divides by depth, so a point behind the camera would land mirrored on
  // the screen. An orthographic one has no such division.
  if (!worldCamera.orthographic() && screen.z <= 0) return false;
  return ScreenPointToLocalPoint(rect, Vector2(screen), uiCamera, local);
}

}  // namespace kingdoms
