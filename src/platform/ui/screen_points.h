// Conversions between screen points and points of a rectangle, as seen through a camera or, with
// no camera (overlay canvases, whose world units are screen pixels), straight on.
//
// A screen point stands for a ray: the camera's ray through it, or with no camera the line along
// the z axis through (x, y). ScreenPointToLocalPoint finds where it meets the plane of the
// rectangle and answers that point in the rectangle's local space; false (and `local` untouched)
// when it does not meet the plane: a rectangle turned edge-on, or one whose plane lies behind
// the camera. The point need not lie inside the rectangle: RectangleContainsScreenPoint says
// whether it does. The camera to use for a rectangle on a canvas is the canvas's eventCamera(),
// and for a pointer event the record's press or enter camera.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/core/math_types.h"

namespace kingdoms {

class Camera;
class RectTransform;

[[nodiscard]] bool ScreenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint, const Camera* camera,
                                           Vector2& local);
[[nodiscard]] bool ScreenPointToLocalPoint(const RectTransform& rect, Vector2 screenPoint, Vector2& local);
bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint, const Camera* camera = nullptr);
// A world point as a screen point seen through `camera` (z: its depth in front of the camera),
// with x and y on a 1/256-pixel grid: finer than any picture shows, and coarse enough that the
// rounding of the projection (an edge at 39.9999 for 40) never moves an edge across a pixel, so a
// camera canvas draws as the overlay would. Drawing, masks and conversions all project this way.
Vector3 ProjectToScreen(const Camera& camera, Vector3 world);
// The same as a screen point (x, y); with no camera, (x, y) of the world point.
Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
Vector2 LocalPointToScreenPoint(const RectTransform& rect, Vector2 local, const Camera* camera = nullptr);

// Where a world point seen through `worldCamera` appears in the local space of `rect`, a
// rectangle seen through `uiCamera` (nullptr: an overlay): the screen point of the world point,
// converted into the rectangle. False when the world point lies behind the world camera or the
// screen point does not meet the rectangle's plane.
[[nodiscard]] bool WorldPointToLocalPoint(const Camera& worldCamera, const Camera* uiCamera, Vector3 world,
                                          const RectTransform& rect, Vector2& local);

}  // namespace kingdoms
