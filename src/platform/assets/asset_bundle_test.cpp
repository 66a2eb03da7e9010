// Reading from an open bundle under the deterministic player: synchronous and asynchronous
// reads, routines awaiting requests, and what unloading does to loaded objects.
#include "platform/assets/asset_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/asset_store.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/text_asset.h"
#include "platform/core/core_test_support.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;

// The fixture's bundle is built in memory with two text assets, so no test here needs a file on
// disk. The tests rely on "one.txt" coming before "two.txt" in the index.
class AssetBundleTest : public testing::PlayerTest {
 protected:
  std::unique_ptr<AssetBundle> Open() {
    BundleWriter writer;
    writer.AddAsset("Assets/AssetBundles/one.txt", AssetType::TextAsset, std::string_view("first"));
    writer.AddAsset("Assets/AssetBundles/two.txt", AssetType::TextAsset, std::string_view("second"));
    return AssetBundle::LoadFromMemory(writer.Finish(), "texts.assetbundle");
  }
};

// The successful first read logs nothing and each failed read logs one line, so the two errors can
// be checked by position. The asset is already loaded when it is asked for as a Texture2D, which
// shows that the type is compared for cached objects too.
TEST_F(AssetBundleTest, SynchronousReadsAnswerAbsentForUnknownNamesAndOtherTypes) {
  auto bundle = Open();
  ASSERT_NE(bundle, nullptr);
  EXPECT_NE(bundle->LoadAsset("Assets/AssetBundles/one.txt", AssetType::TextAsset), nullptr);
  EXPECT_EQ(bundle->LoadAsset("Assets/AssetBundles/one.txt", AssetType::Texture2D), nullptr);
  EXPECT_EQ(bundle->LoadAsset("Assets/AssetBundles/three.txt"), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("is a TextAsset, not a Texture2D"));
  EXPECT_THAT(errors[1], HasSubstr("no asset 'Assets/AssetBundles/three.txt'"));
}

TEST_F(AssetBundleTest, ShortNamesFindAnAssetThatAloneHasThem) {
  BundleWriter writer;
  // The stored type decides how an asset is decoded, not the extension: these .spriteatlas and
  // .prefab paths hold plain TextAssets.
  writer.AddAsset("Assets/AssetBundles/atlas/Common_new.spriteatlas", AssetType::TextAsset, std::string_view("a"));
  writer.AddAsset("Assets/AssetBundles/ui/Panel.prefab", AssetType::TextAsset, std::string_view("b"));
  writer.AddAsset("Assets/AssetBundles/other/Panel.txt", AssetType::TextAsset, std::string_view("c"));
  auto bundle = AssetBundle::LoadFromMemory(writer.Finish(), "names.assetbundle");
  ASSERT_NE(bundle, nullptr);
  auto* atlas = bundle->LoadAsset<TextAsset>("Common_new");
  ASSERT_NE(atlas, nullptr);
  // The same pointer comes back because the short name and the full path lead to one index entry,
  // whose object is decoded once and cached.
  EXPECT_EQ(atlas, bundle->LoadAsset<TextAsset>("Assets/AssetBundles/atlas/Common_new.spriteatlas"));
  EXPECT_TRUE(bundle->Contains("Common_new"));
  // "ui/Panel.prefab" and "other/Panel.txt" both shorten to "Panel", so without a type the name is
  // ambiguous and counts as not found.
  EXPECT_FALSE(bundle->Contains("Panel")) << "two assets share the short name";
  EXPECT_FALSE(bundle->Contains("common_new")) << "names compare exactly";

  BundleWriter atlasWriter;  // a picture and its atlas share the short name
  atlasWriter.AddAsset("Assets/AssetBundles/atlas/Icons.txt", AssetType::TextAsset, std::string_view("t"));
  atlasWriter.AddAsset("Assets/AssetBundles/atlas/Icons.json", AssetType::DataAsset, std::string_view("{}"));
  auto shared = AssetBundle::LoadFromMemory(atlasWriter.Finish(), "icons.assetbundle");
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared->LoadAsset("Icons", AssetType::DataAsset), nullptr) << "the type decides";
  EXPECT_EQ(shared->LoadAsset("Icons"), nullptr);
}

