// The transform of UI objects: a rectangle placed relative to its parent's rectangle.
//
// anchorMin/anchorMax are fractions of the parent rectangle; where they differ the rectangle
// stretches with the parent. pivot is the fraction of this rectangle that sits at the anchored
// position. sizeDelta is the size beyond the anchors' span. offsetMin/offsetMax are the lower-left
// and upper-right corners relative to the anchors. A rectangle transform whose parent is not a
// rectangle transform (a canvas root) measures itself against an empty parent rectangle at the
// origin, so its size is its sizeDelta.
//
// The local position is derived: x and y come from the anchors, the pivot and the anchored
// position; setting it sets the anchored position.
//
// Every setter reports the change (OnTransformChanged) to the components of this subtree, so
// that what depends on a rectangle (meshes, masks, raycast areas) is rebuilt only when it changes.
#pragma once

#include <array>

#include "platform/core/transform.h"

namespace kingdoms {

class RectTransform : public Transform {
 public:
  Vector2 anchorMin() const { return anchorMin_; }
  void set_anchorMin(Vector2 v) {
    anchorMin_ = v;
    NoteChanged(TransformChange::Geometry);
  }
  Vector2 anchorMax() const { return anchorMax_; }
  void set_anchorMax(Vector2 v) {
    anchorMax_ = v;
    NoteChanged(TransformChange::Geometry);
  }
  Vector2 pivot() const { return pivot_; }
  void set_pivot(Vector2 v) {
    pivot_ = v;
    NoteChanged(TransformChange::Geometry);
  }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  void set_anchoredPosition(Vector2 v) {
    anchoredPosition_ = v;
    NoteChanged(TransformChange::Geometry);
  }
  Vector2 sizeDelta() const { return sizeDelta_; }
  void set_sizeDelta(Vector2 v) {
    sizeDelta_ = v;
    NoteChanged(TransformChange::Geometry);
  }

  Vector2 offsetMin() const { return anchoredPosition_ - sizeDelta_ * pivot_; }
  void set_offsetMin(Vector2 v);
  Vector2 offsetMax() const { return anchoredPosition_ + sizeDelta_ * (Vector2(1, 1) - pivot_); }
  void set_offsetMax(Vector2 v);

  // This rectangle in its own local space (x, y relative to the pivot).
  Rect rect() const;
  // Bottom-left, top-left, top-right, bottom-right in local or world space.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners() const;

  // Sets the size along one axis (0 = horizontal, 1 = vertical) keeping the anchors.
  void SetSizeWithCurrentAnchors(int axis, float size);

  Vector3 localPosition() const override;
  void set_localPosition(Vector3 position) override;

 protected:
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  // The parent's rectangle in the parent's local space.
  Rect ParentRect() const;
  Vector2 AnchorReferencePoint() const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchoredPosition_{0, 0};
  Vector2 sizeDelta_{100, 100};
  float localZ_ = 0;
};

}  // namespace kingdoms
