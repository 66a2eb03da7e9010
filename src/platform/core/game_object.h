// Scene objects: a transform, children, an active flag, a layer and components.
//
// Objects form trees. A root object belongs to a scene, which owns it; a child is owned by its
// parent. Created objects are active roots of the active scene. Destroying an object destroys its
// components and its whole subtree.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"

namespace kingdoms {

class Scene;
class Transform;

class GameObject : public Object {
 public:
  // A new active root object in the active scene, with a plain transform or (CreateUI) a
  // rectangle transform. The scene owns it.
  static GameObject* Create(std::string name);
  static GameObject* CreateUI(std::string name);

  // The first active object that `path` names: a bare name finds any active object of that name;
  // "A/B/C" finds an active object named A and then its descendants by path; a leading "/"
  // requires A to be a root.
  static GameObject* Find(std::string_view path);

  ~GameObject() override;

  Transform* transform() const { return transform_; }
  Scene* scene() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AttachComponent(std::move(component));
    return raw;
  }

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) return t;
    }
    return nullptr;
  }

  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->destroying_) found.push_back(t);
    }
    return found;
  }

  // This object and its descendants, depth first; inactive objects only when asked.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> found;
    VisitSubtree(includeInactive, [&](const GameObject& go) {
      for (T* t : go.GetComponents<T>()) found.push_back(t);
    });
    return found;
  }

  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    auto all = GetComponentsInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Hierarchy (the transform offers the same with world-space rules).
  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

  bool IsBeingDestroyed() const { return destroying_; }

 private:
  friend class World;
  friend class Transform;
  friend class Scene;

  GameObject(std::string name, bool rectTransform);
  void AttachComponent(std::unique_ptr<Component> component);
  void VisitSubtree(bool includeInactive, const std::function<void(const GameObject&)>& visit) const;
  // Runs enable/disable transitions of this subtree after an activity change.
  void RefreshActivityInSubtree();

  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  Scene* scene_ = nullptr;  // set on roots only
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;  // activeSelf_ of this object and every ancestor
  int layer_ = 0;
  bool destroying_ = false;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

// Destroys `object` (a scene object or a component) at the end of the current frame, or after
// `delaySeconds` of game time.
void Destroy(Object* object, double delaySeconds = 0);
// Destroys `object` now. REQUIRES: not called from the object's own lifecycle hooks.
void DestroyImmediate(Object* object);
// Moves a root object into the scene that survives scene loads.
void KeepAcrossSceneLoads(GameObject* object);

}  // namespace kingdoms
