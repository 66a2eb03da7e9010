// Position, rotation and scale of a scene object, and its place in the object tree.
//
// Local values are relative to the parent; world values compose the parent chain
// (world = parent world * translate * rotate * scale). Rotations are quaternions; Euler angles
// are degrees applied z, then x, then y. Every scene object has exactly one transform, created
// with it and destroyed with it.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"

namespace kingdoms {

class Transform : public Component {
 public:
  Transform() = default;

  // Tree.
  Transform* parent() const;
  // Moves this object under `parent` (nullptr: to the root of its scene). With
  // `worldPositionStays` the world position, rotation and scale are kept (the local values
  // change); otherwise the local values are kept. Refuses (and logs) a cycle.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const;
  Transform* GetChild(int index) const;  // nullptr when out of range
  // A descendant by slash path ("Panel/Title"), inactive objects included; nullptr when none.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* ancestor) const;

  // Local space.
  virtual Vector3 localPosition() const { return localPosition_; }
  virtual void set_localPosition(Vector3 position) {
    localPosition_ = position;
    NoteChanged(TransformChange::Geometry);
  }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(Quaternion rotation) {
    localRotation_ = glm::normalize(rotation);
    NoteChanged(TransformChange::Geometry);
  }
  Vector3 localEulerAngles() const { return QuaternionToEuler(localRotation_); }
  void set_localEulerAngles(Vector3 degrees) { set_localRotation(EulerToQuaternion(degrees)); }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 scale) {
    localScale_ = scale;
    NoteChanged(TransformChange::Geometry);
  }

  // The change flag: set by every change of this object's or an ancestor's position, rotation,
  // scale or rectangle, and by moves in the tree; only its readers clear it.
  bool hasChanged() const { return hasChanged_; }
  void set_hasChanged(bool changed) { hasChanged_ = changed; }

  // World space.
  Vector3 position() const;
  void set_position(Vector3 position);
  Quaternion rotation() const;
  void set_rotation(Quaternion rotation);
  Vector3 eulerAngles() const { return QuaternionToEuler(rotation()); }
  void set_eulerAngles(Vector3 degrees) { set_rotation(EulerToQuaternion(degrees)); }
  // The world scale, exact without skew (rotated, non-uniformly scaled parents make it approximate).
  Vector3 lossyScale() const;

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 point) const;
  Vector3 InverseTransformPoint(Vector3 point) const;
  Vector3 TransformDirection(Vector3 direction) const;

 protected:
  bool TakesFrameSteps() const override { return false; }
  // The copy of an object already has its transform: this copies the local values into it.
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;
  // Called after the parent changed, so that derived transforms can refresh what depends on it.
  virtual void OnParentChanged() {}
  // Sets the change flag of this subtree and tells every component in it (OnTransformChanged).
  void NoteChanged(TransformChange change);

 private:
  Matrix4x4 LocalMatrix() const;
  // The list that owns this object: its parent's children or its scene's roots.
  std::vector<std::unique_ptr<GameObject>>* SiblingList() const;

  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_{1, 0, 0, 0};
  Vector3 localScale_{1, 1, 1};
  bool hasChanged_ = true;
};

}  // namespace kingdoms
