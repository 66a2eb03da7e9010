// Selectable: the base of the interactive widgets (button, toggle, slider).
//
// It tracks the pointer (over it, pressed on it) and its interactability and shows the state on
// its target graphic by a colour-tint transition: the target's colour is multiplied by the tint
// of the current state (normal, highlighted, pressed, disabled) times the colour multiplier; the
// transition None leaves the target as it is. The tint applies at once (no fade). A selectable
// is non-interactable when its own flag is off or a canvas group above it says so.
// A selectable added without a target graphic uses the graphic on its own object.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/color.h"
#include "platform/core/component.h"
#include "platform/ui/pointer_event.h"

namespace kingdoms {

class Graphic;

enum class SelectionTransition { None = 0, ColorTint = 1 };
enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
};

class Selectable : public Component,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public SelectHandler,
                   public DeselectHandler {
 public:
  bool interactable() const { return interactable_; }
  void set_interactable(bool value);
  // Own flag and every canvas group above.
  bool IsInteractable() const;

  SelectionTransition transition() const { return transition_; }
  void set_transition(SelectionTransition transition);
  const ColorBlock& colors() const { return colors_; }
  void set_colors(const ColorBlock& colors);

  Graphic* targetGraphic() const;
  void set_targetGraphic(Graphic* graphic);

  SelectionState currentState() const;
  // The tint the target shows now (white under transition None).
  Color CurrentTint() const;

  void OnPointerEnter(PointerEventData&) override;
  void OnPointerExit(PointerEventData&) override;
  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override;
  void OnSelect(BaseEventData&) override {}
  void OnDeselect(BaseEventData&) override {}

 protected:
  void OnEnable() override { ApplyTransition(); }
  void OnDisable() override;
  bool TakesFrameSteps() const override { return false; }
  void ApplyTransition();
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;
  // The selectable's own settings, for the copies of derived types. A target graphic that the
  // original tints gets its untinted colour in the copy, so the copy's tint is not applied twice.
  void CopySelectableTo(Selectable& copy, TreeCopy& tree) const;

 private:
  bool interactable_ = true;
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  SelectionTransition transition_ = SelectionTransition::ColorTint;
  ColorBlock colors_;
  Handle<Graphic> target_;
  bool targetSet_ = false;
  // The colour the target had before the first tint; the tint multiplies it.
  Color baseColor_ = Color::White();
  Handle<Graphic> tinted_;
};

}  // namespace kingdoms
