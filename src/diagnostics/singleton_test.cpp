/*
 * Exercises both singleton kinds: component services that live on game objects, and the plain
 * shared one. The service tests follow a component from first access through destruction and scene
 * loads, with two global counters recording how often the hooks ran. The plain test holds on to a
 * released instance to show that the next access builds another.
 */
#include <gtest/gtest.h>

#include "diagnostics/mono_singleton.h"
#include "diagnostics/object_extention.h"
#include "diagnostics/singleton.h"
#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using testing::PlayerTest;

int g_serviceInits = 0;
int g_serviceDisposals = 0;

class AssetBundleManager : public MonoSingleton<AssetBundleManager> {
 protected:
  void Init() override { ++g_serviceInits; }
  void OnDispose() override { ++g_serviceDisposals; }
};

// Overrides no hook; it serves as a second service type beside the first.
class SoundMgr : public MonoSingleton<SoundMgr> {};

class SingletonTest : public PlayerTest {
 protected:
  // The counters are process-wide, so each test has to start them from zero.
  SingletonTest() {
    g_serviceInits = 0;
    g_serviceDisposals = 0;
  }
};

TEST_F(SingletonTest, FirstAccessCreatesBootAndANamedObjectUnderIt) {
  AssetBundleManager* manager = AssetBundleManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(g_serviceInits, 1);
  EXPECT_EQ(manager->gameObject()->name(), "AssetBundleManager");
  GameObject* boot = GameObject::Find("/Boot");
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(manager->transform()->parent(), boot->transform());
  EXPECT_EQ(boot->scene()->name(), "KeptAcrossSceneLoads");

  SoundMgr* sound = SoundMgr::Instance();
  EXPECT_EQ(sound->transform()->parent(), boot->transform()) << "the second service reuses Boot";
  // Boot and both services sit in the kept scene, which leaves the active one without roots.
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
  EXPECT_EQ(AssetBundleManager::Instance(), manager);
  EXPECT_EQ(g_serviceInits, 1);
}

TEST_F(SingletonTest, AComponentPlacedInTheSceneIsFoundInsteadOfCreated) {
  GameObject* placed = GameObject::Create("Managers");
  // The component is placed before the first Instance() call, so that call has something to find
  // and no Boot object is made.
  AssetBundleManager* inScene = placed->AddComponent<AssetBundleManager>();
  EXPECT_EQ(AssetBundleManager::Instance(), inScene);
  EXPECT_EQ(GameObject::Find("Boot"), nullptr);
  EXPECT_EQ(placed->scene()->name(), "KeptAcrossSceneLoads") << "a service survives scene loads";
}

TEST_F(SingletonTest, ASecondComponentInitsButIsNotRegistered) {
  AssetBundleManager* first = AssetBundleManager::Instance();
  // Init runs for this component too, which is why the count reaches 2 although Instance() still
  // answers the first.
  AssetBundleManager* second = GameObject::Create("Other")->AddComponent<AssetBundleManager>();
  EXPECT_EQ(g_serviceInits, 2);
  EXPECT_EQ(AssetBundleManager::Instance(), first);
  EXPECT_NE(second, first);
}

TEST_F(SingletonTest, DestroyedServiceIsReplacedByAFreshOne) {
  AssetBundleManager* first = AssetBundleManager::Instance();
  // The handle can be asked about the object after its destruction, when the raw pointer must not
  // be used.
  Handle<AssetBundleManager> handle(first);
  DestroyImmediate(first->gameObject());
  EXPECT_EQ(g_serviceDisposals, 1);
  EXPECT_TRUE(ObjectExtention::IsNull(handle));
  AssetBundleManager* fresh = AssetBundleManager::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(g_serviceInits, 2);
  EXPECT_FALSE(ObjectExtention::IsNull(Handle<AssetBundleManager>(fresh)));
}

TEST_F(SingletonTest, ServicesSurviveSceneLoads) {
  SceneManager::RegisterScene("Game", [](Scene&) {});
  AssetBundleManager* manager = AssetBundleManager::Instance();
  SceneManager::LoadScene("Game");
  EXPECT_EQ(AssetBundleManager::Instance(), manager);
  EXPECT_EQ(g_serviceInits, 1);
}

TEST_F(SingletonTest, AServiceOnAChildObjectSurvivesSceneLoadsWithItsRoot) {
  SceneManager::RegisterScene("Game", [](Scene&) {});
  GameObject* root = GameObject::Create("UIRoot");
  GameObject* child = GameObject::Create("Services");
  child->transform()->SetParent(root->transform());
  AssetBundleManager* placed = child->AddComponent<AssetBundleManager>();
  SceneManager::LoadScene("Game");
  EXPECT_EQ(AssetBundleManager::Instance(), placed) << "not destroyed and created again";
  EXPECT_EQ(g_serviceInits, 1);
  // The child is still attached, so the whole root was kept rather than the child being moved out.
  EXPECT_EQ(child->parent(), root);
}

struct ChannelManager : Singleton<ChannelManager> {
  int inits = 0;
  void Init() override { ++inits; }
};

TEST(PlainSingleton, CreatedOnceAndForgottenOnRelease) {
  std::shared_ptr<ChannelManager> first = ChannelManager::instance();
  EXPECT_EQ(first->inits, 1);
  EXPECT_EQ(ChannelManager::instance(), first);
  ChannelManager::Release();
  std::shared_ptr<ChannelManager> second = ChannelManager::instance();
  // Since first still owns the old object, the new one cannot reuse its address and the comparison
  // is meaningful.
  EXPECT_NE(second, first);
  EXPECT_EQ(first->inits, 1) << "a holder keeps the released instance, untouched";
  EXPECT_EQ(second->inits, 1);
  // The static pointer outlives the test, so it is cleared here.
  ChannelManager::Release();
}

}  // namespace
}  // namespace kingdoms
