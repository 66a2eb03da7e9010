/*
 * Drives the manager frame by frame against small bundle sets on disk and checks reference counts,
 * request limits, cached assets and logged messages. Content is prepared first, in the package or
 * as a downloaded copy in the persistent folder, and only then does Start() run, because the start
 * decides which manifest, and so which hashes, later loads are checked against. Loads then
 * progress as frames are stepped, until a loader reports done, and the test disposes that loader
 * itself. The final test needs no manager and works on the loader pool alone.
 */
#include "assets/asset_bundle_manager.h"

#include "config/game_config.h"

#include "assets/asset_manager_fixture.h"
#include "assets/object_pool.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

using AssetBundleManagerTest = testing::AssetManagerFixture;
using testing::TestAsset;
using testing::TestBundle;

TEST_F(AssetBundleManagerTest, InitializeReadsTheManifestTheMapAndTheResidentList) {
  Start();
  EXPECT_EQ(manager->curManifest().Length(), 12);
  EXPECT_THAT(manager->curManifest().GetAllDependencies("b.assetbundle"), ::testing::ElementsAre("d.assetbundle"));
  EXPECT_THAT(manager->GetAllAssetNames("b.assetbundle"), ::testing::ElementsAre("B/one.txt", "B/three.txt", "B/two.txt"));
  EXPECT_TRUE(manager->IsAssetBundleResident("r.assetbundle"));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("AssetBundles")) << "the start-up bundles are never cached";
  EXPECT_EQ(manager->GetReferenceCount("assetsmap_bytes.assetbundle"), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(AssetBundleManagerTest, ABundleAndItsDependencyAreCountedWhileLoadingAndClosedWhenTheLoaderCompletes) {
  Start();
  AssetBundleAsyncLoader* loader = manager->LoadAssetBundleAsync("b.assetbundle");
  // Each 2 is one hold for the queued request plus one for this load: b is held by its own loader,
  // d because b needs it.
  EXPECT_EQ(manager->GetReferenceCount("b.assetbundle"), 2);
  EXPECT_EQ(manager->GetReferenceCount("d.assetbundle"), 2);

  ASSERT_TRUE(StepUntil([&] { return manager->IsAssetBundleLoaded("b.assetbundle") && manager->IsAssetBundleLoaded("d.assetbundle"); }));
  // Opening ends each request and drops its hold, 2 to 1. The load's own hold remains, keeping
  // both bundles open while b's assets are still being read.
  EXPECT_EQ(manager->GetReferenceCount("b.assetbundle"), 1);
  EXPECT_EQ(manager->GetReferenceCount("d.assetbundle"), 1);

  // Completion takes b from 1 to 0, which closes it. Closing b releases its hold on d, so d also
  // falls from 1 to 0 and closes in the same frame.
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("b.assetbundle")) << "closed in the frame its loader completed";
  EXPECT_FALSE(manager->IsAssetBundleLoaded("d.assetbundle")) << "and its dependency with it";
  EXPECT_EQ(manager->GetReferenceCount("b.assetbundle"), 0);
  EXPECT_EQ(manager->GetReferenceCount("d.assetbundle"), 0);
  EXPECT_EQ(TextOf(manager->GetAssetCache("B/two.txt")), "two") << "assets stay usable after the close";
  EXPECT_FALSE(manager->IsAssetLoaded("D/font.txt")) << "a dependency is opened, not read";
  loader->Dispose();
}

