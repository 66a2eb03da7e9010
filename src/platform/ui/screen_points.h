// Conversions between screen points and points of a rectangle, for overlay canvases (whose world
// units are screen pixels).
//
// A screen point is a ray along the z axis through (x, y). ScreenPointToLocalPoint finds where it
// meets the plane of the rectangle and answers that point in the rectangle's local space; false
// (and `local` untouched) when the ray does not meet the plane (a rectangle turned edge-on).
// The point need not lie inside the rectangle: RectangleContainsScreenPoint says whether it does.
// Camera canvases convert through their camera once cameras exist; until then every canvas is
// treated as an overlay.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/core/math_types.h"

namespace kingdoms {

class RectTransform;

[[nodiscard]] bool ScreenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint, Vector2& local);
bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint);
Vector2 LocalPointToScreenPoint(const RectTransform& rect, Vector2 local);

}  // namespace kingdoms
