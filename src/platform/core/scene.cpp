/*
 * Lists the root objects of scenes and forwards the static scene manager calls to the world of the
 * current player, so the manager itself holds no state and needs a current player for each call.
 */
#include "platform/core/scene.h"

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/core/world.h"

namespace kingdoms {

// Defined here, where GameObject is a complete type, as destroying the owned roots requires.
Scene::~Scene() = default;

// Returns a snapshot of plain pointers; the scene keeps ownership.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> roots;
  roots.reserve(roots_.size());
  for (const auto& r : roots_) roots.push_back(r.get());
  return roots;
}

void SceneManager::RegisterScene(std::string name, Builder builder) {
  Player::Current().world().RegisterScene(std::move(name), std::move(builder));
}

bool SceneManager::LoadScene(std::string_view name) {
  Player& player = Player::Current();
  // Passes on whether a frame is running, which decides between a deferred and an immediate load.
  return player.world().RequestLoad(name, player.InFrame());
}

Scene& SceneManager::GetActiveScene() { return Player::Current().world().activeScene(); }

int SceneManager::AddSceneLoadedListener(LoadedListener listener) {
  return Player::Current().world().AddSceneLoadedListener(std::move(listener));
}

void SceneManager::RemoveSceneLoadedListener(int id) { Player::Current().world().RemoveSceneLoadedListener(id); }

std::vector<GameObject*> SceneManager::AllRootObjects() {
  std::vector<GameObject*> roots;
  for (Scene* scene : Player::Current().world().loadedScenes()) {
    for (GameObject* root : scene->GetRootGameObjects()) roots.push_back(root);
  }
  return roots;
}

}  // namespace kingdoms
