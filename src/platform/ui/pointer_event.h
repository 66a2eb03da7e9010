// The pointer event record and the handler interfaces of the pointer event system.
//
// A component receives a kind of event by deriving from its handler interface. Delivery to an
// object calls every enabled handler component of that kind on it, in component order.
//
// PointerEventData is the record of one pointer (the mouse or one finger) while it is handled;
// the same record is handed to every handler and is passed on unchanged by relays. Positions are
// screen pixels, bottom-left origin. Object fields are handles: a destroyed object reads as absent.
// The cameras are those of the canvases the press and the current hit lie on (absent for overlay
// canvases, whose world units are screen pixels): convert the record's points with them.
//
// The event system leases its records from a process-wide pool (pointer_event_pool.h), so a
// script that keeps a record never reads freed memory: once the record goes back to the pool its
// generation changes and the script's handle is stale. A copy of a record belongs to no pool.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

#include "platform/core/camera.h"
#include "platform/core/game_object.h"
#include "platform/core/math_types.h"
#include "platform/device/input.h"

namespace kingdoms {

// Pointer ids are the input queue's: kMousePointer for the mouse, 0, 1, ... for fingers.

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct RaycastHit {
  Handle<GameObject> gameObject;
  Handle<Camera> camera;   // of the canvas it lies on; absent for overlay canvases
  Vector2 screenPosition{0, 0};
  int depth = 0;           // position in the drawing order of its canvas; higher is on top
  int sortingOrder = 0;    // of the canvas it lies on
  bool IsValid() const { return gameObject.Get() != nullptr; }
};

// The pool's mark on a record; copying a record leaves the copy unmarked and the target's mark as
// it was.
class PoolMark {
 public:
  PoolMark() = default;
  PoolMark(const PoolMark&) {}
  PoolMark& operator=(const PoolMark&) { return *this; }

  std::uint64_t generation = 0;  // changes every time the record goes back to the pool
  bool pooled = false;           // the record lives in the pool
};

struct PointerEventData {
  int pointerId = kMousePointer;
  PointerButton button = PointerButton::Left;
  Vector2 position{0, 0};
  Vector2 delta{0, 0};
  Vector2 pressPosition{0, 0};
  Vector2 scrollDelta{0, 0};
  int clickCount = 0;
  double clickTime = 0;
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  RaycastHit currentRaycast;
  RaycastHit pressRaycast;
  Handle<GameObject> pointerEnter;   // the object the pointer is over (its first enter handler)
  Handle<GameObject> pointerPress;   // the object that took the press
  Handle<GameObject> rawPointerPress;  // the object hit at the press, handler or not
  Handle<GameObject> pointerDrag;    // the object receiving drags
  Handle<GameObject> lastPress;      // the object that took the previous press (click counting)
  Handle<Camera> pressEventCamera;   // of the press hit's canvas
  Handle<Camera> enterEventCamera;   // of the current hit's canvas
  bool used = false;
  PoolMark poolMark;

  std::uint64_t PoolGeneration() const { return poolMark.generation; }
};

// Plain events (select, deselect, update-selected) carry only this.
struct BaseEventData {
  bool used = false;
};

class PointerEnterHandler { public: virtual ~PointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData&) = 0; };
class PointerExitHandler { public: virtual ~PointerExitHandler() = default; virtual void OnPointerExit(PointerEventData&) = 0; };
class PointerDownHandler { public: virtual ~PointerDownHandler() = default; virtual void OnPointerDown(PointerEventData&) = 0; };
class PointerUpHandler { public: virtual ~PointerUpHandler() = default; virtual void OnPointerUp(PointerEventData&) = 0; };
class PointerClickHandler { public: virtual ~PointerClickHandler() = default; virtual void OnPointerClick(PointerEventData&) = 0; };
class InitializePotentialDragHandler { public: virtual ~InitializePotentialDragHandler() = default; virtual void OnInitializePotentialDrag(PointerEventData&) = 0; };
class BeginDragHandler { public: virtual ~BeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData&) = 0; };
class DragHandler { public: virtual ~DragHandler() = default; virtual void OnDrag(PointerEventData&) = 0; };
class EndDragHandler { public: virtual ~EndDragHandler() = default; virtual void OnEndDrag(PointerEventData&) = 0; };
class DropHandler { public: virtual ~DropHandler() = default; virtual void OnDrop(PointerEventData&) = 0; };
class ScrollHandler { public: virtual ~ScrollHandler() = default; virtual void OnScroll(PointerEventData&) = 0; };
class SelectHandler { public: virtual ~SelectHandler() = default; virtual void OnSelect(BaseEventData&) = 0; };
class DeselectHandler { public: virtual ~DeselectHandler() = default; virtual void OnDeselect(BaseEventData&) = 0; };
class UpdateSelectedHandler { public: virtual ~UpdateSelectedHandler() = default; virtual void OnUpdateSelected(BaseEventData&) = 0; };

}  // namespace kingdoms