TEST_F(AssetBundleManagerTest, AtMostFiveRequestsAreInFlight) {
  Start();
  std::vector<AssetBundleAsyncLoader*> loaders;
  for (int i = 0; i < 6; ++i) loaders.push_back(manager->LoadAssetBundleAsync("s" + std::to_string(i) + ".assetbundle"));
  // Requests leave the queue only in the per-frame step, so all six are still queued here. One
  // step then moves five into flight and leaves 6 - 5 = 1.
  EXPECT_EQ(manager->QueuedRequestCount(), 6u);
  player.Step(0.016);
  EXPECT_EQ(manager->InFlightRequestCount(), 5u);
  EXPECT_EQ(manager->QueuedRequestCount(), 1u);
  // Proves that the expectation inside the predicate ran at least once; without it the loop could
  // pass without having checked the limit.
  bool sawSixthWait = false;
  ASSERT_TRUE(StepUntil([&] {
    if (manager->QueuedRequestCount() > 0) {
      EXPECT_EQ(manager->InFlightRequestCount(), 5u) << "the sixth waits only while five are in flight";
      sawSixthWait = true;
    }
    return std::all_of(loaders.begin(), loaders.end(), [](auto* l) { return l->IsDone(); });
  }));
  EXPECT_TRUE(sawSixthWait);
  for (auto* l : loaders) l->Dispose();
}

TEST_F(AssetBundleManagerTest, TwoLoadsOfOneBundleShareOneRequestAndFinishTogether) {
  Start();
  AssetAsyncLoader* first = manager->LoadAssetAsync("B/one.txt");
  AssetAsyncLoader* second = manager->LoadAssetAsync("B/two.txt");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(manager->GetAssetBundleAsyncCreater("b.assetbundle"), nullptr);
  // The second load of b joins the pending request and adds a holder, so the queue holds 2
  // requests and not 4.
  EXPECT_EQ(manager->QueuedRequestCount(), 2u) << "one request for b, one for its dependency";
  // Stepping stops at the first frame in which either loader is done, so finding both done on the
  // next line shows that they finished in the same frame.
  ASSERT_TRUE(StepUntil([&] { return first->IsDone() || second->IsDone(); }));
  EXPECT_TRUE(first->IsDone() && second->IsDone());
  EXPECT_EQ(TextOf(first->asset()), "one");
  EXPECT_EQ(TextOf(second->asset()), "two");
  first->Dispose();
  second->Dispose();

  // Nobody asked for B/three.txt, but loading the other two read the whole bundle into the cache,
  // so this load queues no request.
  AssetAsyncLoader* cached = manager->LoadAssetAsync("B/three.txt");
  EXPECT_TRUE(cached->IsDone()) << "a cached asset's loader is done at once";
  EXPECT_EQ(cached->Progress(), 1.0f);
  EXPECT_EQ(manager->QueuedRequestCount(), 0u);
  cached->Dispose();
  // A path that the asset map does not know gives no loader at all, so there is nothing to wait
  // for or dispose.
  EXPECT_EQ(manager->LoadAssetAsync("Nowhere/x.txt"), nullptr);
  EXPECT_TRUE(Logged("No assetbundle at asset path :Nowhere/x.txt"));
}

TEST_F(AssetBundleManagerTest, ProgressCountsBundlesThenAssets) {
  // b has three assets and the dependency d: five items, each worth 0.2. The bundles come from a
  // local server that holds b until d is open, and the three asset reads (which finish in one
  // frame) are put into the cache one at a time, so that every count can be seen.
  Start();
  LocalHttpServer server;
  std::shared_ptr<ResponseGate> holdB = server.NewGate();
  server.Get("/(.*)", [&](const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    // Blocks only the answer for b, so d can arrive first and the 0.2 step becomes visible.
    if (name == "b.assetbundle") holdB->Wait();
    std::ifstream in(packaged_ + "/" + name, std::ios::binary);
    response.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "application/octet-stream");
  });
  ASSERT_TRUE(server.Start());
  // Redirected after Start(), so the start-up bundles still come from the package and only the
  // loads below reach the server.
  URLSetting::OLD_ASSETBUNDLE_URL = server.BaseUrl() + "/";

  AssetBundleAsyncLoader* loader = manager->LoadAssetBundleAsync("b.assetbundle");
  std::vector<float> seen{loader->Progress()};
  // Steps frames until the progress reaches `until`, appending a value only when it differs from
  // the last one, so frames without progress add nothing to `seen`.
  auto record = [&](float until) {
    return StepUntil([&] {
      if (seen.back() != loader->Progress()) seen.push_back(loader->Progress());
      return loader->Progress() >= until;
    });
  };
  // One of five items is ready, the open d: 1/5 = 0.2. Releasing b then makes it 2/5 = 0.4, before
  // any asset is counted.
  ASSERT_TRUE(record(0.2f));
  holdB->Open();
  ASSERT_TRUE(record(0.4f));
  AssetBundle* bundle = manager->GetAssetBundleCache("b.assetbundle");
  ASSERT_NE(bundle, nullptr);
  for (const char* name : {"B/one.txt", "B/two.txt"}) {
    // The cache key is the package path, while inside the bundle the asset is found under the
    // "Assets/AssetBundles/" prefix. Calling the loader's Update() directly recounts without
    // stepping a frame, which would let the remaining reads finish and skip 0.6 and 0.8.
    manager->AddAssetCache(name, bundle->LoadAsset(std::string("Assets/AssetBundles/") + name));
    loader->Update();
    seen.push_back(loader->Progress());
  }
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  seen.push_back(loader->Progress());
  EXPECT_THAT(seen, ::testing::ElementsAre(0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f));
  loader->Dispose();
}

