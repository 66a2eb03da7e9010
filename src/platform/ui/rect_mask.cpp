/*
 * Projects the mask's corners to the screen to get its clip bounds, and marks the renderers below
 * it for refresh when the mask is switched on or off.
 */
#include "platform/ui/rect_mask.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/rect_transform.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/screen_points.h"

namespace kingdoms {

Rect RectMask::ScreenRect() const {
  const auto* rect = dynamic_cast<const RectTransform*>(transform());
  if (rect == nullptr) return {};
  const Canvas* canvas = Canvas::FindFor(*gameObject());
  const Camera* camera = canvas != nullptr ? canvas->eventCamera() : nullptr;
  const auto corners = rect->GetWorldCorners();
  // Starting from a real corner avoids sentinel values. A square with side 10 turned by 45 degrees
  // gives bounds about 14.1 wide.
  Vector2 lo = WorldToScreenPoint(camera, corners[0]), hi = lo;
  for (const Vector3& c : corners) {
    lo = glm::min(lo, WorldToScreenPoint(camera, c));
    hi = glm::max(hi, WorldToScreenPoint(camera, c));
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void RectMask::MarkSubtree() {
  if (gameObject() == nullptr) return;
  for (auto* renderer : gameObject()->GetComponentsInChildren<CanvasRenderer>(true)) renderer->MarkScreenDirty();
}

}  // namespace kingdoms
