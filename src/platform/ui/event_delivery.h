// Delivery of one event kind to an object or up its hierarchy.
//
// Deliver<H>(object, call) calls `call` on every enabled handler component of kind H on `object`
// (in component order; an object that is inactive, or that is to be destroyed at the end of this
// frame, gets nothing) and answers whether there was one. A handler that throws is logged and the others still run. DeliverUp<H> delivers to the
// first object from `object` up to the root that has a handler of kind H and answers that
// object, or nullptr.
//
// Thread-safety: main thread only.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/hook_guard.h"
#include "platform/core/player.h"

namespace kingdoms {

// Objects destroyed during a dispatch get no further events that frame (they are still drawn).
inline bool DestroyedThisFrame(const Object& object) {
  Player* player = Player::CurrentOrNull();
  return player != nullptr && player->world().IsDestroyedAtEndOfFrame(object, player->time().time);
}

template <class H>
std::vector<H*> HandlersOn(const GameObject& object) {
  std::vector<H*> found;
  if (!object.activeInHierarchy() || object.IsBeingDestroyed() || DestroyedThisFrame(object)) return found;
  for (const auto& c : object.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) found.push_back(h);
  }
  return found;
}

template <class H>
bool HasHandler(const GameObject& object) {
  return !HandlersOn<H>(object).empty();
}

template <class H, class Call>
bool Deliver(GameObject* object, Call&& call) {
  if (object == nullptr) return false;
  const std::vector<H*> handlers = HandlersOn<H>(*object);
  for (H* h : handlers) {
    auto* component = dynamic_cast<Component*>(h);
    // A handler may deactivate or destroy its object; the rest of the list then gets nothing.
    if (component == nullptr || !component->isActiveAndEnabled() || DestroyedThisFrame(*component)) continue;
    GuardHook(*component, "pointer event", [&] { call(*h); });
  }
  return !handlers.empty();
}

template <class H>
GameObject* FindHandlerUp(GameObject* object) {
  for (GameObject* o = object; o != nullptr; o = o->parent()) {
    if (HasHandler<H>(*o)) return o;
  }
  return nullptr;
}

template <class H, class Call>
GameObject* DeliverUp(GameObject* object, Call&& call) {
  GameObject* target = FindHandlerUp<H>(object);
  if (target != nullptr) Deliver<H>(target, call);
  return target;
}

}  // namespace kingdoms
