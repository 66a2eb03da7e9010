/*
 * Folds the pointer flags and interactability into one state and multiplies that state's tint into
 * the target graphic. Setters and pointer handlers change their field first and then call
 * ApplyTransition, which works out target and tint afresh. tinted_ and baseColor_ form a pair:
 * while a graphic is tinted, baseColor_ holds the colour to give back to it.
 */
#include "platform/ui/selectable.h"

#include "platform/core/game_object.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"

namespace kingdoms {

void Selectable::set_interactable(bool value) {
  if (interactable_ == value) return;
  interactable_ = value;
  ApplyTransition();
}

bool Selectable::IsInteractable() const {
  return interactable_ && gameObject() != nullptr && CanvasGroup::InteractableFor(*gameObject());
}

void Selectable::set_transition(SelectionTransition transition) {
  transition_ = transition;
  ApplyTransition();
}

void Selectable::set_colors(const ColorBlock& colors) {
  colors_ = colors;
  ApplyTransition();
}

// Once a target has been set, even to null, the fallback to the object's own graphic is off, so
// setting null means that nothing is tinted.
Graphic* Selectable::targetGraphic() const {
  if (targetSet_) return target_.Get();
  return gameObject() ? GetComponent<Graphic>() : nullptr;
}

void Selectable::set_targetGraphic(Graphic* graphic) {
  target_ = graphic;
  targetSet_ = true;
  ApplyTransition();
}

// The order of the tests is the priority: Disabled hides a press, and a press dragged off the
// widget stays Pressed, since leaving clears only pointerInside_.
SelectionState Selectable::currentState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::CurrentTint() const {
  if (transition_ == SelectionTransition::None) return Color::White();
  Color tint = colors_.normalColor;
  switch (currentState()) {
    case SelectionState::Normal: tint = colors_.normalColor; break;
    case SelectionState::Highlighted: tint = colors_.highlightedColor; break;
    case SelectionState::Pressed: tint = colors_.pressedColor; break;
    case SelectionState::Disabled: tint = colors_.disabledColor; break;
  }
  const float m = colors_.colorMultiplier;
  return {tint.r * m, tint.g * m, tint.b * m, tint.a * m};
}

void Selectable::ApplyTransition() {
  if (gameObject() == nullptr) return;
  Graphic* target = targetGraphic();
  if (tinted_.Get() != target) {
    // A new target: give the old one its own colour back and remember the new one's.
    if (Graphic* old = tinted_.Get()) old->set_color(baseColor_);
    tinted_ = target;
    if (target != nullptr) baseColor_ = target->color();
  }
  if (target == nullptr) return;
  // Starts from the saved colour, not the shown one; otherwise two passes at 0.78 would darken the
  // graphic to about 0.61.
  target->set_color(baseColor_ * CurrentTint());
}

void Selectable::OnDisable() {
  pointerInside_ = false;
  pointerDown_ = false;
  // The colour goes back before tinted_ is cleared, so the next ApplyTransition saves an untinted
  // base.
  if (Graphic* target = tinted_.Get()) target->set_color(baseColor_);
  tinted_ = nullptr;
}

void Selectable::OnPointerEnter(PointerEventData&) {
  pointerInside_ = true;
  ApplyTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
  pointerInside_ = false;
  ApplyTransition();
}

void Selectable::OnPointerDown(PointerEventData& data) {
  if (data.button != PointerButton::Left) return;
  pointerDown_ = true;
  ApplyTransition();
}

void Selectable::OnPointerUp(PointerEventData& data) {
  if (data.button != PointerButton::Left) return;
  pointerDown_ = false;
  ApplyTransition();
}

}  // namespace kingdoms
