/*
 * Both queries skip disabled components: one combines the sizes of an object's layout elements,
 * the other climbs the parents to a controller.
 */
#include "platform/ui/layout.h"

#include <algorithm>

namespace kingdoms {

Vector2 PreferredSize(const GameObject& object) {
  Vector2 size(0, 0);
  for (const auto& c : object.components()) {
    const auto* element = dynamic_cast<const LayoutElement*>(c.get());
    if (element == nullptr || !c->isActiveAndEnabled()) continue;
    // Width and height are maximised separately: 100×20 and 50×60 give 100×60.
    size.x = std::max(size.x, element->preferredWidth());
    size.y = std::max(size.y, element->preferredHeight());
  }
  return size;
}

LayoutController* FindLayoutController(const GameObject& object) {
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
    for (const auto& c : o->components()) {
      auto* controller = dynamic_cast<LayoutController*>(c.get());
      // On one object the first enabled controller in component order wins.
      if (controller != nullptr && c->isActiveAndEnabled()) return controller;
    }
  }
  return nullptr;
}

}  // namespace kingdoms
