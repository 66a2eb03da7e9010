/*
 * Keeps one player's scenes, frame list and destruction queue consistent while component hooks run
 * and change them. Components enter the frame list once, and BeginPass derives the lists for the
 * four kinds of step from it. Destruction goes through a few steps in a fixed order: mark,
 * disable, call OnDestroy, clear frame slots and handles, then free the memory. Slots are cleared
 * in place during a frame and closed up in EndOfFrame, which runs due destructions first and a
 * pending scene load after them.
 */
#include "platform/core/world.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/hook_guard.h"
#include "platform/core/transform.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

void CollectSubtree(GameObject& object, std::vector<GameObject*>& out) {
  out.push_back(&object);
  for (const auto& child : object.children()) CollectSubtree(*child, out);
}

// Game time comparisons forgive the rounding of accumulated frame times.
constexpr double kTimeSlack = 1e-9;

}  // namespace

World::World(std::string firstSceneName)
    : active_(std::make_unique<Scene>(std::move(firstSceneName))),
      persistent_(std::make_unique<Scene>(kPersistentSceneName)) {}

// Runs while the members still exist, so OnDestroy hooks can still reach the scenes and lists.
World::~World() { DestroyEverything(); }

std::vector<Scene*> World::loadedScenes() { return {active_.get(), persistent_.get()}; }

void World::RegisterScene(std::string name, SceneManager::Builder builder) {
  builders_[std::move(name)] = std::move(builder);
}

bool World::RequestLoad(std::string_view name, bool inFrame) {
  if (builders_.find(name) == builders_.end()) {
    PlatformLog::Write(LogType::Error, "Scene '" + std::string(name) + "' is not registered");
    return false;
  }
  // There is a single pending name, so a later request in the same frame replaces an earlier one.
  pendingLoad_ = std::string(name);
  hasPendingLoad_ = true;
  if (!inFrame) {
    hasPendingLoad_ = false;
    LoadNow(pendingLoad_);
  }
  return true;
}

int World::AddSceneLoadedListener(SceneManager::LoadedListener listener) {
  loadedListeners_.emplace_back(nextListenerId_, std::move(listener));
  // Ids count up and are not reused, so a stale id cannot remove a newer listener.
  return nextListenerId_++;
}

void World::RemoveSceneLoadedListener(int id) {
  std::erase_if(loadedListeners_, [id](const auto& entry) { return entry.first == id; });
}

void World::LoadNow(const std::string& name) {
  std::vector<GameObject*> roots = active_->GetRootGameObjects();
  for (GameObject* root : roots) DestroyGameObjectNow(*root);
  active_ = std::make_unique<Scene>(name);
  if (auto it = builders_.find(name); it != builders_.end() && it->second) it->second(*active_);
  // Iterating a copy lets a listener add or remove listeners; such changes take effect from the
  // next load.
  const auto listeners = loadedListeners_;
  for (const auto& [id, listener] : listeners) listener(*active_);
}

void World::AddRoot(std::unique_ptr<GameObject> object, Scene& scene) {
  object->scene_ = &scene;
  scene.roots_.push_back(std::move(object));
}

void World::RegisterForFrames(Component& component) {
  // The component remembers its index so that its slot can be cleared without a search.
  // Registering it twice would leave the first entry behind.
  component.frameSlot_ = static_cast<int>(frameComponents_.size());
  frameComponents_.push_back(&component);
  ++unstartedCount_;
}

void World::Destroy(Object* object, double atGameTime) {
  if (object != nullptr) pendingDestroy_.push_back({Handle<Object>(object), atGameTime});
}

void World::DestroyNow(Object* object) {
  if (object == nullptr) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    DestroyGameObjectNow(*go);
  } else if (auto* component = dynamic_cast<Component*>(object)) {
    // Must come before the general component path, which would otherwise remove the transform from
    // its object.
    if (dynamic_cast<Transform*>(component) != nullptr) {
      PlatformLog::Write(LogType::Error, "A transform cannot be destroyed on its own; destroy its object instead");
      return;
    }
    DestroyComponentNow(*component);
  } else {
    PlatformLog::Write(LogType::Error, "Only scene objects and components can be destroyed");
  }
}

void World::DestroyGameObjectNow(GameObject& object) {
  if (object.destroying_) return;
  std::vector<GameObject*> subtree;
  CollectSubtree(object, subtree);
  // The whole subtree is marked before any hook runs. A hook that destroys a member of it then
  // returns early, which keeps the collected pointers valid through the passes below.
  for (GameObject* o : subtree) o->destroying_ = true;
  // Disable everything first, then destroy: no OnDestroy sees a sibling that is still enabled.
  for (GameObject* o : subtree) {
    // Indexed because a hook may add components and reallocate the vector, which would break
    // iterators.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      c.destroying_ = true;
      c.RefreshActivity();
    }
  }
  for (GameObject* o : subtree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.created_ && c.TakesFrameSteps()) GuardHook(c, "OnDestroy", [&c] { c.OnDestroy(); });
    }
  }
  for (GameObject* o : subtree) {
    for (const auto& c : o->components_) {
      ForgetFrameSlot(*c);
      c->DetachHandles();
    }
    o->DetachHandles();
  }
  // The tree's owning pointer moves here, and the subtree is freed when it goes out of scope,
  // after its handles and frame slots are cleared.
  std::unique_ptr<GameObject> owned = Detach(object);
}

