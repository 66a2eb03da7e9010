/*
 * Draws the controls as plain labels and works out each press anew from the pointer events Input
 * holds, keeping no state between frames.
 */
#include "sdk/sdk_test_display.h"

#include "platform/device/input.h"
#include "platform/device/screen.h"

namespace kingdoms {

bool GuiTestDisplaySurface::Button(Rect position, std::string_view label) {
  gui_.Label(position, std::string(label));
  for (const PointerEvent& event : Input::PointerEvents()) {
    // Pointer positions have their origin at the bottom-left.
    const Vector2 point{event.x, static_cast<float>(Screen::Height()) - event.y};
    // On a 720-high screen a pointer y of 670 becomes 50.
    if (event.phase == PointerPhase::Down && position.Contains(point)) return true;
  }
  return false;
}

void GuiTestDisplaySurface::TextArea(Rect position, const std::string& text) { gui_.Label(position, text); }

}  // namespace kingdoms
