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
// Per-frame steps run in creation order. Each pass visits only the components that take its step:
// the base implementations of FixedUpdate, Update, LateUpdate and OnGUI do nothing and take the
// component off that pass the first time they run, so a component costs a frame nothing for the
// steps it does not override. (An override therefore never calls these base implementations.)
// Routines started by a component belong to it: they stop when it is destroyed or its object is
// deactivated.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace kingdoms {

class GameObject;
class Transform;
class Gui;
class TreeCopy;

// What changed about a transform, as OnTransformChanged tells the components of the subtree.
enum class TransformChange {
  Geometry,   // position, rotation, scale or rectangle of the object or an ancestor
  Hierarchy,  // the object or an ancestor moved in the tree (new parent or sibling index)
};

class Component : public Object {
 public:
  // The frame passes, as bits of the set a component takes part in.
  enum FrameStep : std::uint8_t { kFixedStep = 1, kFrameStep = 2, kLateStep = 4, kGuiStep = 8, kAllSteps = 15 };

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
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnGUI(Gui&);
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Called on every component of an object whose transform, or an ancestor's, changed; active
  // or not. Keep it cheap: a drag calls it for every object under the dragged one.
  virtual void OnTransformChanged(TransformChange) {}

  // False for components with no per-frame work of their own (transforms), which keeps them off
  // the frame lists.
  virtual bool TakesFrameSteps() const { return true; }

  // Copying a live tree (CopyTree, tree_copy.h): adds to `target` a component of this exact type
  // holding this one's settings, with references to objects and components linked through
  // `copy`, and answers it. `target` is inactive, so nothing wakes up here. Every concrete type
  // that may sit in a copied tree overrides it; the base answers nullptr (the type cannot be
  // copied), and CopyTree refuses the whole copy, as it does when the answer is of another type
  // (a derived type that inherited its base's copy).
  virtual Component* CopyTo(GameObject& target, TreeCopy& copy) const;

 private:
  friend class GameObject;
  friend class World;
  friend class Player;
  friend class Transform;
  friend class TreeCopy;

  RoutineHandle StartRoutineInternal(RoutinePromiseBase* routine);
  // Enables or disables as the object's activity and the enabled flag now say.
  void RefreshActivity();
  // Whether the frame passes call it: started, active and enabled, not being destroyed.
  void RefreshStepping();
  void DropStep(FrameStep step);

  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool enabledNotified_ = false;
  bool destroying_ = false;
  bool stepping_ = false;
  std::uint8_t steps_ = kAllSteps;
  int frameSlot_ = -1;
};

}  // namespace kingdoms
