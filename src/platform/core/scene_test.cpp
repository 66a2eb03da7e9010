/*
 * Exercises object lookup by path, scene loading and component search on small trees built inside
 * a running test player. Child creates a root object and then hangs it under a parent, so tree
 * order follows creation order. Refused requests are counted through the fixture's errors list,
 * and the order of component hooks is read from its journal.
 */
#include "platform/core/scene.h"

#include <gtest/gtest.h>

#include "platform/core/core_test_support.h"
#include "platform/core/transform.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using testing::PlayerTest;
using testing::Recorder;

class Marker : public Component {};

class SceneTest : public PlayerTest {
 protected:
  static GameObject* Child(GameObject* parent, const char* name) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform());
    return go;
  }
};

TEST_F(SceneTest, FindByPathSeesActiveObjectsOnly) {
  GameObject* root = GameObject::Create("UIRoot");
  GameObject* layer = Child(root, "LuanchLayer");
  GameObject* hidden = Child(layer, "Hidden");
  hidden->SetActive(false);

  EXPECT_EQ(GameObject::Find("UIRoot/LuanchLayer"), layer);
  EXPECT_EQ(GameObject::Find("/UIRoot/LuanchLayer"), layer);
  // Without a leading slash the first name may match a nested object: LuanchLayer sits under
  // UIRoot and is still found.
  EXPECT_EQ(GameObject::Find("LuanchLayer"), layer);
  EXPECT_EQ(GameObject::Find("/LuanchLayer"), nullptr) << "a leading slash asks for a root";
  EXPECT_EQ(GameObject::Find("UIRoot/LuanchLayer/Hidden"), nullptr);
  EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
  EXPECT_EQ(GameObject::Find(""), nullptr);
  // Hidden was already out of reach; now the end of the path itself is inactive, which makes the
  // same lookup that succeeded above give nullptr.
  layer->SetActive(false);
  EXPECT_EQ(GameObject::Find("UIRoot/LuanchLayer"), nullptr);
}

TEST_F(SceneTest, LoadReplacesSceneObjectsButKeepsPersistentOnes) {
  std::vector<std::string> loaded;
  SceneManager::RegisterScene("Game", [](Scene&) { GameObject::Create("GameRoot"); });
  SceneManager::AddSceneLoadedListener([&](Scene& s) { loaded.push_back(s.name()); });

  GameObject* old = GameObject::Create("Old");
  GameObject* kept = GameObject::Create("Boot");
  KeepAcrossSceneLoads(kept);
  // The handle can be asked about the object after the load destroys it, which the raw pointer
  // cannot.
  Handle<GameObject> oldHandle(old);

  ASSERT_TRUE(SceneManager::LoadScene("Game"));
  EXPECT_TRUE(oldHandle.IsNull());
  EXPECT_EQ(GameObject::Find("Boot"), kept);
  EXPECT_NE(GameObject::Find("GameRoot"), nullptr);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
  EXPECT_EQ(kept->scene()->name(), "KeptAcrossSceneLoads");
  EXPECT_THAT(loaded, ElementsAre("Game"));

  // An unregistered name makes the load return false and log one error.
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_EQ(errors.size(), 1u);
}

// Asks for a scene load from inside a frame.
class Loader : public Component {
 protected:
  void Update() override { SceneManager::LoadScene("Next"); }
};

// The request comes from Update, yet LateUpdate and OnGUI of that step still run before the old
// objects are disabled and destroyed.
TEST_F(SceneTest, LoadDuringAFrameHappensAtItsEnd) {
  SceneManager::RegisterScene("Next", [](Scene&) {});
  GameObject* go = GameObject::Create("Loader");
  go->AddComponent<Loader>();
  go->AddComponent<Recorder>(&journal, "r");
  journal.clear();
  player.Step(0.01);
  EXPECT_THAT(journal, ElementsAre("r.Start", "r.Update", "r.LateUpdate", "r.OnGUI", "r.OnDisable", "r.OnDestroy"));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Next");
}

TEST_F(SceneTest, FindObjectsOfTypeSearchesLoadedScenesInTreeOrder) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = Child(a, "B");
  GameObject* persistent = GameObject::Create("P");
  KeepAcrossSceneLoads(persistent);
  GameObject* inactive = GameObject::Create("Off");
  auto* ma = a->AddComponent<Marker>();
  auto* mb = b->AddComponent<Marker>();
  auto* mp = persistent->AddComponent<Marker>();
  auto* mi = inactive->AddComponent<Marker>();
  inactive->SetActive(false);
  auto* disabled = a->AddComponent<Marker>();
  disabled->SetEnabled(false);

  EXPECT_THAT(SceneManager::FindObjectsOfType<Marker>(), ElementsAre(ma, mb, mp));
  // Components of A come before those of its child B, so disabled precedes mb. P was created
  // before Off, but its marker comes last because persistent objects are searched after the active
  // scene.
  EXPECT_THAT(SceneManager::FindObjectsOfType<Marker>(true), ElementsAre(ma, disabled, mb, mi, mp));
  EXPECT_EQ(SceneManager::FindFirstComponent<Marker>(), ma);
}

TEST_F(SceneTest, PersistenceIsForRootsOnly) {
  GameObject* root = GameObject::Create("Root");
  GameObject* child = Child(root, "Child");
  // Child has a parent, so the request logs an error and leaves it in the active scene.
  KeepAcrossSceneLoads(child);
  EXPECT_EQ(child->scene(), &SceneManager::GetActiveScene());
  EXPECT_EQ(errors.size(), 1u);
  // Moving a child under a persistent root makes it persistent with it.
  GameObject* boot = GameObject::Create("Boot");
  KeepAcrossSceneLoads(boot);
  child->transform()->SetParent(boot->transform());
  EXPECT_EQ(child->scene()->name(), "KeptAcrossSceneLoads");
}

}  // namespace
}  // namespace kingdoms