TEST_F(AssetBundleManagerTest, ResidentBundleStaysOpenUntilUnloadedWithItsDependencies) {
  Start();
  AssetBundleAsyncLoader* loader = manager->LoadAssetBundleAsync("r.assetbundle");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  loader->Dispose();
  // One more frame after completion shows that the bundle stays open, not merely that its closing
  // is delayed.
  player.Step(0.016);
  EXPECT_TRUE(manager->IsAssetBundleLoaded("r.assetbundle"));
  // The finished loader gave up its hold on r, yet r is resident and stays open at 0. Its hold on
  // d lasts until r itself is closed, hence the 1 for d.
  EXPECT_EQ(manager->GetReferenceCount("r.assetbundle"), 0);
  EXPECT_TRUE(manager->IsAssetBundleLoaded("d.assetbundle"));
  EXPECT_EQ(manager->GetReferenceCount("d.assetbundle"), 1);

  EXPECT_TRUE(manager->UnloadUnusedAssetBundle("r.assetbundle"));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("r.assetbundle"));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("d.assetbundle")) << "its dependency is released";
  EXPECT_FALSE(Logged("Only resident abs")) << "the assertion holds";
  EXPECT_EQ(TextOf(manager->GetAssetCache("R/res.txt")), "res");
}

TEST_F(AssetBundleManagerTest, SweepClosesResidentBundlesNobodyHolds) {
  Start();
  AssetBundleAsyncLoader* loader = manager->LoadAssetBundleAsync("r.assetbundle");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  loader->Dispose();
  AssetBundleAsyncLoader* held = manager->LoadAssetBundleAsync("b.assetbundle");
  EXPECT_FALSE(manager->UnloadUnusedAssetBundle("b.assetbundle")) << "a held bundle is not closed";
  // Only r is resident and unheld, so the sweep closes one bundle. d loses the hold of r but keeps
  // the one of b, so the load still in progress can finish.
  EXPECT_EQ(manager->UnloadAllUnusedResidentAssetBundles(), 1);
  EXPECT_FALSE(manager->IsAssetBundleLoaded("r.assetbundle"));
  ASSERT_TRUE(StepUntil([&] { return held->IsDone(); }));
  held->Dispose();
}

