// CopyTree: a copy of a live scene-object tree, placed under a parent.
//
// The copy holds, for the original object and every descendant (inactive ones included): the
// name, the layer, the active flag, the transform's local values (a rectangle transform's
// anchors, pivot, anchored position, size and depth too), the children in the same order, and a
// copy of every component made by its CopyTo (component.h), with the component's enabled flag.
// A reference that a component holds to an object or a component inside the copied tree leads to
// that one's copy; a reference to anything outside the tree is kept as it is. A destruction
// requested for the frame's end does not keep anything out of the copy (it has not happened yet).
//
// Left out as run-time state rather than settings: listeners added to native events (a script
// binds its own to the copy, as list cells do), script tables and callbacks that components hold,
// running routines, gestures under way (press, drag, keyboard focus) and caches (meshes are
// rebuilt when the copy is enabled).
//
// Order: the tree is built with its root inactive, the references are linked, the root moves
// under `parent` keeping its local values, and only then does it take the original's active
// flag. So the copy's components get their creation step and their enabling in tree order (an
// object's components in order, then its children), exactly as when a template is instantiated,
// and only when the new place is active in the hierarchy.
//
// A tree holding a component whose type cannot be copied (the managers and other components of
// which a process has one do not copy) is refused as a whole: nothing of the copy remains, and
// the error names the object and the type.
//
// Thread-safety: main thread only. REQUIRES: a player exists.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/base/status.h"
#include "platform/core/game_object.h"

namespace kingdoms {

// What CopyTo sees while a tree is copied.
class TreeCopy {
 public:
  // The copy of `original` when it belongs to the copied tree (an object, its transform or any
  // other component), else `original` itself; nullptr stays nullptr. Complete only once every
  // component has its copy: CopyTo sets references through Link.
  template <class T>
  T* Map(T* original) const {
    if (original == nullptr) return nullptr;
    auto found = copies_.find(static_cast<const Object*>(original));
    return found == copies_.end() ? original : dynamic_cast<T*>(found->second);
  }

  // Calls `link(Map(original))` once every component of the tree has its copy, before anything
  // wakes up.
  template <class T, class L>
  void Link(T* original, L link) {
    links_.push_back([this, original, link = std::move(link)] { link(Map(original)); });
  }

 private:
  friend Result<GameObject*> CopyTree(const GameObject& original, Transform* parent,
                                      const std::function<void(TreeCopy&)>& beforeWaking);

  // Copies `original` and its subtree under `parent` (nullptr: as an inactive root); nullptr
  // with `error` set when a component cannot be copied.
  GameObject* CopyObject(const GameObject& original, Transform* parent, Status& error);
  Status CopyComponent(const Component& original, GameObject& target);

  std::unordered_map<const Object*, Object*> copies_;
  std::vector<std::function<void()>> links_;
};

// The copy's root, under `parent` (a root of the active scene when absent), or the error that
// names the component that cannot be copied. `beforeWaking`, when given, sees the finished and
// linked copy in its new place just before it takes the original's active flag: the place to fill
// in what differs from the original (Map finds the copy of any part of it).
Result<GameObject*> CopyTree(const GameObject& original, Transform* parent = nullptr,
                             const std::function<void(TreeCopy&)>& beforeWaking = {});

}  // namespace kingdoms
