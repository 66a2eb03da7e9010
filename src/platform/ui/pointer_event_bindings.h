// The pointer event record and its receivers as scripts see them under Native:
//
//   PointerEventData  position, delta, pressPosition, scrollDelta ({x=, y=}, screen pixels),
//                     pointerId (Native.EventSystem.mousePointer for the mouse, 0, 1, ... for
//                     fingers), button (0 left, 1 right, 2 middle), clickCount, dragging,
//                     currentRaycast, pressRaycast (RaycastHit), pointerEnter, pointerPress,
//                     rawPointerPress, pointerDrag (scene objects or nil), pressEventCamera,
//                     enterEventCamera (Camera, nil for overlay canvases), used (writable).
//                     All read-only but `used`. A record the event system still owns is the
//                     same value every time it reaches a script; once the event system is gone
//                     a kept record raises "PointerEventData used after it was disposed" and
//                     IsNull() is true.
//   RaycastHit        gameObject, camera, screenPosition, depth, sortingOrder: a copy, taken
//                     when read.
//   EventTrigger      AddEntry(kind, function(record)), ClearEntries(); the kinds are
//                     Native.UiEventKind (PointerEnter ... UpdateSelected). Select, deselect and
//                     update-selected entries get nil. A record that no event system owns (C++
//                     code calling an entry with a record of its own) reaches scripts as a copy.
//   EventSystem       PointerData(pointerId): the record of that pointer, or nil when it has not
//                     been seen or no UI system exists.
//
// Thread-safety: main thread only. REQUIRES: the engine bindings are registered.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

// Called by RegisterUiBindings.
void RegisterPointerEventBindings(LuaEnv& env);

}  // namespace kingdoms