TEST_F(AssetBundleManagerTest, AFailedRequestCompletesItsLoadersWithAbsentAssets) {
  Start();
  // The map knows this path, so a loader is returned, unlike for an unmapped path; the failure
  // appears only when the bundle is requested.
  AssetAsyncLoader* loader = manager->LoadAssetAsync("M/gone.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); })) << "waiters must not hang";
  EXPECT_EQ(loader->asset(), nullptr);
  EXPECT_TRUE(Logged("assetbundleName = missing.assetbundle"));
  EXPECT_TRUE(Logged("Bundle missing.assetbundle could not be opened"));
  // The failed request and the completed loader have both released their holds, so the entry is
  // gone and no work is left running.
  EXPECT_EQ(manager->GetReferenceCount("missing.assetbundle"), 0);
  EXPECT_FALSE(manager->IsProsessRunning());
  loader->Dispose();
}

TEST_F(AssetBundleManagerTest, ATamperedDownloadIsRefusedAndThePackagedCopyLoads) {
  fs::create_directories(persistent_ + "/AssetBundles");
  // Only this bundle is planted, without a manifest beside it, so it is checked against the
  // packaged manifest, whose hash belongs to other bytes.
  WriteBytes(persistent_ + "/AssetBundles/b.assetbundle", Bundle({{"B/one.txt", "evil"}, {"B/three.txt", "x"}, {"B/two.txt", "y"}}));
  Start();
  AssetAsyncLoader* loader = manager->LoadAssetAsync("B/one.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  EXPECT_EQ(TextOf(loader->asset()), "one");
  EXPECT_TRUE(Logged("Bundle b.assetbundle at file://" + persistent_ + "/AssetBundles/b.assetbundle does not match the manifest's hash"));
  loader->Dispose();

  // The load above also cached B/two.txt. Clearing the cache forces the synchronous load to open
  // the bundle again and choose between the two copies itself.
  manager->ClearAssetsCache();
  EXPECT_EQ(TextOf(manager->LoadAssetFromFile("B/two.txt")), "two") << "the synchronous path checks too";
}

TEST_F(AssetBundleManagerTest, ADownloadedManifestWithABadSignatureIsRefused) {
  // A downloaded content set whose manifest lists one more bundle, signed by another key.
  std::vector<TestBundle> downloaded = bundles_;
  // The extra entry makes the manifest lengths differ, so the count of 12 below tells which
  // manifest is in use.
  downloaded.push_back({"extra.assetbundle", {{"E/x.txt", "x"}}, {}});
  fs::create_directories(persistent_ + "/AssetBundles");
  const ContentKeyPair genuine = keys_;
  // The other key is in place only while the download is written; the genuine one is back before
  // the start checks the signature.
  keys_ = *ContentSignature::GenerateKeyPair();
  WriteContent(persistent_ + "/AssetBundles", downloaded);
  keys_ = genuine;

  Start();
  EXPECT_TRUE(Logged("The downloaded manifest has no valid signature"));
  EXPECT_EQ(manager->curManifest().Length(), 12) << "the packaged manifest is used";
  AssetAsyncLoader* loader = manager->LoadAssetAsync("B/one.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  EXPECT_EQ(TextOf(loader->asset()), "one");
  loader->Dispose();
}

// A downloaded, correctly signed content set of `contentVersion`, while 1.0.0.3 is installed.
class ContentVersionTest : public testing::AssetManagerFixture {
 protected:
  // Plants the download, starts the manager and leaves the outcome to the caller. The signature is
  // genuine, so only the version comparison can refuse the manifest, and the changed text shows
  // which copy of b was loaded.
  void LoadReplayed(const std::string& contentVersion) {
    std::vector<TestBundle> downloaded = bundles_;
    downloaded[0].assets[0].text = "one, downloaded";
    fs::create_directories(persistent_ + "/AssetBundles");
    kingdoms::testing::WriteContent(persistent_ + "/AssetBundles", downloaded, "r.assetbundle\n", keys_.privateKeyPem,
                                    contentVersion);
    GameConfig::localGameVersion =
        GameVersion("1.0.0.1", "1.0.0.3", GameVersionType::stable, NetworkType::local, 2, "qd", "1", "", "");
    Start();
    // The version is compared during the start, so it can be reset here and does not carry over
    // into other tests.
    GameConfig::Reset();
  }
};

TEST_F(ContentVersionTest, ASignedManifestOfContentOlderThanTheInstalledIsRefused) {
  LoadReplayed("1.0.0.2");
  EXPECT_TRUE(Logged("The downloaded manifest is of content 1.0.0.2, older than the installed 1.0.0.3"));
  AssetAsyncLoader* loader = manager->LoadAssetAsync("B/one.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  // The downloaded b is still on disk, but its changed bytes do not match the hash in the packaged
  // manifest.
  EXPECT_EQ(TextOf(loader->asset()), "one") << "the packaged content is used";
  loader->Dispose();
}

TEST_F(ContentVersionTest, ASignedManifestOfTheInstalledContentIsUsed) {
  LoadReplayed("1.0.0.3");
  EXPECT_FALSE(Logged("older than the installed"));
  AssetAsyncLoader* loader = manager->LoadAssetAsync("B/one.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  EXPECT_EQ(TextOf(loader->asset()), "one, downloaded");
  loader->Dispose();
}

TEST_F(AssetBundleManagerTest, AValidDownloadShadowsThePackagedBundle) {
  std::vector<TestBundle> downloaded = bundles_;
  downloaded[0].assets[0].text = "one, updated";
  fs::create_directories(persistent_ + "/AssetBundles");
  // Bundle and manifest are written together and signed with the genuine key, so the hash of the
  // changed b matches the manifest that is used.
  WriteContent(persistent_ + "/AssetBundles", downloaded);
  Start();
  AssetAsyncLoader* loader = manager->LoadAssetAsync("B/one.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  EXPECT_EQ(TextOf(loader->asset()), "one, updated");
  EXPECT_FALSE(Logged("does not match"));
  loader->Dispose();
}

TEST_F(AssetBundleManagerTest, PackagedAddressesAreDecodedAlikeOnTheSynchronousAndAsynchronousPaths) {
  // The package lies in a folder whose name needs escapes in an address.
  const std::string escaped = folder_.Path() + "/pack age%";
  fs::rename(folder_.Path() + "/package", escaped);
  // Here %20 stands for the space and %25 for the percent sign, giving "pack age%". A path that
  // skipped the decoding would look for a folder literally named "pack%20age%25".
  URLSetting::OLD_ASSETBUNDLE_URL = "file://" + folder_.Path() + "/pack%20age%25/AssetBundles/";
  Start();
  EXPECT_EQ(TextOf(manager->LoadAssetFromFile("B/two.txt")), "two");
  // Uses another bundle than the synchronous load, so the asynchronous path has to open a file
  // through the escaped address itself.
  AssetAsyncLoader* loader = manager->LoadAssetAsync("D/font.txt");
  ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
  EXPECT_EQ(TextOf(loader->asset()), "font");
  loader->Dispose();
}

TEST(AssetLoaderPool, SequenceNumbersNameTheObject) {
  // Take every free loader first, so that the next ones are new.
  std::vector<AssetBundleAsyncLoader*> held;
  while (ObjectPool<AssetBundleAsyncLoader>::FreeCount() > 0) held.push_back(AssetBundleAsyncLoader::Get());
  AssetBundleAsyncLoader* first = AssetBundleAsyncLoader::Get();
  const int number = first->Sequence;
  AssetBundleAsyncLoader* second = AssetBundleAsyncLoader::Get();
  EXPECT_EQ(second->Sequence, number + 1);
  // The pool was emptied above, so `first` is now its only free object and the next Get() must
  // return it. Its number stays the same because it belongs to the object, not to each use.
  AssetBundleAsyncLoader::Recycle(first);
  AssetBundleAsyncLoader* reused = AssetBundleAsyncLoader::Get();
  EXPECT_EQ(reused, first);
  EXPECT_EQ(reused->Sequence, number) << "a reused object keeps its number";
  AssetBundleAsyncLoader::Recycle(reused);
  AssetBundleAsyncLoader::Recycle(second);
  // Returns the loaders taken at the beginning, so the pool is not left drained for later tests.
  for (auto* l : held) AssetBundleAsyncLoader::Recycle(l);
}

}  // namespace
}  // namespace kingdoms
