/*
 * Derives a rectangle's size and position from its anchors, pivot, anchored position and size
 * delta on each call, asking the parent for its rectangle and so on up the chain. Nothing derived
 * is stored, so a parent's change shows in the next read; setters work backwards to the stored
 * values and then report the change.
 */
#include "platform/core/rect_transform.h"

#include "platform/core/game_object.h"

namespace kingdoms {

Rect RectTransform::ParentRect() const {
  if (const auto* p = dynamic_cast<const RectTransform*>(parent())) return p->rect();
  return {};
}

Vector2 RectTransform::AnchorReferencePoint() const {
  const Rect parentRect = ParentRect();
  // The pivot picks the point between the anchors: anchors 0 and 1 with pivot 0.25 in a parent 200
  // wide give 50 from its left edge.
  const Vector2 anchorAtPivot = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  return parentRect.Min() + parentRect.Size() * anchorAtPivot;
}

Rect RectTransform::rect() const {
  const Vector2 size = ParentRect().Size() * (anchorMax_ - anchorMin_) + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

void RectTransform::set_offsetMin(Vector2 v) {
  const Vector2 offset = v - offsetMin();
  // Moves only the lower-left corner: the size loses the offset and the position gains its (1 -
  // pivot) share, which cancel out in offsetMax.
  sizeDelta_ -= offset;
  anchoredPosition_ += offset * (Vector2(1, 1) - pivot_);
  NoteChanged(TransformChange::Geometry);
}

void RectTransform::set_offsetMax(Vector2 v) {
  const Vector2 offset = v - offsetMax();
  sizeDelta_ += offset;
  anchoredPosition_ += offset * pivot_;
  NoteChanged(TransformChange::Geometry);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  if (axis != 0 && axis != 1) return;
  const float span = ParentRect().Size()[axis] * (anchorMax_[axis] - anchorMin_[axis]);
  // With a span of 200, a size of 150 stores -50.
  sizeDelta_[axis] = size - span;
  NoteChanged(TransformChange::Geometry);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  const Rect r = rect();
  return {Vector3(r.x, r.y, 0), Vector3(r.x, r.y + r.height, 0), Vector3(r.x + r.width, r.y + r.height, 0),
          Vector3(r.x + r.width, r.y, 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  std::array<Vector3, 4> corners = GetLocalCorners();
  const Matrix4x4 toWorld = localToWorldMatrix();
  // w = 1 makes the matrix's translation apply.
  for (Vector3& c : corners) c = Vector3(toWorld * Vector4(c, 1));
  return corners;
}

Vector3 RectTransform::localPosition() const {
  const Vector2 p = AnchorReferencePoint() + anchoredPosition_;
  return {p.x, p.y, localZ_};
}

void RectTransform::set_localPosition(Vector3 position) {
  anchoredPosition_ = Vector2(position) - AnchorReferencePoint();
  localZ_ = position.z;
  NoteChanged(TransformChange::Geometry);
}

Component* RectTransform::CopyTo(GameObject& target, TreeCopy& copy) const {
  auto* rect = dynamic_cast<RectTransform*>(Transform::CopyTo(target, copy));
  if (rect == nullptr) return nullptr;
  rect->anchorMin_ = anchorMin_;
  rect->anchorMax_ = anchorMax_;
  rect->pivot_ = pivot_;
  rect->anchoredPosition_ = anchoredPosition_;
  rect->sizeDelta_ = sizeDelta_;
  rect->localZ_ = localZ_;
  rect->NoteChanged(TransformChange::Geometry);
  return rect;
}

}  // namespace kingdoms
