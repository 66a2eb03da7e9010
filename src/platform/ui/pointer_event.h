// The pointer event record and the handler interfaces of the pointer event system.
//
// A component receives a kind of event by deriving from its handler interface. Delivery to an
// object calls every enabled handler component of that kind on it, in component order.
//
// PointerEventData is the record of one pointer (the mouse or one finger) while it is handled;
// the same record is handed to every handler and is passed on unchanged by relays. Positions are
// screen pixels, bottom-left origin. Object fields are handles: a destroyed object reads as absent.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/core/game_object.h"
#include "platform/core/math_types.h"
#include "platform/device/input.h"

namespace kingdoms {

class Camera;

// Pointer ids are the input queue's: kMousePointer for the mouse, 0, 1, ... for fingers.

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct RaycastHit {
  Handle<GameObject> gameObject;
  Vector2 screenPosition{0, 0};
  int depth = 0;           // position in the drawing order of its canvas; higher is on top
  int sortingOrder = 0;    // of the canvas it lies on
  bool IsValid() const { return gameObject.Get() != nullptr; }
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
  // Cameras exist with the scene facilities; overlay canvases have none, so both stay absent.
  Camera* pressEventCamera = nullptr;
  Camera* enterEventCamera = nullptr;
  bool used = false;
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