// All three reads are asked for before the step, so one step completes them all, including the one
// whose asset does not exist: failure shows as a done request without an object.
TEST_F(AssetBundleTest, AsyncReadCompletesOnTheNextFrame) {
  auto bundle = Open();
  AssetBundleRequest one = bundle->LoadAssetAsync("Assets/AssetBundles/one.txt");
  AssetBundleRequest all = bundle->LoadAllAssetsAsync();
  AssetBundleRequest missing = bundle->LoadAssetAsync("Assets/AssetBundles/none.txt");
  EXPECT_FALSE(one.isDone());
  EXPECT_EQ(one.progress(), 0.0f);
  EXPECT_EQ(one.asset(), nullptr);
  EXPECT_TRUE(one.KeepWaiting());

  player.Step(0.016);
  EXPECT_TRUE(one.isDone());
  EXPECT_EQ(one.progress(), 1.0f);
  auto* text = dynamic_cast<TextAsset*>(one.asset());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "first");
  ASSERT_EQ(all.allAssets().size(), 2u);
  // The single read and the read of all assets return the same cached object, not two decoded
  // copies.
  EXPECT_EQ(all.allAssets()[0], text);
  EXPECT_EQ(dynamic_cast<TextAsset*>(all.allAssets()[1])->text(), "second");
  EXPECT_TRUE(missing.isDone());
  EXPECT_EQ(missing.asset(), nullptr);
  // Only the missing asset logs; asking for it did not fail at the call.
  EXPECT_EQ(errors.size(), 1u);
}

class Awaiter : public Component {
 public:
  AssetBundle* bundle = nullptr;
  // Stays -1 until the routine has passed its co_await, so the test can tell waiting from resumed
  // in a given frame.
  int64_t resumedInFrame = -1;
  std::string text;

  Routine Load() {
    AssetBundleRequest request = bundle->LoadAssetAsync("Assets/AssetBundles/two.txt");
    co_await request;
    resumedInFrame = Time::frameCount();
    if (auto* asset = dynamic_cast<TextAsset*>(request.asset())) text = std::string(asset->text());
  }
};

TEST_F(AssetBundleTest, ARoutineAwaitsARequestUntilTheFrameThatCompletesIt) {
  auto bundle = Open();
  auto* awaiter = GameObject::Create("loader")->AddComponent<Awaiter>();
  awaiter->bundle = bundle.get();
  player.Step(0.016);  // frame 1: the routine starts and asks
  awaiter->StartRoutine(awaiter->Load());
  EXPECT_EQ(awaiter->resumedInFrame, -1);
  player.Step(0.016);  // frame 2: the read completes, the routine resumes
  // Frame 2 rather than 3 means that the waiting routine resumes in the same step that completes
  // the read.
  EXPECT_EQ(awaiter->resumedInFrame, 2);
  EXPECT_EQ(awaiter->text, "second");
}

TEST_F(AssetBundleTest, UnloadFalseKeepsLoadedObjectsAlive) {
  auto bundle = Open();
  Handle<Object> one = bundle->LoadAsset("Assets/AssetBundles/one.txt");
  // The store lives as long as the process and also receives objects from bundles destroyed by
  // other tests, so only the difference from this count means anything.
  const std::size_t adopted = AssetStore::Count();
  bundle->Unload(false);
  ASSERT_TRUE(one);
  EXPECT_EQ(dynamic_cast<TextAsset*>(one.Get())->text(), "first");  // bytes outlive the bundle
  EXPECT_EQ(AssetStore::Count(), adopted + 1);
  EXPECT_TRUE(bundle->GetAllAssetNames().empty());
  EXPECT_EQ(bundle->LoadAsset("Assets/AssetBundles/one.txt"), nullptr);
  EXPECT_THAT(errors.back(), HasSubstr("read after unload"));
  // Removes the adopted object again; the handle then resolves to nothing, which shows that the
  // store was its only owner.
  EXPECT_TRUE(AssetStore::DestroyAsset(one.Get()));
  EXPECT_FALSE(one);
}

TEST_F(AssetBundleTest, UnloadTrueDestroysLoadedObjectsAndEndsPendingReads) {
  auto bundle = Open();
  Handle<Object> one = bundle->LoadAsset("Assets/AssetBundles/one.txt");
  AssetBundleRequest pending = bundle->LoadAssetAsync("Assets/AssetBundles/two.txt");
  const std::size_t adopted = AssetStore::Count();
  bundle->Unload(true);
  EXPECT_FALSE(one);
  // An unchanged count shows that the loaded object was destroyed and not handed to the store.
  EXPECT_EQ(AssetStore::Count(), adopted);
  EXPECT_TRUE(pending.isDone());
  EXPECT_EQ(pending.asset(), nullptr);
  // The bundle is destroyed before the frame in which its read was due, so the completion must not
  // touch it.
  bundle.reset();
  player.Step(0.016);  // the posted completion finds nothing to do
  EXPECT_EQ(pending.asset(), nullptr);
}

// Here no Unload is called, so the destructor itself has to end the read. The result list is
// empty, not two absent entries, because no asset was ever read for it.
TEST_F(AssetBundleTest, DestroyingABundleWithAPendingReadIsSafe) {
  auto bundle = Open();
  AssetBundleRequest pending = bundle->LoadAllAssetsAsync();
  bundle.reset();
  player.Step(0.016);
  EXPECT_TRUE(pending.isDone());
  EXPECT_TRUE(pending.allAssets().empty());
}

}  // namespace
}  // namespace kingdoms
