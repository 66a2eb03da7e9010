/*
 * Finds the root object for services, or creates it and keeps it across scene loads.
 */
#include "diagnostics/mono_singleton.h"

namespace kingdoms {

GameObject& BootRoot() {
  if (GameObject* boot = GameObject::Find(std::string("/") + kBootObjectName)) return *boot;
  GameObject* boot = GameObject::Create(kBootObjectName);
  KeepAcrossSceneLoads(boot);
  return *boot;
}

}  // namespace kingdoms