void World::DestroyComponentNow(Component& component) {
  if (component.destroying_) return;
  component.destroying_ = true;
  component.RefreshActivity();
  if (component.created_) GuardHook(component, "OnDestroy", [&component] { component.OnDestroy(); });
  ForgetFrameSlot(component);
  component.DetachHandles();
  auto& list = component.gameObject()->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &component; });
  // Erasing frees the component, so nothing may touch it afterwards.
  if (it != list.end()) list.erase(it);
}

void World::ForgetFrameSlot(Component& component) {
  if (component.frameSlot_ < 0) return;
  // A component destroyed before its Start ran would otherwise stay in the unstarted count.
  if (!component.started_) --unstartedCount_;
  // Cleared rather than erased, so the indices held by other components stay right until
  // CompactFrameList.
  frameComponents_[component.frameSlot_] = nullptr;
  component.frameSlot_ = -1;
  component.RefreshStepping();
  frameListHasHoles_ = true;
  passesChanged_ = true;
}

void World::NoteSteppingChanged(Component& component) {
  passesChanged_ = true;
  if (walking_ != nullptr && !component.stepping_) {
    // Overwritten in place, so the list being walked keeps its size and its iterators. A component
    // that begins stepping during a pass is picked up when the lists are next rebuilt.
    std::replace(walking_->begin(), walking_->end(), &component, static_cast<Component*>(nullptr));
  }
}

const std::vector<Component*>& World::BeginPass(Component::FrameStep step) {
  // Rebuilding happens only here, before a walk begins, so no list is cleared while a caller is
  // iterating over it.
  if (passesChanged_) {
    passesChanged_ = false;
    for (auto& pass : passes_) pass.clear();
    for (Component* c : frameComponents_) {
      if (c == nullptr || !c->stepping_) continue;
      if (c->steps_ & Component::kFixedStep) passes_[0].push_back(c);
      if (c->steps_ & Component::kFrameStep) passes_[1].push_back(c);
      if (c->steps_ & Component::kLateStep) passes_[2].push_back(c);
      if (c->steps_ & Component::kGuiStep) passes_[3].push_back(c);
    }
  }
  const int index = step == Component::kFixedStep ? 0 : step == Component::kFrameStep ? 1 : step == Component::kLateStep ? 2 : 3;
  walking_ = &passes_[static_cast<std::size_t>(index)];
  return *walking_;
}

void World::CompactFrameList() {
  if (!frameListHasHoles_) return;
  std::erase(frameComponents_, nullptr);
  // Closing a gap shifts later entries: in [A, null, C], C moves from slot 2 to slot 1 and must be
  // told. The pass lists hold pointers, not indices, so they need no rebuild.
  for (size_t i = 0; i < frameComponents_.size(); ++i) frameComponents_[i]->frameSlot_ = static_cast<int>(i);
  frameListHasHoles_ = false;
}

std::unique_ptr<GameObject> World::Detach(GameObject& object) {
  auto& list = object.parent_ ? object.parent_->children_ : object.scene_->roots_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<GameObject> owned = std::move(*it);
  list.erase(it);
  return owned;
}

void World::MakePersistent(GameObject& object) {
  if (object.scene_ == persistent_.get()) return;
  std::unique_ptr<GameObject> owned = Detach(object);
  if (owned) AddRoot(std::move(owned), *persistent_);
}

bool World::IsDestroyedAtEndOfFrame(const Object& object, double gameTime) const {
  if (pendingDestroy_.empty()) return false;
  auto due = [&](const Object* o) {
    return std::any_of(pendingDestroy_.begin(), pendingDestroy_.end(), [&](const PendingDestroy& p) {
      // The slack matters because ten frames of 0.1 add up to slightly less than 1.0, and an
      // object due at 1.0 would otherwise survive an extra frame.
      return p.object.Get() == o && p.atGameTime <= gameTime + kTimeSlack;
    });
  };
  if (due(&object)) return true;
  const auto* component = dynamic_cast<const Component*>(&object);
  const GameObject* go = component ? component->gameObject() : dynamic_cast<const GameObject*>(&object);
  // Walks up to the root, since destroying an ancestor takes its whole subtree with it.
  for (; go != nullptr; go = go->parent()) {
    if (due(go)) return true;
  }
  return false;
}

void World::EndOfFrame(double gameTime) {
  std::vector<PendingDestroy> due;
  std::vector<PendingDestroy> later;
  for (auto& entry : pendingDestroy_) {
    // The object is already gone, so its entry is dropped.
    if (!entry.object) continue;
    (entry.atGameTime <= gameTime + kTimeSlack ? due : later).push_back(std::move(entry));
  }
  // Stored before any hook runs, so a Destroy call made from OnDestroy joins the new queue and
  // waits for the next end of frame.
  pendingDestroy_ = std::move(later);
  // An earlier entry may have destroyed this one's object; the handle then gives null and
  // DestroyNow does nothing.
  for (auto& entry : due) DestroyNow(entry.object.Get());
  CompactFrameList();
  if (hasPendingLoad_) {
    hasPendingLoad_ = false;
    LoadNow(pendingLoad_);
    // Unloading the old scene leaves new holes in the list.
    CompactFrameList();
  }
}

void World::DestroyEverything() {
  for (Scene* scene : loadedScenes()) {
    const std::vector<GameObject*> roots = scene->GetRootGameObjects();
    for (GameObject* root : roots) DestroyGameObjectNow(*root);
  }
  // Drops requests that hooks queued during the teardown as well as older ones.
  pendingDestroy_.clear();
  CompactFrameList();
}

}  // namespace kingdoms
