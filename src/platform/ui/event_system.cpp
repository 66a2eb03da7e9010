/*
 * Turns a frame's queued pointer events into calls on handler components. Process takes the events
 * in order; HandleOne updates the pointer's record, raycasts, and passes the hit on according to
 * the phase. A gesture lives in that record: Press stores the pressed object and the drag target,
 * Drag may cancel the press, and Release uses what is left and clears it. Press state is kept per
 * pointer, while the selection is shared by all pointers. Targets are held in handles and read
 * again after handlers run, because a handler may change or destroy them.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/core/player.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/event_delivery.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_system.h"

namespace kingdoms {
namespace {

// Two presses on the same object within this time count as a double click.
constexpr double kMultiClickSeconds = 0.3;

// Unscaled time keeps the double-click window independent of the game's time scale. Without a
// player the time stays 0, so repeated presses on one object fall inside the window.
double Now() {
  Player* player = Player::CurrentOrNull();
  return player ? player->time().unscaledTime : 0;
}

}  // namespace

std::vector<RaycastHit> EventSystem::RaycastAll(Vector2 screenPoint) const {
  std::vector<RaycastHit> hits;
  for (Canvas* canvas : ui_.SortingCanvasesTopFirst()) {
    const std::vector<CanvasRenderer*>& order = canvas->drawOrder();
    Camera* camera = canvas->eventCamera();
    // The draw order runs from back to front, so walking it backwards puts the topmost graphic
    // first. The signed index lets the loop end at -1 and makes an empty order run no pass.
    for (int i = static_cast<int>(order.size()) - 1; i >= 0; --i) {
      CanvasRenderer* renderer = order[static_cast<std::size_t>(i)];
      GameObject* object = renderer->gameObject();
      auto* graphic = object->GetComponent<Graphic>();
      if (graphic == nullptr || !graphic->isActiveAndEnabled() || !graphic->Raycast(screenPoint, camera)) continue;
      Rect clip;
      // ScreenClip answers whether a clip applies and fills in the rectangle; without one, the
      // point is accepted.
      if (renderer->ScreenClip(clip) && !clip.Contains(screenPoint)) continue;
      if (!CanvasGroup::BlocksRaycastsFor(*object)) continue;
      hits.push_back({object, camera, screenPoint, i, canvas->sortingOrder()});
    }
  }
  return hits;
}

void EventSystem::Process(const std::vector<PointerEvent>& events) {
  // The flag lasts from the frame of the lift until the next Process, so questions asked in
  // between still count the finger. Clearing it after the events would lose this frame's lifts.
  for (auto& [id, state] : pointers_) state.liftedThisFrame = false;
  for (const PointerEvent& event : events) HandleOne(event);
  // Read after the events, so an object selected this frame is updated in the same frame and one
  // deselected by them is not.
  if (GameObject* object = selected_.Get()) {
    BaseEventData data;
    Deliver<UpdateSelectedHandler>(object, [&](UpdateSelectedHandler& h) { h.OnUpdateSelected(data); });
  }
}

void EventSystem::HandleOne(const PointerEvent& event) {
  // The first event of a pointer creates its record here. References into a std::map stay valid
  // when other pointers are added.
  PointerState& state = pointers_[event.pointerId];
  PointerEventData& data = *state.data;
  const Vector2 position(event.x, event.y);
  data.pointerId = event.pointerId;
  // Must come before the position is overwritten, or the delta would be zero.
  data.delta = position - data.position;
  data.position = position;
  data.scrollDelta = {0, 0};
  data.used = false;
  const std::vector<RaycastHit> hits = RaycastAll(position);
  data.currentRaycast = hits.empty() ? RaycastHit{} : hits.front();
  data.enterEventCamera = data.currentRaycast.camera;
  GameObject* hit = data.currentRaycast.gameObject.Get();

  switch (event.phase) {
    case PointerPhase::Move:
      EnterExit(data, hit);
      if (state.down) Drag(data);
      break;
    case PointerPhase::Down:
      data.button = static_cast<PointerButton>(std::clamp(event.button, 0, 2));
      // A finger can land far from where it lifted. Lifted at (50, 110) and pressed at (50, 50),
      // it would otherwise report a move of (0, -60).
      data.delta = {0, 0};
      EnterExit(data, hit);
      Press(data, hit);
      state.down = true;
      break;
    case PointerPhase::Up:
      if (state.down) {
        // The release point may differ from the last move. A press at (50, 50) followed directly
        // by a release at (50, 110) still begins a drag here, before Release decides about the
        // click.
        Drag(data);
        Release(data, hit);
      }
      // Cleared after Release, so handlers that ask for the touch count during the release still
      // find this finger counted.
      state.down = false;
      state.liftedThisFrame = true;
      // A lifted finger is over nothing any more; the mouse stays where it is.
      EnterExit(data, event.pointerId == kMousePointer ? hit : nullptr);
      break;
    case PointerPhase::Scroll:
      data.scrollDelta = {event.scrollX, event.scrollY};
      EnterExit(data, hit);
      DeliverUp<ScrollHandler>(hit, [&](ScrollHandler& h) { h.OnScroll(data); });
      break;
  }
}

// Moving from a child to its parent sends exit to the child alone, since the parent is the common
// object; moving back sends enter to the child alone. With no previous object, the whole chain
// above the hit gets enter.
void EventSystem::EnterExit(PointerEventData& data, GameObject* hit) {
  GameObject* previous = data.pointerEnter.Get();
  if (previous == hit) return;
  // The lowest object both chains share keeps the pointer; only the rest change.
  GameObject* common = nullptr;
  for (GameObject* a = previous; a != nullptr && common == nullptr; a = a->parent()) {
    for (GameObject* b = hit; b != nullptr; b = b->parent()) {
      if (a == b) {
        common = a;
        break;
      }
    }
  }
  for (GameObject* o = previous; o != nullptr && o != common; o = o->parent()) {
    Deliver<PointerExitHandler>(o, [&](PointerExitHandler& h) { h.OnPointerExit(data); });
  }
  // Switched between the two loops: exit handlers still find the old object in the record, enter
  // handlers the new one.
  data.pointerEnter = hit;
  for (GameObject* o = hit; o != nullptr && o != common; o = o->parent()) {
    Deliver<PointerEnterHandler>(o, [&](PointerEnterHandler& h) { h.OnPointerEnter(data); });
  }
}

void EventSystem::Press(PointerEventData& data, GameObject* hit) {
  data.eligibleForClick = true;
  data.dragging = false;
  data.pressPosition = data.position;
  data.pressRaycast = data.currentRaycast;
  data.pressEventCamera = data.pressRaycast.camera;

  // Selection comes before the down event, so a down handler already finds the new object
  // selected.
  SetSelected(FindHandlerUp<SelectHandler>(hit));

  GameObject* pressed = DeliverUp<PointerDownHandler>(hit, [&](PointerDownHandler& h) { h.OnPointerDown(data); });
  // An object that handles clicks but not presses still has to become the pressed object, or
  // Release could not match it.
  if (pressed == nullptr) pressed = FindHandlerUp<PointerClickHandler>(hit);
  const double now = Now();
  // `lastPress` outlives the release, unlike `pointerPress`, so the next press can be compared
  // with it. Each press renews the time: presses on one object at 1.0, 1.2 and 1.4 seconds count
  // 1, 2, 3, and one at 1.8 starts again at 1.
  if (pressed != nullptr && pressed == data.lastPress.Get() && now - data.clickTime < kMultiClickSeconds) {
    ++data.clickCount;
  } else {
    data.clickCount = 1;
  }
  data.clickTime = now;
  data.pointerPress = pressed;
  data.lastPress = pressed;
  data.rawPointerPress = hit;

  // The drag target is fixed at the press, so later moves reach it even after the pointer has left
  // it.
  GameObject* drag = FindHandlerUp<DragHandler>(hit);
  data.pointerDrag = drag;
  if (drag != nullptr) {
    Deliver<InitializePotentialDragHandler>(drag, [&](InitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
  }
}

void EventSystem::Drag(PointerEventData& data) {
  GameObject* drag = data.pointerDrag.Get();
  if (drag == nullptr) return;
  if (!data.dragging) {
    const Vector2 moved = data.position - data.pressPosition;
    // Compares squares to avoid a root. With a threshold of 10, a move of (6, 7) gives 85 and
    // waits, while (6, 8) gives 100 and starts the drag. The distance is taken from the press
    // point, so slow movement adds up.
    if (data.useDragThreshold && glm::dot(moved, moved) < dragThreshold_ * dragThreshold_) return;
    Deliver<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.OnBeginDrag(data); });
    data.dragging = true;
    GameObject* pressed = data.pointerPress.Get();
    // When one object is both pressed and dragged, the press stays and a release over it can still
    // click. Otherwise the press ends here, and clearing it keeps Release from sending a second
    // up.
    if (pressed != nullptr && pressed != drag) {
      Deliver<PointerUpHandler>(pressed, [&](PointerUpHandler& h) { h.OnPointerUp(data); });
      data.eligibleForClick = false;
      data.pointerPress = nullptr;
      data.rawPointerPress = nullptr;
    }
  }
  // Read again because a begin-drag or up handler may have destroyed the target. The move that
  // begins the drag also delivers its first drag event.
  if (data.pointerDrag.Get() != nullptr) {
    Deliver<DragHandler>(data.pointerDrag.Get(), [&](DragHandler& h) { h.OnDrag(data); });
  }
}

void EventSystem::Release(PointerEventData& data, GameObject* hit) {
  GameObject* pressed = data.pointerPress.Get();
  Deliver<PointerUpHandler>(pressed, [&](PointerUpHandler& h) { h.OnPointerUp(data); });
  GameObject* clickHandler = FindHandlerUp<PointerClickHandler>(hit);
  // The pressed object must itself be the first click handler up from the release point. A drop is
  // tried only when no click was sent.
  if (pressed != nullptr && pressed == clickHandler && data.eligibleForClick) {
    Deliver<PointerClickHandler>(pressed, [&](PointerClickHandler& h) { h.OnPointerClick(data); });
  } else if (data.dragging) {
    DeliverUp<DropHandler>(hit, [&](DropHandler& h) { h.OnDrop(data); });
  }
  // End-drag follows the drop, so a drop handler still finds the drag target and the dragging flag
  // in the record.
  if (data.dragging) {
    Deliver<EndDragHandler>(data.pointerDrag.Get(), [&](EndDragHandler& h) { h.OnEndDrag(data); });
  }
  data.eligibleForClick = false;
  data.pointerPress = nullptr;
  data.rawPointerPress = nullptr;
  data.pointerDrag = nullptr;
  data.dragging = false;
}

void EventSystem::SetSelected(GameObject* object) {
  GameObject* previous = selected_.Get();
  if (previous == object) return;
  BaseEventData data;
  // Stored before the handlers run, so a deselect handler that asks for the selection gets the new
  // object, and selecting that object again from a handler returns at once.
  selected_ = object;
  Deliver<DeselectHandler>(previous, [&](DeselectHandler& h) { h.OnDeselect(data); });
  Deliver<SelectHandler>(object, [&](SelectHandler& h) { h.OnSelect(data); });
}

bool EventSystem::IsPointerOverUI(int pointerId) const {
  auto it = pointers_.find(pointerId);
  if (it == pointers_.end()) return false;
  const PointerState& state = it->second;
  if (pointerId != kMousePointer && !state.down && !state.liftedThisFrame) return false;
  // Raycasts afresh at the last position, so the answer follows objects that have moved or
  // vanished since the pointer's last event.
  return !RaycastAll(state.data->position).empty();
}

bool EventSystem::IsPointerOverUI() const {
  // The map is sorted by id, so the finger with the lowest id decides alone, even when another
  // finger is down elsewhere.
  for (const auto& [id, state] : pointers_) {
    if (id != kMousePointer && (state.down || state.liftedThisFrame)) return IsPointerOverUI(id);
  }
  return IsPointerOverUI(kMousePointer);
}

int EventSystem::touchCount() const {
  return static_cast<int>(std::count_if(pointers_.begin(), pointers_.end(), [](const auto& entry) {
    return entry.first != kMousePointer && entry.second.down;
  }));
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
  // Uses find rather than the index operator, so asking about an unknown pointer does not create a
  // record.
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.data.get();
}

PointerEventData* EventSystem::PointerData(int pointerId) {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.data.get();
}

}  // namespace kingdoms
