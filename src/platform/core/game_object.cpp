/*
 * Builds object trees, searches them by path and carries activity changes down them. New objects
 * enter the world as roots of the active scene, and components added later join through
 * AttachComponent, which may run their first hooks at once. Each object caches activeInHierarchy_
 * from its own flag and its parent's, so a change must be pushed through the subtree by
 * RefreshActivityInSubtree, parents first. Destruction is handed to the world, timed or immediate.
 */
#include "platform/core/game_object.h"

#include "platform/core/player.h"
#include "platform/core/rect_transform.h"
#include "platform/core/transform.h"
#include "platform/core/world.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

GameObject* CreateRoot(std::unique_ptr<GameObject> object) {
  GameObject* raw = object.get();
  World& world = Player::Current().world();
  world.AddRoot(std::move(object), world.activeScene());
  return raw;
}

// Depth-first search of the active objects named `name` under (and including) `object`.
GameObject* FindActiveByName(GameObject& object, std::string_view name) {
  // An inactive object has no active descendants, so its whole subtree can be skipped.
  if (!object.activeInHierarchy()) return nullptr;
  if (object.name() == name) return &object;
  for (const auto& child : object.children()) {
    if (GameObject* found = FindActiveByName(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

// The transform bypasses AttachComponent: it is not registered for frames here, and created_ set
// by hand keeps OnCreated from being called for it. It is the first entry of components_, which
// the destructor empties from the back.
GameObject::GameObject(std::string name, bool rectTransform) : Object(std::move(name)) {
  std::unique_ptr<Transform> t =
      rectTransform ? std::make_unique<RectTransform>() : std::make_unique<Transform>();
  t->gameObject_ = this;
  t->created_ = true;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Children and components go before this object's memory does.
  children_.clear();
  while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::Create(std::string name) {
  return CreateRoot(std::unique_ptr<GameObject>(new GameObject(std::move(name), false)));
}

GameObject* GameObject::CreateUI(std::string name) {
  return CreateRoot(std::unique_ptr<GameObject>(new GameObject(std::move(name), true)));
}

// Splits at the first slash: "/A/B/C" gives rootOnly, first "A" and rest "B/C"; "A/" leaves rest
// empty and acts like "A". An empty path or a lone "/" answers nullptr.
GameObject* GameObject::Find(std::string_view path) {
  const bool rootOnly = !path.empty() && path.front() == '/';
  if (rootOnly) path.remove_prefix(1);
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  if (first.empty()) return nullptr;

  for (GameObject* root : SceneManager::AllRootObjects()) {
    if (rootOnly) {
      if (root->name() != first || !root->activeInHierarchy()) continue;
      if (rest.empty()) return root;
      Transform* t = root->transform()->Find(rest);
      // An inactive match does not end the search; a later root of the same name may still have an
      // active one.
      if (t != nullptr && t->gameObject()->activeInHierarchy()) return t->gameObject();
      continue;
    }
    if (rest.empty()) {
      if (GameObject* found = FindActiveByName(*root, first)) return found;
      continue;
    }
    // "A/B": try every active A in tree order until one has the rest of the path.
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
      GameObject* candidate = stack.back();
      stack.pop_back();
      if (!candidate->activeInHierarchy()) continue;
      if (candidate->name() == first) {
        Transform* t = candidate->transform()->Find(rest);
        if (t != nullptr && t->gameObject()->activeInHierarchy()) return t->gameObject();
      }
      // Pushed in reverse so that the first child is popped first, which keeps tree order.
      for (auto it = candidate->children_.rbegin(); it != candidate->children_.rend(); ++it) stack.push_back(it->get());
    }
  }
  return nullptr;
}

Scene* GameObject::scene() const {
  const GameObject* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return root->scene_;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActivityInSubtree();
}

// Ownership and gameObject_ are settled before RefreshActivity, which does nothing without an
// object and may run OnCreated and OnEnable, where the component can already be found on its
// object.
void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.gameObject_ = this;
  components_.push_back(std::move(component));
  if (c.TakesFrameSteps()) Player::Current().world().RegisterForFrames(c);
  c.RefreshActivity();
}

void GameObject::VisitSubtree(bool includeInactive, const std::function<void(const GameObject&)>& visit) const {
  if (!includeInactive && !activeInHierarchy()) return;
  visit(*this);
  for (const auto& child : children_) child->VisitSubtree(includeInactive, visit);
}

void GameObject::RefreshActivityInSubtree() {
  activeInHierarchy_ = activeSelf_ && (parent_ == nullptr || parent_->activeInHierarchy_);
  // Hooks may add components or children; indices keep the walk valid.
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->RefreshActivity();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActivityInSubtree();
}

void Destroy(Object* object, double delaySeconds) {
  if (object == nullptr) return;
  Player& player = Player::Current();
  // The delay becomes a point in game time: at 12.0 s a delay of 3 gives 15.0.
  player.world().Destroy(object, player.time().time + delaySeconds);
}

void DestroyImmediate(Object* object) {
  if (object == nullptr) return;
  Player::Current().world().DestroyNow(object);
}

void KeepAcrossSceneLoads(GameObject* object) {
  if (object == nullptr) return;
  if (object->parent() != nullptr) {
    PlatformLog::Write(LogType::Warning, "KeepAcrossSceneLoads only works for root objects: " + object->name());
    return;
  }
  Player::Current().world().MakePersistent(*object);
}

}  // namespace kingdoms
