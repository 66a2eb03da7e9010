// CanvasGroup: alpha, interactability and raycast blocking for a whole subtree.
//
// The alpha of the graphics below multiplies with every group above them (up to a group that
// ignores its parents); interactable false makes every selectable below non-interactable;
// blocksRaycasts false makes the graphics below invisible to raycasts. A change marks the
// subtree's renderers for a fresh colour pass (meshes are not rebuilt).
//
// Thread-safety: main thread only (a component).
#pragma once

#include "platform/core/component.h"
#include "platform/core/tween.h"

namespace kingdoms {

class CanvasGroup : public Component, public AlphaTarget {
 public:
  float alpha() const override { return alpha_; }
  void set_alpha(float alpha) override;
  bool interactable() const { return interactable_; }
  void set_interactable(bool value) { interactable_ = value; }
  bool blocksRaycasts() const { return blocksRaycasts_; }
  void set_blocksRaycasts(bool value) { blocksRaycasts_ = value; }
  bool ignoreParentGroups() const { return ignoreParentGroups_; }
  void set_ignoreParentGroups(bool value);

  // The product of the enabled groups' alphas on `object` and above it.
  static float AlphaFor(const GameObject& object);
  // False when an enabled group on `object` or above it blocks raycasts (or, for the second,
  // is not interactable).
  static bool BlocksRaycastsFor(const GameObject& object);
  static bool InteractableFor(const GameObject& object);

 protected:
  void OnEnable() override { MarkSubtree(); }
  void OnDisable() override { MarkSubtree(); }
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  void MarkSubtree();

  float alpha_ = 1;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
  bool ignoreParentGroups_ = false;
};

}  // namespace kingdoms
