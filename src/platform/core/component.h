// Components: the behaviour attached to scene objects.
//
// Lifecycle, in order, each called by the engine on the main thread:
//   OnCreated  once, when the component is added to an object that is active in the hierarchy,
//              or else when the object first becomes active;
//   OnEnable   each time the component becomes enabled while its object is active;
//   Start      once, before the component's first fixed or per-frame step;
//   FixedUpdate, Update, LateUpdate, OnGUI   every frame while active and enabled;
//   OnDisable  each time it stops being active and enabled (also before destruction);
//   OnDestroy  once, when it is destroyed (only when OnCreated ran).
// Per-frame steps run in creation order. Routines started by a component belong to it: they
// stop when it is destroyed or its object is deactivated.
#pragma once

#include <functional>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace kingdoms {

class GameObject;
class Transform;
class Gui;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Starts `routine` on this component and runs it to its first suspension right away.
  // Returns an empty handle (and logs) when the object is inactive.
  template <class T>
  RoutineHandle StartRoutine(BasicRoutine<T> routine) {
    return StartRoutineInternal(routine.Release());
  }
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Calls `action` after `seconds` of game time (a timed call); stop it like a routine.
  RoutineHandle Invoke(std::function<void()> action, double seconds);

 protected:
  virtual void OnCreated() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI(Gui&) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // False for components with no per-frame work of their own (transforms), which keeps them off
  // the frame lists.
  virtual bool TakesFrameSteps() const { return true; }

 private:
  friend class GameObject;
  friend class World;
  friend class Player;

  RoutineHandle StartRoutineInternal(RoutinePromiseBase* routine);
  // Enables or disables as the object's activity and the enabled flag now say.
  void RefreshActivity();

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool enabledNotified_ = false;
  bool destroying_ = false;
  int frameSlot_ = -1;
};

}  // namespace kingdoms
