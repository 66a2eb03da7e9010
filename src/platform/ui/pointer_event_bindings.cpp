/*
 * Registers the Lua view of pointer events: record and hit fields as properties over small free
 * functions, the event kinds as numbers, and the event trigger as a component. Object and camera
 * fields are resolved from their handles at the moment a script reads them. A script function
 * given to AddEntry is checked, then wrapped in a closure stored in the trigger. When the event
 * fires, that closure decides whether the script receives the caller's record itself or a copy
 * that Lua owns.
 */
#include "platform/ui/pointer_event_bindings.h"

#include <string>

#include "platform/device/platform_log.h"
#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_glue.h"
#include "platform/ui/event_trigger.h"
#include "platform/ui/pointer_event.h"

namespace kingdoms {
namespace {

Vector2 Position(const PointerEventData& d) { return d.position; }
Vector2 Delta(const PointerEventData& d) { return d.delta; }
Vector2 PressPosition(const PointerEventData& d) { return d.pressPosition; }
Vector2 ScrollDelta(const PointerEventData& d) { return d.scrollDelta; }
int64_t PointerId(const PointerEventData& d) { return d.pointerId; }
// Lua sees the enumerator's number, so the values of PointerButton are part of the script
// interface.
int64_t Button(const PointerEventData& d) { return static_cast<int64_t>(d.button); }
int64_t ClickCount(const PointerEventData& d) { return d.clickCount; }
bool Dragging(const PointerEventData& d) { return d.dragging; }
// The hit is returned by value, so one that a script keeps does not change when the record later
// does.
RaycastHit CurrentRaycast(const PointerEventData& d) { return d.currentRaycast; }
RaycastHit PressRaycast(const PointerEventData& d) { return d.pressRaycast; }
GameObject* PointerEnter(const PointerEventData& d) { return d.pointerEnter.Get(); }
GameObject* PointerPress(const PointerEventData& d) { return d.pointerPress.Get(); }
GameObject* RawPointerPress(const PointerEventData& d) { return d.rawPointerPress.Get(); }
GameObject* PointerDrag(const PointerEventData& d) { return d.pointerDrag.Get(); }
Camera* PressEventCamera(const PointerEventData& d) { return d.pressEventCamera.Get(); }
Camera* EnterEventCamera(const PointerEventData& d) { return d.enterEventCamera.Get(); }
bool Used(const PointerEventData& d) { return d.used; }
void SetUsed(PointerEventData& d, bool used) { d.used = used; }

GameObject* HitObject(const RaycastHit& h) { return h.gameObject.Get(); }
Camera* HitCamera(const RaycastHit& h) { return h.camera.Get(); }
Vector2 HitScreenPosition(const RaycastHit& h) { return h.screenPosition; }
int64_t HitDepth(const RaycastHit& h) { return h.depth; }
int64_t HitSortingOrder(const RaycastHit& h) { return h.sortingOrder; }

// Upper bound for the kinds that scripts may pass. It relies on UpdateSelected having the highest
// number: a kind numbered above it would be refused by AddEntry.
constexpr int64_t kLastKind = static_cast<int64_t>(UiEventKind::UpdateSelected);

void AddEntry(EventTrigger& trigger, int64_t kind, const LuaRef& function) {
  // The range is tested on the integer, before the cast, so no invalid enumerator reaches the
  // trigger. A refused call logs an error and adds nothing.
  if (kind < 0 || kind > kLastKind || !function.IsFunction()) {
    PlatformLog::Write(LogType::Error, "EventTrigger.AddEntry needs a kind of Native.UiEventKind and a function, got kind " +
                                           std::to_string(kind));
    return;
  }
  // The closure captures the function reference by value, because the caller's reference need not
  // outlive this call while the entry does.
  trigger.AddEntry(static_cast<UiEventKind>(kind), [function](PointerEventData* data) {
    // Only pooled records may be kept by scripts; any other one may be gone after this call.
    if (data == nullptr || data->poolMark.pooled) {
      // A pooled record goes to the script by pointer, so writing used there changes the event
      // system's own record.
      function.Call(data);
    } else {
      // Here a write to used lands on the copy, and the caller's record stays as it was.
      function.Call(LuaOwned<PointerEventData>{new PointerEventData(*data)});
    }
  });
}

}  // namespace

void RegisterPointerEventBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  LuaClass<RaycastHit>(env, "RaycastHit")
      .Property<&HitObject>("gameObject")
      .Property<&HitCamera>("camera")
      .Property<&HitScreenPosition>("screenPosition")
      .Property<&HitDepth>("depth")
      .Property<&HitSortingOrder>("sortingOrder");
  LuaClass<PointerEventData>(env, "PointerEventData")
      .Property<&Position>("position")
      .Property<&Delta>("delta")
      .Property<&PressPosition>("pressPosition")
      .Property<&ScrollDelta>("scrollDelta")
      .Property<&PointerId>("pointerId")
      .Property<&Button>("button")
      .Property<&ClickCount>("clickCount")
      .Property<&Dragging>("dragging")
      .Property<&CurrentRaycast>("currentRaycast")
      .Property<&PressRaycast>("pressRaycast")
      .Property<&PointerEnter>("pointerEnter")
      .Property<&PointerPress>("pointerPress")
      .Property<&RawPointerPress>("rawPointerPress")
      .Property<&PointerDrag>("pointerDrag")
      .Property<&PressEventCamera>("pressEventCamera")
      .Property<&EnterEventCamera>("enterEventCamera")
      .Property<&Used, &SetUsed>("used");

  // The numbers come from the C++ enumerators, but the names are listed by hand, so a new kind
  // needs its own line here.
  LuaEnum(env, "UiEventKind")
      .Value("PointerEnter", static_cast<int64_t>(UiEventKind::PointerEnter))
      .Value("PointerExit", static_cast<int64_t>(UiEventKind::PointerExit))
      .Value("PointerDown", static_cast<int64_t>(UiEventKind::PointerDown))
      .Value("PointerUp", static_cast<int64_t>(UiEventKind::PointerUp))
      .Value("PointerClick", static_cast<int64_t>(UiEventKind::PointerClick))
      .Value("InitializePotentialDrag", static_cast<int64_t>(UiEventKind::InitializePotentialDrag))
      .Value("BeginDrag", static_cast<int64_t>(UiEventKind::BeginDrag))
      .Value("Drag", static_cast<int64_t>(UiEventKind::Drag))
      .Value("EndDrag", static_cast<int64_t>(UiEventKind::EndDrag))
      .Value("Drop", static_cast<int64_t>(UiEventKind::Drop))
      .Value("Scroll", static_cast<int64_t>(UiEventKind::Scroll))
      .Value("Select", static_cast<int64_t>(UiEventKind::Select))
      .Value("Deselect", static_cast<int64_t>(UiEventKind::Deselect))
      .Value("UpdateSelected", static_cast<int64_t>(UiEventKind::UpdateSelected));
  // AddEntry is bound to the checking function above rather than to the trigger's own method, so
  // script entries cannot skip the checks. ClearEntries takes no arguments to check and is bound
  // directly.
  LuaClass<EventTrigger>(env, "EventTrigger")
      .Base<Component>()
      .Method<&AddEntry>("AddEntry")
      .Method<&EventTrigger::ClearEntries>("ClearEntries");
  RegisterComponentType<EventTrigger>("EventTrigger");
}

}  // namespace kingdoms
