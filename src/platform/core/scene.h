// Scenes: named sets of root objects, and the scene manager that loads them.
//
// A scene is built by the function registered under its name. Loading a scene replaces every
// loaded scene: their objects are destroyed, except the objects that were moved into the
// persistent scene ("KeptAcrossSceneLoads"), which is always loaded. After a load the scene-loaded
// listeners are called with the new scene. A load requested during a frame happens at the end of
// that frame; outside a frame (start-up code, tests) it happens at once.
//
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

class GameObject;

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  std::vector<GameObject*> GetRootGameObjects() const;
  int rootCount() const { return static_cast<int>(roots_.size()); }

 private:
  friend class World;
  friend class GameObject;
  friend class Transform;

  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

class SceneManager {
 public:
  using Builder = std::function<void(Scene&)>;
  using LoadedListener = std::function<void(Scene&)>;

  static void RegisterScene(std::string name, Builder builder);
  // False (and an error line) for an unknown name.
  static bool LoadScene(std::string_view name);
  static Scene& GetActiveScene();
  static int AddSceneLoadedListener(LoadedListener listener);
  static void RemoveSceneLoadedListener(int id);

  // Every component of type T on active, enabled objects of the loaded scenes (the persistent
  // scene included), in tree order.
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false);
  template <class T>
  static T* FindFirstComponent(bool includeInactive = false) {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }

  // The loaded scenes' roots, the active scene first and the persistent scene last.
  static std::vector<GameObject*> AllRootObjects();
};

}  // namespace kingdoms

#include "platform/core/game_object.h"

namespace kingdoms {

template <class T>
std::vector<T*> SceneManager::FindObjectsOfType(bool includeInactive) {
  std::vector<T*> found;
  for (GameObject* root : AllRootObjects()) {
    for (T* t : root->GetComponentsInChildren<T>(includeInactive)) {
      if (includeInactive || t->isActiveAndEnabled()) found.push_back(t);
    }
  }
  return found;
}

}  // namespace kingdoms
