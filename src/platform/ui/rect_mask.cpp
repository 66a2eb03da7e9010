#include "platform/ui/rect_mask.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/rect_transform.h"
#include "platform/ui/canvas_renderer.h"

namespace kingdoms {

Rect RectMask::ScreenRect() const {
  const auto* rect = dynamic_cast<const RectTransform*>(transform());
  if (rect == nullptr) return {};
  const auto corners = rect->GetWorldCorners();
  Vector2 lo(corners[0]), hi(corners[0]);
  for (const Vector3& c : corners) {
    lo = glm::min(lo, Vector2(c));
    hi = glm::max(hi, Vector2(c));
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void RectMask::MarkSubtree() {
  if (gameObject() == nullptr) return;
  for (auto* renderer : gameObject()->GetComponentsInChildren<CanvasRenderer>(true)) renderer->MarkScreenDirty();
}

}  // namespace kingdoms
