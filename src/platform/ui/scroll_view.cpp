/*
 * Moves a content rectangle inside a viewport by dragging, by wheel, by inertia and from code. The
 * input handlers and LateUpdate work out a wanted position, correct it with OffsetFor as the
 * movement type asks, and write it through SetContentPosition, which holds switched-off axes
 * still. RaiseIfMoved then compares the position with the last one reported, so listeners hear of
 * a change once, whichever path caused it. LateUpdate also measures the speed during a drag, which
 * carries the content on after release.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/core/player.h"
#include "platform/ui/screen_points.h"

namespace kingdoms {
namespace {

// The stretch shown for `overStretch` units beyond the edge: it approaches the view size.
float RubberDelta(float overStretch, float viewSize) {
  // An empty view would cause a division by zero below.
  if (viewSize <= 0) return 0;
  // With a view of 100, a stretch of 100 units shows as about 35.5: 1 - 1 / 1.55, times 100. The
  // sign follows the direction of the stretch.
  return (1 - 1 / (std::abs(overStretch) * 0.55f / viewSize + 1)) * viewSize * (overStretch < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards `target` that settles in about `smoothTime` seconds.
float SpringTowards(float current, float target, float& velocity, float smoothTime, float dt) {
  // Keeps the division below finite when the time is given as zero.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2 / smoothTime;
  const float x = omega * dt;
  const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float next = target + (change + temp) * decay;
  // Never past the target.
  if ((target - current > 0) == (next > target)) {
    next = target;
    velocity = 0;
  }
  return next;
}

}  // namespace

RectTransform* ScrollView::viewport() const {
  if (RectTransform* v = viewport_.Get()) return v;
  return dynamic_cast<RectTransform*>(transform());
}

ScrollView::Bounds ScrollView::ViewBounds() const {
  const RectTransform* view = viewport();
  if (view == nullptr) return {};
  const Rect r = view->rect();
  return {r.Min(), r.Max()};
}

// Measures the content in the viewport's local space by way of world corners, so the two may have
// different parents, scales or rotations. Without content or viewport the bounds are empty.
ScrollView::Bounds ScrollView::ContentBounds() const {
  const RectTransform* content = content_.Get();
  const RectTransform* view = viewport();
  if (content == nullptr || view == nullptr) return {};
  Bounds b{Vector2(1e30f), Vector2(-1e30f)};
  for (const Vector3& corner : content->GetWorldCorners()) {
    const Vector2 p(view->InverseTransformPoint(corner));
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

// Answers the correction to add after moving the content by delta so that no gap shows at an edge;
// zero means the move is fine as it is.
Vector2 ScrollView::OffsetFor(Vector2 delta) const {
  Vector2 offset(0, 0);
  if (movementType == ScrollMovement::Unrestricted) return offset;
  const Bounds view = ViewBounds();
  Bounds content = ContentBounds();
  const RectTransform* c = content_.Get();
  const Vector2 pivot = c ? c->pivot() : Vector2(0.5f);
  const bool axisOn[2] = {horizontal, vertical};
  for (int axis = 0; axis < 2; ++axis) {
    if (!axisOn[axis]) continue;
    // With a view from 0 to 100 and content from 0 to 300, a delta of 20 puts the lower edge at
    // 20, and the answer is -20.
    float lo = content.min[axis] + delta[axis];
    float hi = content.max[axis] + delta[axis];
    // Content smaller than the view is held as if it filled the view around its pivot.
    const float excess = (view.max[axis] - view.min[axis]) - (hi - lo);
    // With a view 100 high and content 40 high, the excess is 60. A pivot of 1 puts all of it
    // below, so the content is held at the top edge.
    if (excess > 0) {
      lo -= excess * pivot[axis];
      hi += excess * (1 - pivot[axis]);
    }
    // After the filling above the content is at least as large as the view, so at most one edge
    // can show a gap.
    if (lo > view.min[axis]) {
      offset[axis] = view.min[axis] - lo;
    } else if (hi < view.max[axis]) {
      offset[axis] = view.max[axis] - hi;
    }
  }
  return offset;
}

bool ScrollView::PointerInViewport(const PointerEventData& data, Vector2& local) const {
  const RectTransform* view = viewport();
  return view != nullptr && ScreenPointToLocalPoint(*view, data.position, data.pressEventCamera.Get(), local);
}

void ScrollView::SetContentPosition(Vector2 position) {
  RectTransform* content = content_.Get();
  if (content == nullptr) return;
  if (!horizontal) position.x = content->anchoredPosition().x;
  if (!vertical) position.y = content->anchoredPosition().y;
  if (position != content->anchoredPosition()) content->set_anchoredPosition(position);
}

void ScrollView::RaiseIfMoved() {
  const RectTransform* content = content_.Get();
  if (content == nullptr) return;
  const Vector2 now = content->anchoredPosition();
  // The first call only records a starting position and raises nothing.
  if (raisedOnce_ && now == lastRaised_) return;
  const bool first = !raisedOnce_;
  raisedOnce_ = true;
  // Stored before the listeners run, so a listener that moves the content again is compared with
  // this position and not the older one.
  lastRaised_ = now;
  if (!first) onValueChanged.Invoke(normalizedPosition());
}

void ScrollView::OnInitializePotentialDrag(PointerEventData& data) {
  // Pressing stops a gliding view at once, even if no drag follows.
  if (data.button == PointerButton::Left) velocity_ = {0, 0};
}

void ScrollView::OnBeginDrag(PointerEventData& data) {
  const RectTransform* content = content_.Get();
  if (data.button != PointerButton::Left || content == nullptr) return;
  if (!PointerInViewport(data, pointerStart_)) return;
  RaiseIfMoved();  // a move by code before the drag counts as its own change
  // The drag is measured from this position and the pointer's starting point, both fixed until the
  // next drag begins.
  contentStart_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollView::OnDrag(PointerEventData& data) {
  if (!dragging_ || data.button != PointerButton::Left) return;
  Vector2 local;
  if (!PointerInViewport(data, local)) return;
  RectTransform* content = content_.Get();
  if (content == nullptr) return;
  // Using the total distance from the start, not a sum of steps, keeps the content under the
  // pointer after it has been held back at an edge.
  Vector2 position = contentStart_ + (local - pointerStart_);
  // Where the content would end outside its bounds, it moves less (elastic) or not (clamped).
  const Vector2 offset = OffsetFor(position - content->anchoredPosition());
  position += offset;
  if (movementType == ScrollMovement::Elastic) {
    const Bounds view = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
      // The offset has already put the content back at the edge, and this lets part of the stretch
      // show. With an offset of -20 and a view of 100, the content ends about 9.9 units past the
      // edge.
      if (offset[axis] != 0) position[axis] -= RubberDelta(offset[axis], view.size()[axis]);
    }
  }
  SetContentPosition(position);
  RaiseIfMoved();
}

void ScrollView::OnEndDrag(PointerEventData& data) {
  if (data.button == PointerButton::Left) dragging_ = false;
}

void ScrollView::OnScroll(PointerEventData& data) {
  RectTransform* content = content_.Get();
  if (content == nullptr) return;
  Vector2 delta = data.scrollDelta;
  delta.y = -delta.y;  // the wheel away from the user shows what is above
  if (vertical && !horizontal) {
    // With a single scrolling axis, the stronger wheel direction drives it, so a sideways wheel
    // also scrolls a vertical list.
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
  // Elastic content may pass the edge here, and LateUpdate springs it back.
  if (movementType == ScrollMovement::Clamped) position += OffsetFor(position - content->anchoredPosition());
  SetContentPosition(position);
  RaiseIfMoved();
}

void ScrollView::LateUpdate() {
  RectTransform* content = content_.Get();
  if (content == nullptr) return;
  // Unscaled time keeps the view moving while the game's time is slowed or stopped.
  const float dt = static_cast<float>(Player::Current().time().unscaledDeltaTime);
  const Vector2 offset = OffsetFor({0, 0});
  if (!dragging_ && dt > 0 && (offset != Vector2(0, 0) || velocity_ != Vector2(0, 0))) {
    Vector2 position = content->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      // Beyond an edge the spring takes the place of inertia on that axis, starting from the speed
      // the content already has.
      if (movementType == ScrollMovement::Elastic && offset[axis] != 0) {
        float speed = velocity_[axis];
        position[axis] = SpringTowards(position[axis], position[axis] + offset[axis], speed, elasticity, dt);
        if (std::abs(speed) < 1) speed = 0;
        velocity_[axis] = speed;
      } else if (inertia) {
        // The rate is the share of speed left after one second, whatever the frame rate: with
        // 0.25, half a second leaves half the speed.
        velocity_[axis] *= std::pow(decelerationRate, dt);
        // Decay alone never reaches zero, so speeds below one unit per second are cut off to end
        // the glide.
        if (std::abs(velocity_[axis]) < 1) velocity_[axis] = 0;
        position[axis] += velocity_[axis] * dt;
      } else {
        velocity_[axis] = 0;
      }
    }
    if (movementType == ScrollMovement::Clamped) position += OffsetFor(position - content->anchoredPosition());
    SetContentPosition(position);
  }
  if (dragging_ && inertia && dt > 0) {
    const Vector2 frameVelocity = (content->anchoredPosition() - previousPosition_) / dt;
    // Blends over several frames so that one jerky frame does not decide the throw. A frame of
    // 0.016 s counts for 16 percent, and one of 0.1 s or more replaces the old value.
    velocity_ = glm::mix(velocity_, frameVelocity, std::min(1.0f, dt * 10));
  }
  // Must follow the speed measurement, and is updated outside drags too, so that a new drag does
  // not start with a distance left from earlier.
  previousPosition_ = content->anchoredPosition();
  RaiseIfMoved();
}

void ScrollView::OnDisable() {
  // A drag cut short by disabling may get no end event, and a flag left set would hold back the
  // spring and inertia later.
  dragging_ = false;
  velocity_ = {0, 0};
}

Vector2 ScrollView::normalizedPosition() const {
  const Bounds view = ViewBounds();
  const Bounds content = ContentBounds();
  Vector2 result(0, 0);
  for (int axis = 0; axis < 2; ++axis) {
    const float room = content.size()[axis] - view.size()[axis];
    // With a view from 0 to 100 and content from -50 to 250, the room is 200 and the result 0.25.
    // An axis without room stays at 0.
    if (room > 0) result[axis] = (view.min[axis] - content.min[axis]) / room;
  }
  return result;
}

void ScrollView::set_normalizedPosition(Vector2 position) {
  // The axes are set one after the other, so a change on both can raise the event twice.
  SetNormalized(0, position.x);
  SetNormalized(1, position.y);
}

void ScrollView::SetNormalized(int axis, float value) {
  RectTransform* content = content_.Get();
  if (content == nullptr || std::isnan(value)) return;
  const Bounds view = ViewBounds();
  const Bounds bounds = ContentBounds();
  const float room = bounds.size()[axis] - view.size()[axis];
  if (room <= 0) return;
  // The inverse of normalizedPosition: with a room of 200 and a view starting at 0, a value of
  // 0.25 wants the content's lower edge at -50.
  const float wantedMin = view.min[axis] - value * room;
  Vector2 position = content->anchoredPosition();
  position[axis] += wantedMin - bounds.min[axis];
  // Written directly, not through SetContentPosition, so code can also move an axis that is
  // switched off for the user.
  if (position != content->anchoredPosition()) content->set_anchoredPosition(position);
  RaiseIfMoved();
}

}  // namespace kingdoms
