/*
 * Raises onClick for a left click on an active, interactable button.
 */
#include "platform/ui/button.h"

namespace kingdoms {

void Button::OnPointerClick(PointerEventData& data) {
  if (data.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

}  // namespace kingdoms
