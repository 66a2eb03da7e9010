// The template field readers of the UI components, so that object templates (JSON) can hold
// every widget. Field names, all optional:
//
//   Canvas       sortingOrder, overrideSorting, pixelPerfect, renderMode (0 overlay, 1 camera),
//                scaleMode (0 constant pixel size, 1 scale with screen size), scaleFactor,
//                referenceResolution [w, h], screenMatchMode (0 match, 1 expand, 2 shrink),
//                matchWidthOrHeight, planeDistance (its camera is set at run time)
//   Camera       orthographic, orthographicSize, fieldOfView, nearClipPlane, farClipPlane
//   CanvasGroup  alpha, interactable, blocksRaycasts, ignoreParentGroups
//   every graphic  color [r, g, b, a], raycastTarget
//   Image        sprite {"$asset": path} (a Sprite), or atlas (tag) + spriteName for an atlas
//                asked for when the image is enabled; type (0 simple, 1 sliced)
//   RawImage     texture {"$asset": path} (a Texture2D), uvRect [x, y, w, h]
//   Text         text, font {"$asset": path} (a Font), fontSize, fontStyle, lineSpacing,
//                richText, alignment (0..8), horizontalOverflow, verticalOverflow, bestFit
//   Button, Toggle, Slider, InputField (selectables)  interactable, transition (0 none,
//                1 colour tint), normalColor, highlightedColor, pressedColor, disabledColor,
//                targetGraphic (a path)
//   Toggle       isOn, checkmark (a path)
//   Slider       minValue, maxValue, wholeNumbers, value, fillRect, handleRect (paths)
//   ScrollView   content, viewport (paths), horizontal, vertical, movementType (0 unrestricted,
//                1 elastic, 2 clamped), elasticity, inertia, decelerationRate, scrollSensitivity
//   InputField   text, characterLimit, contentType, lineType, textComponent, placeholder (paths)
//   Dropdown     options (a list of texts), value, template (the list object), itemTemplate,
//                captionText, captionImage, itemText, itemImage (paths), and the selectable fields
//   RectMask, EventTrigger  no fields;  LetterSpacing  spacing;  MirrorEffect  axis
// A path names an object of the same template relative to the component's object ("" is the
// object itself, "Viewport/Content" a descendant); it is resolved once the whole tree is built.
// A path that names nothing, or an object without the component needed, is logged and left unset.
//
// Thread-safety: main thread only (registration at start-up).
#pragma once

#include "platform/assets/component_registry.h"

namespace kingdoms {

void RegisterUiTemplateReaders(ComponentRegistry& registry);

}  // namespace kingdoms
