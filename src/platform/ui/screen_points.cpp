#include "platform/ui/screen_points.h"

#include <cmath>

#include "platform/core/rect_transform.h"

namespace kingdoms {

bool ScreenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint, Vector2& local) {
  // The plane through the rectangle's origin with its normal, in world space.
  const Vector3 origin = rect.TransformPoint({0, 0, 0});
  const Vector3 normal = rect.rotation() * Vector3(0, 0, 1);
  const Vector3 direction(0, 0, 1);
  const float facing = glm::dot(normal, direction);
  if (std::abs(facing) < 1e-6f) return false;
  const Vector3 start(screenPoint, 0);
  const float distance = glm::dot(origin - start, normal) / facing;
  const Vector3 hit = start + direction * distance;
  const Vector3 inRect = rect.InverseTransformPoint(hit);
  if (!std::isfinite(inRect.x) || !std::isfinite(inRect.y)) return false;
  local = Vector2(inRect);
  return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint) {
  Vector2 local;
  return ScreenPointToLocalPoint(rect, screenPoint, local) && rect.rect().Contains(local);
}

Vector2 LocalPointToScreenPoint(const RectTransform& rect, Vector2 local) {
  return Vector2(rect.TransformPoint(Vector3(local, 0)));
}

}  // namespace kingdoms
