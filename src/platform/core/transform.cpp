/*
 * Keeps the object tree and derives world values from local ones. World position, rotation, scale
 * and matrices are computed on each call by recursing through the parents, so there is no cached
 * world state to invalidate. The tree itself is ownership: an object's unique_ptr lives either in
 * its parent's children_ or in its scene's roots_, and SetParent and SetSiblingIndex move that
 * pointer. Changes then spread down the subtree through NoteChanged.
 */
#include "platform/core/transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/world.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
// The parent is checked first because only roots carry a scene_ of their own; SetParent clears it
// for nested objects. The result is nullptr for an object with neither, and callers must handle
// that.
std::vector<std::unique_ptr<GameObject>>* Transform::SiblingList() const {
  GameObject& self = *gameObject();
  if (self.parent_ != nullptr) return &self.parent_->children_;
  return self.scene_ != nullptr ? &self.scene_->roots_ : nullptr;
}

Transform* Transform::parent() const {
  GameObject* p = gameObject()->parent();
  return p ? p->transform() : nullptr;
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent() != nullptr) t = t->parent();
  return const_cast<Transform*>(t);
}

int Transform::childCount() const { return static_cast<int>(gameObject()->children().size()); }

Transform* Transform::GetChild(int index) const {
  const auto& children = gameObject()->children();
  if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
  return children[index]->transform();
}

// An empty path returns this transform. The first child with a matching name is taken at each
// level without backtracking: if two children are called Panel and only the second holds Title,
// "Panel/Title" gives nullptr.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty() && current != nullptr) {
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    // The path must advance before the empty-segment check, or a leading or doubled slash would
    // loop forever.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty()) continue;
    const Transform* next = nullptr;
    for (const auto& child : current->gameObject()->children()) {
      if (child->name() == segment) {
        next = child->transform();
        break;
      }
    }
    current = next;
  }
  return const_cast<Transform*>(current);
}

// The walk starts at this transform, so an object counts as its own child here. SetParent relies
// on that to refuse an object as its own parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t != nullptr; t = t->parent()) {
    if (t == ancestor) return true;
  }
  return false;
}

int Transform::GetSiblingIndex() const {
  const auto* list = SiblingList();
  if (list == nullptr) return 0;
  for (size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].get() == gameObject()) return static_cast<int>(i);
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto* siblings = SiblingList();
  if (siblings == nullptr) return;
  auto& list = *siblings;
  const int from = GetSiblingIndex();
  // The target is the index after removal. Moving A to 2 in A, B, C leaves B, C, and inserting at
  // 2 gives B, C, A; the clamp to size - 1 keeps the insertion point within the shortened list.
  const int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == to) return;
  auto moved = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
  NoteChanged(TransformChange::Hierarchy);
}

// Parents are told before their children, and components already being destroyed are skipped. The
// flag is set even when no object is attached yet.
void Transform::NoteChanged(TransformChange change) {
  hasChanged_ = true;
  if (gameObject() == nullptr) return;
  GameObject& self = *gameObject();
  for (const auto& c : self.components()) {
    if (!c->destroying_) c->OnTransformChanged(change);
  }
  for (const auto& child : self.children()) child->transform()->NoteChanged(change);
}

void Transform::SetAsLastSibling() {
  if (const auto* list = SiblingList()) SetSiblingIndex(static_cast<int>(list->size()) - 1);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject& self = *gameObject();
  if (newParent == parent()) return;
  if (newParent != nullptr && newParent->IsChildOf(this)) {
    PlatformLog::Write(LogType::Error, "Cannot make '" + self.name() + "' a child of its own descendant");
    return;
  }
  // These are computed through the current parent, so they must be read before the object is
  // unlinked.
  const Vector3 worldPosition = position();
  const Quaternion worldRotation = rotation();
  const Vector3 worldScale = lossyScale();

  // Also read while still linked: a nested object has no scene_ of its own, and this is the scene
  // whose roots receive it when newParent is nullptr.
  Scene* scene = self.scene();
  auto* from = SiblingList();
  if (from == nullptr || scene == nullptr) return;
  auto it = std::find_if(from->begin(), from->end(), [&](const auto& p) { return p.get() == &self; });
  if (it == from->end()) return;
  // Holding the pointer here keeps the object alive between the two lists; erasing the entry
  // without this move would destroy it.
  std::unique_ptr<GameObject> owned = std::move(*it);
  from->erase(it);

  if (newParent != nullptr) {
    self.scene_ = nullptr;
    self.parent_ = newParent->gameObject();
    self.parent_->children_.push_back(std::move(owned));
  } else {
    self.parent_ = nullptr;
    self.scene_ = scene;
    scene->roots_.push_back(std::move(owned));
  }

  // The object is already under its new parent, so the setters convert the saved world values
  // against that parent. A world scale of 1 under a parent scale of 2 becomes a local scale of
  // 0.5.
  if (worldPositionStays) {
    set_position(worldPosition);
    set_rotation(worldRotation);
    const Vector3 parentScale = newParent ? newParent->lossyScale() : Vector3(1, 1, 1);
    // A parent flattened to zero on an axis gives a local scale of 0 there instead of infinity or
    // NaN.
    auto safeDivide = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    localScale_ = {safeDivide(worldScale.x, parentScale.x), safeDivide(worldScale.y, parentScale.y),
                   safeDivide(worldScale.z, parentScale.z)};
  }
  // Derived transforms refresh first, then components hear of the move, and activity is refreshed
  // last, when parent and local values are final.
  OnParentChanged();
  NoteChanged(TransformChange::Hierarchy);
  self.RefreshActivityInSubtree();
}

// Applied to a point, the product scales first, then rotates, then translates. The position comes
// from the virtual getter, so a derived transform's own position counts.
Matrix4x4 Transform::LocalMatrix() const {
  Matrix4x4 m = glm::translate(Matrix4x4(1.0f), localPosition());
  m *= glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  const Transform* p = parent();
  return p ? p->localToWorldMatrix() * LocalMatrix() : LocalMatrix();
}

// Requires a non-zero scale on every axis up the chain, since a flattened matrix has no inverse.
// set_position under a parent depends on this too.
Matrix4x4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::TransformPoint(Vector3 point) const { return Vector3(localToWorldMatrix() * Vector4(point, 1)); }

Vector3 Transform::InverseTransformPoint(Vector3 point) const {
  return Vector3(worldToLocalMatrix() * Vector4(point, 1));
}

// Only rotation applies, so the vector keeps its length whatever the scale.
Vector3 Transform::TransformDirection(Vector3 direction) const { return rotation() * direction; }

Vector3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->TransformPoint(localPosition()) : localPosition();
}

void Transform::set_position(Vector3 position) {
  const Transform* p = parent();
  set_localPosition(p ? p->InverseTransformPoint(position) : position);
}

Quaternion Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation_ : localRotation_;
}

void Transform::set_rotation(Quaternion rotation) {
  const Transform* p = parent();
  set_localRotation(p ? glm::inverse(p->rotation()) * rotation : rotation);
}

Vector3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? p->lossyScale() * localScale_ : localScale_;
}

// The target's existing transform is filled in and returned. Writing the fields directly lets one
// notification cover all three values.
Component* Transform::CopyTo(GameObject& target, TreeCopy&) const {
  Transform& copy = *target.transform();
  copy.localPosition_ = localPosition_;
  copy.localRotation_ = localRotation_;
  copy.localScale_ = localScale_;
  copy.NoteChanged(TransformChange::Geometry);
  return &copy;
}

}  // namespace kingdoms
