// RectMask: clips everything drawn below its object to its rectangle.
//
// The clip is the screen-aligned bounds of the rectangle's corners on the screen (through the
// canvas's event camera when it has one), so it is exact for unrotated masks. Nested masks clip to their intersection. Raycasts outside the
// clip do not hit the clipped graphics. The mask clips meshes set on canvas renderers too.
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math_types.h"

namespace kingdoms {

class RectMask : public Component {
 public:
  // The clip rectangle in screen pixels.
  Rect ScreenRect() const;

 protected:
  void OnEnable() override { MarkSubtree(); }
  void OnDisable() override { MarkSubtree(); }
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void MarkSubtree();
};

}  // namespace kingdoms
