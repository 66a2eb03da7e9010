/*
 * Tests Manifest comparison against small manifest bundles built in memory, and the address rules
 * of ResourceWebRequester without sending a request. The helper writes a JSON manifest into a
 * bundle and opens it again, so the manifests take the same loading path as real ones. The address
 * test changes the process-wide persistent folder and has to put it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assets/manifest.h"
#include "assets/resource_web_requester.h"
#include "platform/assets/bundle_writer.h"
#include "platform/core/core_test_support.h"
#include "platform/device/app_folders.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;

// A manifest bundle listing (name, hash) pairs.
std::unique_ptr<AssetBundle> ManifestBundle(const std::vector<std::pair<std::string, std::string>>& bundles) {
  // The text is assembled by hand without escaping, so names and hashes must not contain quotes or
  // backslashes. A separator precedes each entry but the first, so an empty list gives {"bundles":
  // []}.
  std::string json = R"({"bundles": [)";
  for (size_t i = 0; i < bundles.size(); ++i) {
    json += (i ? ", " : "") + std::string(R"({"name": ")") + bundles[i].first + R"(", "hash": ")" + bundles[i].second +
            R"(", "dependencies": []})";
  }
  json += "]}";
  BundleWriter writer;
  writer.AddAsset("AssetBundleManifest", AssetType::BundleManifest, json);
  return AssetBundle::LoadFromMemory(writer.Finish(), "AssetBundles");
}

// Parentheses are needed here: with braces, 32 and 'a' would become a string of two characters
// instead of 32 hex digits.
const std::string kHashA(32, 'a');
const std::string kHashB(32, 'b');

using ManifestTest = testing::PlayerTest;

TEST_F(ManifestTest, ComparesNewAndChangedBundlesAndAnswersEmptyWhileUnloaded) {
  Manifest unloaded;
  EXPECT_EQ(unloaded.Length(), 0);
  EXPECT_TRUE(unloaded.GetAllAssetBundleNames().empty());
  EXPECT_EQ(unloaded.GetAssetBundleHash("x.assetbundle"), Manifest::kZeroHash);
  // A null bundle reports exactly one error line, which the fixture collects in errors.
  unloaded.LoadFromAssetbundle(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Manifest LoadFromAssetbundle assetbundle null!");

  auto oldBundle = ManifestBundle({{"same.assetbundle", kHashA}, {"changed.assetbundle", kHashA}, {"gone.assetbundle", kHashA}});
  // The order differs from the old manifest on purpose, so the comparison below shows whose order
  // the result follows.
  auto newBundle = ManifestBundle({{"new.assetbundle", kHashB}, {"changed.assetbundle", kHashB}, {"same.assetbundle", kHashA}});
  Manifest before, after;
  before.LoadFromAssetbundle(oldBundle.get());
  after.LoadFromAssetbundle(newBundle.get());
  EXPECT_EQ(before.Length(), 3);
  EXPECT_THAT(before.CompareTo(after), ElementsAre("new.assetbundle", "changed.assetbundle"))
      << "in the new manifest's order; a bundle only the old one has is not listed";
  EXPECT_TRUE(before.CompareTo(unloaded).empty());
  // With nothing loaded on the left, each bundle of the other manifest counts as new.
  EXPECT_THAT(unloaded.CompareTo(after), ElementsAre("new.assetbundle", "changed.assetbundle", "same.assetbundle"));
}

TEST(ResourceWebRequester, AddressNormalisation) {
  const std::string previous = AppFolders::PersistentDataPath();
  AppFolders::SetPersistentDataPath("/data/user/0/game/files");
  struct Case {
    const char* address;
    const char* stored;
  };
  const Case cases[] = {
      {"jar:file:///data/app/game.apk!/assets/AssetBundles/lua.assetbundle",
       "jar:file:///data/app/game.apk!/assets/AssetBundles/lua.assetbundle"},
      {"/data/user/0/game/files/AssetBundles/lua.assetbundle", "file:///data/user/0/game/files/AssetBundles/lua.assetbundle"},
      {"https:///data/user/0/game/files/AssetBundles/x", "file:////data/user/0/game/files/AssetBundles/x"},
      {"http://cdn.example/res/AssetBundles/x.assetbundle", "http://cdn.example/res/AssetBundles/x.assetbundle"},
      {"file:///data/user/0/game/files/a", "file:///data/user/0/game/files/a"},
  };
  // Built directly, not taken from the pool, so the pool's queue and counter stay untouched; the
  // pool's own numbers start at 1.
  ResourceWebRequester requester(0);
  for (const Case& c : cases) {
    requester.set_url(c.address);
    EXPECT_EQ(requester.url(), c.stored) << c.address;
  }
  EXPECT_EQ(requester.Progress(), 0.0f) << "created, not started";
  // The folder is shared by the whole process, so later tests would otherwise see this one's path.
  AppFolders::SetPersistentDataPath(previous);
}

}  // namespace
}  // namespace kingdoms
