// Button: a selectable that raises onClick when clicked with the left button while interactable.
//
// onClick is a native event: listeners run in the order added, on a snapshot of the list taken
// when the click is dispatched (listeners added or removed by a listener take effect from the next
// click), and a failing listener is logged while the others still run. RemoveAllListeners
// empties the list.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/lua/native_event.h"
#include "platform/ui/selectable.h"

namespace kingdoms {

class Button : public Selectable, public PointerClickHandler {
 public:
  NativeEvent<> onClick;

  void RemoveAllListeners() { onClick.RemoveAll(); }
  void OnPointerClick(PointerEventData& data) override;

 protected:
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;
};

}  // namespace kingdoms
