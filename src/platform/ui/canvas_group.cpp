/*
 * Works out an object's effective alpha, raycast blocking and interactability by walking from it
 * to the root through the active, enabled groups. Nothing is cached here, so each query sees the
 * current flags. Renderers bake alpha into their screen copies, so a change to alpha or to where
 * the walk stops must mark the subtree.
 */
#include "platform/ui/canvas_group.h"

#include "platform/core/game_object.h"
#include "platform/ui/canvas_renderer.h"

namespace kingdoms {
namespace {

template <class F>
void ForEachGroupUp(const GameObject& object, F&& visit) {
  for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
    for (auto* group : o->GetComponents<CanvasGroup>()) {
      if (!group->isActiveAndEnabled()) continue;
      // The visit comes first, so a group that ignores its parents still counts itself.
      if (!visit(*group) || group->ignoreParentGroups()) return;
    }
  }
}

}  // namespace

void CanvasGroup::set_alpha(float alpha) {
  if (alpha_ == alpha) return;
  alpha_ = alpha;
  MarkSubtree();
}

void CanvasGroup::set_ignoreParentGroups(bool value) {
  if (ignoreParentGroups_ == value) return;
  ignoreParentGroups_ = value;
  MarkSubtree();
}

void CanvasGroup::MarkSubtree() {
  if (gameObject() == nullptr) return;
  for (auto* renderer : gameObject()->GetComponentsInChildren<CanvasRenderer>(true)) renderer->MarkScreenDirty();
}

float CanvasGroup::AlphaFor(const GameObject& object) {
  float alpha = 1;
  ForEachGroupUp(object, [&](const CanvasGroup& g) {
    alpha *= g.alpha_;
    return true;
  });
  return alpha;
}

bool CanvasGroup::BlocksRaycastsFor(const GameObject& object) {
  bool blocks = true;
  // The lambda returns the assigned value, so the first false ends the walk.
  ForEachGroupUp(object, [&](const CanvasGroup& g) { return blocks = g.blocksRaycasts_; });
  return blocks;
}

bool CanvasGroup::InteractableFor(const GameObject& object) {
  bool interactable = true;
  ForEachGroupUp(object, [&](const CanvasGroup& g) { return interactable = g.interactable_; });
  return interactable;
}

}  // namespace kingdoms
