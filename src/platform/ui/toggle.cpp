/*
 * Keeps the stored value, the checkmark and the change event in step. A click goes through
 * set_isOn, which stores the value and updates the checkmark before listeners run, so they see the
 * new state.
 */
#include "platform/ui/toggle.h"

#include "platform/ui/graphic.h"

namespace kingdoms {

void Toggle::set_isOn(bool on) {
  // Stops here on an unchanged value, so a listener that assigns the same value again cannot loop.
  if (isOn_ == on) return;
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowCheckmark();
}

void Toggle::set_checkmark(Graphic* graphic) {
  checkmark_ = graphic;
  ShowCheckmark();
}

void Toggle::ShowCheckmark() const {
  if (Graphic* mark = checkmark_.Get()) mark->SetEnabled(isOn_);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  ShowCheckmark();
}

void Toggle::OnPointerClick(PointerEventData& data) {
  if (data.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  set_isOn(!isOn_);
}

}  // namespace kingdoms
