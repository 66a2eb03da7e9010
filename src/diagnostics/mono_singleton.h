// Long-lived services that live on scene objects: created on first use, kept for the process.
//
// MonoSingleton<T>::Instance() returns the registered T, or registers an active T found in the
// loaded scenes, or creates a scene object named after T (for example "AssetBundleManager") with a
// T on it, placed under the persistent root object "Boot". Every T that is created registers
// itself when none is registered yet, is kept across scene loads (with the root object of its
// object, when it sits on a child) and runs Init(); a destroyed T
// counts as absent, so the next Instance() creates a fresh one. Destruction runs OnDispose().
//
// Existing() is the non-creating form: the registered live T, or nullptr, for callers that must not
// bring a service into being (callbacks that do nothing while the service is absent).
//
// Derived classes put their start-up work in Init() and their teardown in OnDispose().
// Thread-safety: main thread only (Instance creates scene objects).
#pragma once

#include "diagnostics/type_name.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"

namespace kingdoms {

inline constexpr const char* kBootObjectName = "Boot";

// The persistent root that created services are placed under.
GameObject& BootRoot();

template <class T>
class MonoSingleton : public Component {
 public:
  static T* Instance() {
    if (T* live = registered_.Get()) return live;
    if (T* found = SceneManager::FindFirstComponent<T>()) {
      registered_ = Handle<T>(found);
      return found;
    }
    GameObject* object = GameObject::Create(std::string(ShortTypeName<T>()));
    object->AddComponent<T>();  // its OnCreated registers it
    object->transform()->SetParent(BootRoot().transform());
    return registered_.Get();
  }

  // The registered T when it is alive; never creates one.
  static T* Existing() { return registered_.Get(); }

  // Does nothing; `Instance()->Startup()` creates the service at a chosen moment.
  void Startup() {}
  void DestroySelf() { OnDispose(); }

 protected:
  virtual void Init() {}
  virtual void OnDispose() {}

  void OnCreated() final {
    if (!registered_) registered_ = Handle<T>(static_cast<T*>(this));
    // Only a root object can be kept, so a service on a child keeps its whole root object.
    KeepAcrossSceneLoads(gameObject()->transform()->root()->gameObject());
    Init();
  }
  void OnDestroy() final { DestroySelf(); }

 private:
  static inline Handle<T> registered_;
};

}  // namespace kingdoms
