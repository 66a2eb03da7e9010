// The object world of one player: the loaded scenes, the objects in them, the frame list of
// components and the destruction queue.
//
// Objects are owned by the tree (scene -> root -> children); the world keeps the per-frame list
// of components in creation order (entries of destroyed components are cleared and compacted at
// the end of the frame) and runs destruction, now or at the end of the frame.
//
// Thread-safety: main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace kingdoms {

class GameObject;

class World {
 public:
  static constexpr const char* kPersistentSceneName = "KeptAcrossSceneLoads";

  explicit World(std::string firstSceneName);
  ~World();

  Scene& activeScene() { return *active_; }
  Scene& persistentScene() { return *persistent_; }
  std::vector<Scene*> loadedScenes();

  // Scenes.
  void RegisterScene(std::string name, SceneManager::Builder builder);
  bool RequestLoad(std::string_view name, bool inFrame);
  int AddSceneLoadedListener(SceneManager::LoadedListener listener);
  void RemoveSceneLoadedListener(int id);

  // Objects.
  void AddRoot(std::unique_ptr<GameObject> object, Scene& scene);
  void RegisterForFrames(Component& component);
  void Destroy(Object* object, double atGameTime);
  void DestroyNow(Object* object);
  void MakePersistent(GameObject& object);

  // The frame list, in creation order; entries may be nullptr.
  const std::vector<Component*>& frameComponents() const { return frameComponents_; }
  // The list one frame pass walks: the stepping components that take `step`, in creation order.
  // It is rebuilt from the frame list only after something changed (a component started,
  // enabled, disabled, destroyed or dropped a step), so a frame where nothing changed costs
  // nothing per component beyond its calls. Entries of components that stop stepping during the
  // pass (disabled, deactivated, destroyed) become nullptr at once. REQUIRES: EndPass before the
  // next BeginPass.
  const std::vector<Component*>& BeginPass(Component::FrameStep step);
  void EndPass() { walking_ = nullptr; }
  void NotePassesChanged() { passesChanged_ = true; }
  void NoteSteppingChanged(Component& component);

  // Components on the frame list whose Start has not run yet.
  int unstartedCount() const { return unstartedCount_; }
  void NoteStarted() { --unstartedCount_; }

  // End of frame: deferred destruction whose time has come, then a pending scene load.
  void EndOfFrame(double gameTime);
  // Whether `object`, or the scene object it belongs to or one of that object's ancestors, is
  // to be destroyed at the end of the frame of `gameTime` (event delivery skips such objects).
  bool IsDestroyedAtEndOfFrame(const Object& object, double gameTime) const;
  void DestroyEverything();

 private:
  void DestroyGameObjectNow(GameObject& object);
  void DestroyComponentNow(Component& component);
  void ForgetFrameSlot(Component& component);
  void CompactFrameList();
  void LoadNow(const std::string& name);
  std::unique_ptr<GameObject> Detach(GameObject& object);

  std::unique_ptr<Scene> active_;
  std::unique_ptr<Scene> persistent_;
  std::map<std::string, SceneManager::Builder, std::less<>> builders_;
  std::vector<std::pair<int, SceneManager::LoadedListener>> loadedListeners_;
  int nextListenerId_ = 1;
  std::string pendingLoad_;
  bool hasPendingLoad_ = false;

  std::vector<Component*> frameComponents_;
  bool frameListHasHoles_ = false;
  std::array<std::vector<Component*>, 4> passes_;  // fixed, frame, late, GUI
  bool passesChanged_ = true;
  std::vector<Component*>* walking_ = nullptr;
  int unstartedCount_ = 0;
  struct PendingDestroy {
    Handle<Object> object;
    double atGameTime;
  };
  std::vector<PendingDestroy> pendingDestroy_;
};

}  // namespace kingdoms
