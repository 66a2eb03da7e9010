// Toggle: a selectable with an on/off value that a click flips.
//
// The checkmark graphic is enabled while the toggle is on. Setting isOn to a new value raises
// onValueChanged once (also from code); SetIsOnWithoutNotify raises nothing.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/lua/native_event.h"
#include "platform/ui/selectable.h"

namespace kingdoms {

class Toggle : public Selectable, public PointerClickHandler {
 public:
  NativeEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void set_isOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  Graphic* checkmark() const { return checkmark_.Get(); }
  void set_checkmark(Graphic* graphic);

  void OnPointerClick(PointerEventData& data) override;

 protected:
  void OnEnable() override;
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void ShowCheckmark() const;

  bool isOn_ = false;
  Handle<Graphic> checkmark_;
};

}  // namespace kingdoms
