// EventSystem: turns the frame's pointer input into UI events.
//
// Each pointer event of the input queue is handled in order (a down and an up in one frame make
// a click). For each:
//   - raycasts through every canvas, topmost first (RaycastAll); the first hit is the current
//     raycast; the pointer's enter and exit events go to the objects it left and entered, up to
//     their common ancestor;
//   - a press selects the first select handler up the hierarchy (a press on nothing deselects),
//     goes to the first down handler up the hierarchy or else the first click handler (the
//     pressed object), and finds the first drag handler up the hierarchy, which gets
//     initialise-potential-drag;
//   - a move while pressed begins a drag once the pointer has moved dragThreshold pixels from
//     the press position, then drags; a drag handler other than the pressed object cancels the
//     click (the pressed object gets its up event at once);
//   - a release sends up to the pressed object, a click when the release is over that same
//     click handler and the click was not cancelled, a drop to the first drop handler up from
//     what lies under the pointer, and end-drag to the drag handler;
//   - a wheel event goes to the first scroll handler up the hierarchy.
// After the input, the selected object gets update-selected once per frame.
// Each pointer's record lives as long as the event system (pointer_event_pool.h): scripts that
// keep one see it stale once the event system is gone.
// Raycasts convert the point through the camera of each canvas (its root's camera when that is a
// camera canvas); each hit carries that camera, and the record's press and enter cameras are
// those of its press hit and its current hit.
// An error in a handler is logged and delivery goes on (event_delivery.h).
//
// Thread-safety: main thread only.
#pragma once

#include <map>
#include <vector>

#include "platform/core/object.h"
#include "platform/device/input.h"
#include "platform/ui/pointer_event.h"
#include "platform/ui/pointer_event_pool.h"

namespace kingdoms {

class UiSystem;

class EventSystem {
 public:
  explicit EventSystem(UiSystem& ui) : ui_(ui) {}

  float dragThreshold() const { return dragThreshold_; }
  void set_dragThreshold(float pixels) { dragThreshold_ = pixels; }

  // Every graphic hit at `screenPoint`, topmost first.
  std::vector<RaycastHit> RaycastAll(Vector2 screenPoint) const;

  // Handles the events in order, then sends update-selected.
  void Process(const std::vector<PointerEvent>& events);

  // Whether pointer `pointerId` is over a raycast target now (at its last known position; a
  // finger only while it is down or in the frame it lifted).
  bool IsPointerOverUI(int pointerId) const;
  // The first finger that is down when there is one, else the mouse.
  bool IsPointerOverUI() const;
  int touchCount() const;

  GameObject* selected() const { return selected_.Get(); }
  // Deselects the current object (it gets deselect) and selects `object` (it gets select).
  void SetSelected(GameObject* object);

  // The record of a pointer, or nullptr when it has not been seen.
  const PointerEventData* PointerData(int pointerId) const;
  PointerEventData* PointerData(int pointerId);

 private:
  struct PointerState {
    PointerEventLease data;
    bool down = false;
    bool liftedThisFrame = false;
  };

  void HandleOne(const PointerEvent& event);
  void Press(PointerEventData& data, GameObject* hit);
  void Release(PointerEventData& data, GameObject* hit);
  void Drag(PointerEventData& data);
  void EnterExit(PointerEventData& data, GameObject* hit);

  UiSystem& ui_;
  float dragThreshold_ = 10;
  std::map<int, PointerState> pointers_;
  Handle<GameObject> selected_;
};

}  // namespace kingdoms
