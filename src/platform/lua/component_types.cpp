/*
 * Holds the process-wide table from component type names to their get and add functions; a later
 * entry replaces an earlier one of the same name.
 */
#include "platform/lua/component_types.h"

#include <map>

namespace kingdoms {
namespace {

// std::less<> lets find() take a string_view without building a string.
std::map<std::string, ComponentType, std::less<>>& Types() {
  static std::map<std::string, ComponentType, std::less<>> types;
  return types;
}

}  // namespace

void RegisterComponentTypeEntry(std::string name, ComponentType type) { Types()[std::move(name)] = type; }

const ComponentType* FindComponentType(std::string_view name) {
  auto found = Types().find(name);
  return found == Types().end() ? nullptr : &found->second;
}

}  // namespace kingdoms
