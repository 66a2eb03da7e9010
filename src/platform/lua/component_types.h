// The component types scripts name by text (go:GetComponent("Button")), filled by subsystems:
//
//   RegisterComponentType<SoundPlayer>("SoundPlayer");   // in that subsystem's *_bindings.cpp
//
// A registered type can be looked up on an object and, when it is default-constructible and
// `scriptsMayAdd`, added (transforms, which every object has exactly one of, are lookup-only).
// The component reaches Lua as its registered Lua class (LuaClass<T>), or as Component when the
// type has no class of its own.
//
// Thread-safety: main thread only (registration at start-up).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/game_object.h"

namespace kingdoms {

struct ComponentType {
  Component* (*get)(const GameObject&) = nullptr;
  Component* (*add)(GameObject&) = nullptr;  // nullptr: scripts cannot add it
};

// Registers (or replaces) `name`.
void RegisterComponentTypeEntry(std::string name, ComponentType type);
// The type registered as `name`, or nullptr.
const ComponentType* FindComponentType(std::string_view name);

template <class T>
void RegisterComponentType(std::string name, bool scriptsMayAdd = true) {
  static_assert(std::is_base_of_v<Component, T>, "component types derive from Component");
  ComponentType type;
  type.get = [](const GameObject& go) -> Component* { return go.GetComponent<T>(); };
  if constexpr (std::is_default_constructible_v<T>) {
    if (scriptsMayAdd) type.add = [](GameObject& go) -> Component* { return go.AddComponent<T>(); };
  }
  RegisterComponentTypeEntry(std::move(name), type);
}

}  // namespace kingdoms
