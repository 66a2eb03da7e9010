/*
 * Copies an object tree in two passes: CopyObject recurses through the original, creating objects
 * and components and recording each pair in copies_, and CopyTree then runs the stored links, when
 * every lookup can succeed. The copied root stays inactive until the end, so no component wakes up
 * with unlinked references. A failure unwinds the recursion through nullptr and the shared error.
 */
#include "platform/core/tree_copy.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/core/rect_transform.h"
#include "platform/core/transform.h"

namespace kingdoms {
namespace {

// Falls back to the raw type name when demangling fails. The demangled buffer is allocated with
// malloc, hence std::free; the 10 erased characters are the length of "kingdoms::".
std::string TypeName(const Component& component) {
  const char* mangled = typeid(component).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && readable ? readable.get() : mangled;
  if (name.rfind("kingdoms::", 0) == 0) name.erase(0, 10);
  return name;
}

}  // namespace

Status TreeCopy::CopyComponent(const Component& original, GameObject& target) {
  Component* copy = original.CopyTo(target, *this);
  // The exact type is compared because an inherited CopyTo would add a base-class component in
  // place of a derived one.
  if (copy == nullptr || copy->gameObject() != &target || typeid(*copy) != typeid(original)) {
    return Status::Error("'" + original.gameObject()->name() + "' holds a " + TypeName(original) +
                         ", which cannot be copied");
  }
  copies_[&original] = copy;
  copy->SetEnabled(original.enabled());
  return Status::Ok();
}

GameObject* TreeCopy::CopyObject(const GameObject& original, Transform* parent, Status& error) {
  const bool isRect = dynamic_cast<const RectTransform*>(original.transform()) != nullptr;
  GameObject* copy = isRect ? GameObject::CreateUI(original.name()) : GameObject::Create(original.name());
  // Recorded before any component is copied, so that CopyTree can find and destroy the root after
  // a failure.
  copies_[&original] = copy;
  if (parent == nullptr) {
    copy->SetActive(false);
  } else {
    // Attached before its components are added, so they arrive under the inactive root and stay
    // asleep.
    copy->transform()->SetParent(parent, false);
    copy->SetActive(original.activeSelf());
  }
  copy->set_layer(original.layer());
  for (const auto& component : original.components()) {
    if (component->destroying_) continue;  // going now, as in a copy made from an OnDestroy
    error = CopyComponent(*component, *copy);
    if (!error.ok()) return nullptr;
  }
  for (const auto& child : original.children()) {
    if (child->IsBeingDestroyed()) continue;
    if (CopyObject(*child, copy->transform(), error) == nullptr) return nullptr;
  }
  return copy;
}

Result<GameObject*> CopyTree(const GameObject& original, Transform* parent,
                             const std::function<void(TreeCopy&)>& beforeWaking) {
  TreeCopy copy;
  Status error;
  // The whole copy is built detached. Were it placed under the parent now, a parent inside the
  // original would make the recursion meet its own output.
  GameObject* root = copy.CopyObject(original, nullptr, error);
  if (root == nullptr) {
    // The partial copy is inactive and unlinked: nothing in it ever woke up.
    if (auto found = copy.copies_.find(&original); found != copy.copies_.end()) {
      DestroyImmediate(found->second);
    }
    return Status::Error("CopyTree: " + error.message());
  }
  for (const auto& link : copy.links_) link();
  if (parent != nullptr) root->transform()->SetParent(parent, false);
  if (beforeWaking) beforeWaking(copy);
  root->SetActive(original.activeSelf());
  return root;
}

}  // namespace kingdoms
