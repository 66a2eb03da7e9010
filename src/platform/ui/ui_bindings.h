// The UI classes that scripts see under Native:
//
//   Canvas        sortingOrder, overrideSorting, pixelPerfect, scaleFactor (read-only), isRootCanvas,
//                 renderMode (0 overlay, 1 camera), camera (Camera or nil), planeDistance,
//                 eventCamera (read-only: the root's camera when it is a camera canvas, else nil)
//   CanvasGroup   alpha, interactable, blocksRaycasts, ignoreParentGroups
//   Graphic       alpha, raycastTarget, SetColor(r, g, b, a), SetAllDirty(); the base of:
//   Image         sprite, type (Native.ImageType.Simple / Sliced)
//   Text          text, fontSize, fontStyle (0 normal, 1 bold, 2 italic, 3 both), lineSpacing,
//                 supportRichText, alignment (0..8, the nine anchors row by row from the top),
//                 horizontalOverflow (0 wrap, 1 overflow), verticalOverflow (0 truncate,
//                 1 overflow), resizeTextForBestFit, preferredWidth, preferredHeight (read-only),
//                 SetFont(font asset)
//   RawImage      texture (a texture set from a script is borrowed, its bundle owns it), uvRect
//                 (SetUvRect(x, y, w, h))
//   Selectable    interactable; the base of Button, Toggle, Slider
//   Button        onClick (a native event: onClick:Add(f), onClick:Remove(f)), RemoveAllListeners()
//   Toggle        isOn, onValueChanged (bool), SetIsOnWithoutNotify(on)
//   Slider        minValue, maxValue, wholeNumbers, value, normalizedValue, onValueChanged (number),
//                 SetValueWithoutNotify(v)
//   ScrollView    horizontal, vertical, inertia, elasticity, decelerationRate, scrollSensitivity,
//                 normalizedPosition ({x=, y=}), horizontalNormalizedPosition,
//                 verticalNormalizedPosition, velocity, StopMovement(), onValueChanged ({x=, y=})
//   InputField    text (set through the field's rules), characterLimit, isFocused, caretPosition,
//                 onValueChanged, onSubmit, onEndEdit (text events)
//   Dropdown      value, AddOptions({"a", "b"}) (appended in order), ClearOptions(), onValueChanged,
//                 template (the list object), itemTemplate, SetCaptionText(text),
//                 SetItemText(text), SetCaptionImage(image), SetItemImage(image), Show(), Hide(),
//                 isExpanded (the open list holds one item object per option)
//   LetterSpacing spacing;  MirrorEffect axis (Native.MirrorAxis)
//   EventSystem   Native.EventSystem.IsPointerOverUI() (the first finger when one is down, else the
//                 mouse), IsPointerOverUI(pointerId), touchCount, PointerData(pointerId) (the
//                 pointer's record, or nil when it has not been seen), mousePointer
//   ScreenPoints  Native.ScreenPoints.ScreenPointToLocalPoint(rect, {x=, y=}) -> ok, {x=, y=}
//                 (straight on, as an overlay); ScreenPointToLocalPointInRectangle(rect,
//                 {x=, y=}, camera) -> ok, {x=, y=} (camera nil: straight on; false when the
//                 point is not on the rectangle's plane); RectangleContainsScreenPoint(rect,
//                 {x=, y=}[, camera]); WorldPointToLocalPoint(worldCamera, uiCamera,
//                 {x=, y=, z=}, rect) -> ok, {x=, y=} (a world point seen by worldCamera in the
//                 space of rect seen through uiCamera, nil for an overlay)
//   PointerEventData, RaycastHit, EventTrigger, UiEventKind: pointer_event_bindings.h
// Each component type can be got and added by name.
//
// Thread-safety: main thread only. REQUIRES: RegisterEngineBindings and
// RegisterAssetTypeBindings ran on `env`.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterUiBindings(LuaEnv& env);

}  // namespace kingdoms
