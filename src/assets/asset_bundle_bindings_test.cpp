// Scripts loading content through the bound asset bundle manager, against real bundles.
#include <gtest/gtest.h>

#include "assets/asset_bundle_bindings.h"
#include "assets/asset_manager_fixture.h"
#include "platform/assets/asset_type_bindings.h"
#include "platform/assets/audio_clip.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_stack_check.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms {
namespace {

// Fixture that runs Lua against the real manager. The globals set by one Run stay for the next, so
// a test starts a load in one script, steps frames from C++ and looks at the result in a later
// script.
class AssetBindingsTest : public testing::AssetManagerFixture {
 protected:
  AssetBindingsTest() {
    RegisterEngineBindings(env);
    RegisterAssetTypeBindings(env);
    RegisterAssetBundleBindings(env);
  }
  // A binding that leaves a value on the Lua stack, or takes one too many, fails the test here,
  // even if each expectation in the body passed.
  void TearDown() override { EXPECT_TRUE(stackCheck_.Balanced()) << "stack off by " << stackCheck_.Surplus(); }

  // The ASSERT leaves only this helper, not the test that called it: a failing script is recorded
  // with its code and error, and the test body goes on.
  void Run(const std::string& code) {
    const LuaEnv::RunResult result = env.DoString(code);
    ASSERT_TRUE(result.ok) << code << "\n" << result.error;
  }
  // Stores the value in the global __result and reads it back as a bool; a value that cannot be
  // read as one counts as false. Since it is evaluated anew on each call, it also serves as the
  // condition that StepUntil polls.
  bool LuaTrue(const std::string& expression) {
    Run("__result = " + expression);
    return env.GetGlobal<bool>("__result").value_or(false);
  }

  LuaEnv env;

 private:
  // Declared after env because it needs the live state, and members are built in order of
  // declaration. It is built before the constructor's body, so the registrations are held to a
  // balanced stack too.
  LuaStackCheck stackCheck_{env.L()};
};

TEST_F(AssetBindingsTest, AScriptLoadsABundleWaitsForItsLoaderAndReadsTheCachedAssets) {
  Start();
  // The progress is read in the same script that starts the load. No frame has run in between, so
  // it must still be 0.
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    loader = manager:LoadAssetBundleAsync("b.assetbundle")
    first = loader.progress)");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("loader:IsDone()"); }));
  // MapAssetPath hands Lua its result and both out parameters as three values. Sequence is read
  // before Dispose, because a disposed loader raises on use.
  Run(R"(
    cached = manager:GetAssetCache("B/two.txt")
    found, bundleName, assetName = manager:MapAssetPath("B/three.txt")
    deps = manager.curManifest:GetAllDependencies("b.assetbundle")
    sequence = loader.Sequence
    loader:Dispose())");
  EXPECT_TRUE(LuaTrue("first == 0 and loader ~= nil"));
  EXPECT_TRUE(LuaTrue("cached.text == 'two' and cached.name ~= nil"));
  EXPECT_TRUE(LuaTrue("found == true and bundleName == 'b.assetbundle' and assetName == 'B/three.txt'"));
  EXPECT_TRUE(LuaTrue("#deps == 1 and deps[1] == 'd.assetbundle'"));
  EXPECT_TRUE(LuaTrue("math.type(sequence) == 'integer' and sequence >= 1"));
}

// Follows the counts of a resident bundle. When the loader is done, r.assetbundle has no holder
// left but stays open, and d.assetbundle keeps the one count that r took on it. Closing r gives
// that count back, d falls to 0 and is closed as well.
TEST_F(AssetBindingsTest, AScriptClosesAnUnusedResidentBundleWithTheDefaultArguments) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    loader = manager:LoadAssetBundleAsync("r.assetbundle"))");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("loader:IsDone()"); }));
  Run("loader:Dispose()");
  // One more frame gives the manager a chance to close the bundle, which now has no holder; being
  // resident, it must stay.
  player.Step(0.016);
  EXPECT_TRUE(LuaTrue("manager:IsAssetBundleResident('r.assetbundle') and manager:IsAssetBundleLoaded('r.assetbundle')"));
  Run("closed = manager:UnloadUnusedAssetBundle('r.assetbundle')");
  EXPECT_TRUE(LuaTrue("closed == true and not manager:IsAssetBundleLoaded('d.assetbundle')"))
      << "the dependency goes with the bundle (defaults: keep the loaded objects, release the dependencies)";
  EXPECT_TRUE(LuaTrue("manager:GetAssetCache('R/res.txt').text == 'res'")) << "objects kept";
}

// Covers a mapped asset, a path missing from the map, which yields nil instead of a loader, and a
// plain file request. The signature file is text of 128 hex digits, two for each of its 64 bytes.
TEST_F(AssetBindingsTest, AScriptLoadsOneAssetAndReadsAFileRequest) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    assetLoader = manager:LoadAssetAsync("D/font.txt")
    missing = manager:LoadAssetAsync("Nowhere/x.txt")
    request = manager:RequestAssetFileAsync("AssetBundles.sig"))");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("assetLoader.isDone and request:IsDone()"); }));
  EXPECT_TRUE(LuaTrue("assetLoader.asset.text == 'font' and assetLoader.AssetName == 'D/font.txt'"));
  EXPECT_TRUE(LuaTrue("missing == nil"));
  EXPECT_TRUE(LuaTrue("request.error == nil and #request.text == 128 and request.url:find('^file://') ~= nil"));
  Run("assetLoader:Dispose() request:Dispose()");
}

// Each case is a complete Lua comparison, so a failure prints the rule that broke. An empty path
// has no bundle name, and the empty optional arrives in Lua as nil.
TEST_F(AssetBindingsTest, NamingRulesAndConfigurationReachScripts) {
  struct Case {
    const char* expression;
  };
  for (const Case& c : {
           Case{"Native.AssetBundleUtility.AssetBundlePathToAssetBundleName('Lua') == 'lua.assetbundle'"},
           Case{"Native.AssetBundleUtility.AssetBundlePathToAssetBundleName('') == nil"},
           Case{"Native.AssetBundleUtility.PackagePathToAssetsPath('Config/ptcl.json') == 'Assets/AssetBundles/Config/ptcl.json'"},
           Case{"Native.AssetBundleUtility.IsPackagePath('Assets/AssetBundles/x') == true"},
           Case{"Native.AssetBundleConfig.AssetsPathMapFileName == 'AssetsMap.bytes'"},
           Case{"Native.AssetBundleConfig.IsEditorMode == false"},
           Case{"Native.AssetBundleManager.ManifestBundleName == 'AssetBundles'"},
       }) {
    EXPECT_TRUE(LuaTrue(c.expression)) << c.expression;
  }
}

TEST_F(AssetBindingsTest, AnAssetUnloadedWithItsBundleIsDetectedAndRaisesWhenUsed) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    loader = manager:LoadAssetBundleAsync("r.assetbundle"))");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("loader:IsDone()"); }));
  Run(R"(
    asset = manager:GetAssetCache("R/res.txt")
    loader:Dispose())");
  player.Step(0.016);
  EXPECT_TRUE(LuaTrue("not Native.IsNull(asset) and asset.text == 'res'"));
  // The second argument asks for the loaded objects to be destroyed with the bundle; left at its
  // default, it would keep the asset alive.
  Run("manager:UnloadUnusedAssetBundle('r.assetbundle', true)");
  EXPECT_TRUE(LuaTrue("Native.IsNull(asset)"));
  // DoString is called directly because the error is the expected outcome; Run would count it as a
  // failure.
  const LuaEnv::RunResult used = env.DoString("return asset.text");
  EXPECT_FALSE(used.ok);
  EXPECT_NE(used.error.find("destroyed"), std::string::npos) << used.error;
}

// An object put back into its pool twice could be handed to two loads at once. For each of the
// three classes, the second Dispose must therefore be refused, the old Lua value must raise on
// use, and the next two loads must get different objects.
TEST_F(AssetBindingsTest, ASecondDisposeIsRefusedAndTheNextLoadsGetTheirOwnObjects) {
  Start();
  struct Case {
    const char* className;
    const char* make;  // makes `op` (and `other`) from `manager`
    const char* staleUse;
  };
  for (const Case& c : {
           Case{"AssetBundleAsyncLoader", "manager:LoadAssetBundleAsync('s%d.assetbundle')", "return op.assetbundleName"},
           Case{"AssetAsyncLoader", "manager:LoadAssetAsync('S/%d.txt')", "return op.AssetName"},
           Case{"ResourceWebRequester", "manager:RequestAssetFileAsync('s%d.assetbundle')", "return op.text"},
       }) {
    SCOPED_TRACE(c.className);
    // Puts n into the single %d of the pattern: for 0, the first case becomes
    // manager:LoadAssetBundleAsync('s0.assetbundle'). Each number names content of its own, so the
    // loads do not share a bundle or a cached asset.
    auto make = [&](int n) {
      char code[128];
      std::snprintf(code, sizeof code, c.make, n);
      return std::string(code);
    };
    Run("manager = Native.AssetBundleManager.Instance\nop = " + make(0));
    ASSERT_TRUE(StepUntil([&] { return LuaTrue("op:IsDone()"); }));
    // Emptied so that the message looked for next can only come from the two Dispose calls.
    errors.clear();
    Run("op:Dispose() op:Dispose()");
    EXPECT_TRUE(Logged(std::string(c.className) + " was already disposed; the second Dispose is refused"));
    EXPECT_TRUE(LuaTrue("Native.IsNull(op)"));
    const LuaEnv::RunResult stale = env.DoString(c.staleUse);
    EXPECT_FALSE(stale.ok);
    EXPECT_NE(stale.error.find(std::string(c.className) + " used after it was disposed"), std::string::npos)
        << stale.error;

    // Put back once, the object serves one of the next two loads, never both.
    Run("first = " + make(1) + "\nsecond = " + make(2));
    EXPECT_TRUE(LuaTrue("not rawequal(first, second) and first.Sequence ~= second.Sequence"));
    // A new load may well reuse the native object that op stood for. The old Lua value must not
    // come back to life with it, so it stays null and differs from both new values. rawequal
    // compares the values themselves and bypasses any __eq.
    EXPECT_TRUE(LuaTrue("not rawequal(first, op) and not rawequal(second, op) and Native.IsNull(op)"));
    ASSERT_TRUE(StepUntil([&] { return LuaTrue("first:IsDone() and second:IsDone()"); }));
    Run("first:Dispose() second:Dispose()");
  }
}

TEST_F(AssetBindingsTest, ADisposeWhileTheManagerStillAdvancesTheLoaderIsRefused) {
  Start();
  // Everything happens in one script, without a frame in between, so the manager still has the
  // first loader in its list when Dispose is called.
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    early = manager:LoadAssetBundleAsync("s3.assetbundle")
    early:Dispose()
    other = manager:LoadAssetBundleAsync("s4.assetbundle"))");
  EXPECT_TRUE(Logged("AssetBundleAsyncLoader is still in progress; Dispose is refused until it is done"));
  EXPECT_TRUE(LuaTrue("not rawequal(early, other) and early.Sequence ~= other.Sequence"));
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("early:IsDone() and other:IsDone()"); }));
  // Clears the refusal logged above; from here on an empty list means that both late Dispose calls
  // were accepted.
  errors.clear();
  Run("early:Dispose() other:Dispose()");
  EXPECT_TRUE(errors.empty()) << "done, they go back to their pool";
  EXPECT_TRUE(LuaTrue("Native.IsNull(early) and Native.IsNull(other)"));
  // The refused Dispose must not disturb the counts. The load took two, one for the request and
  // one for the loader; each was given back when its part finished, and at 0 the bundle, which is
  // not resident, was closed.
  EXPECT_EQ(manager->GetReferenceCount("s3.assetbundle"), 0);
  EXPECT_FALSE(manager->IsAssetBundleLoaded("s3.assetbundle"));
}

TEST_F(AssetBindingsTest, LoadersPolledAfterTheirManagerIsDestroyedFinishWithoutContent) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    loader = manager:LoadAssetBundleAsync("b.assetbundle")
    assetLoader = manager:LoadAssetAsync("D/font.txt"))");
  // Destroyed before any frame has run, so neither loader has content yet. No manager advances
  // them from here on; the script's own Update calls must bring them to their end, with nil as the
  // result.
  DestroyImmediate(manager->gameObject());
  Run("loader:Update() assetLoader:Update()");
  EXPECT_TRUE(LuaTrue("loader:IsDone() and loader.assetbundle == nil"));
  EXPECT_TRUE(LuaTrue("assetLoader:IsDone() and assetLoader.asset == nil"));
  Run("loader:Dispose() assetLoader:Dispose()");
}

// A changed copy lies in the download folder before the start. Both kinds of request locate the
// bundle through the manifest, so both must notice that its hash differs, log it and answer with
// the packaged copy, which the url and the text of the asset then prove.
TEST_F(AssetBindingsTest, AScriptsRequestOfATamperedDownloadGetsThePackagedCopy) {
  testing::fs::create_directories(persistent_ + "/AssetBundles");
  WriteBytes(persistent_ + "/AssetBundles/b.assetbundle", Bundle({{"B/one.txt", "evil"}}));
  Start();
  // The arguments false, true mean not restricted to the packaged files, and opened as a bundle.
  for (const char* request : {"manager:RequestAssetBundleAsync('b.assetbundle')",
                              "manager:RequestAssetFileAsync('b.assetbundle', false, true)"}) {
    SCOPED_TRACE(request);
    errors.clear();
    Run(std::string("manager = Native.AssetBundleManager.Instance\nrequest = ") + request);
    ASSERT_TRUE(StepUntil([&] { return LuaTrue("request:IsDone()"); }));
    EXPECT_TRUE(Logged("Bundle b.assetbundle at file://" + persistent_ +
                       "/AssetBundles/b.assetbundle does not match the manifest's hash; it is not used"));
    EXPECT_TRUE(LuaTrue("request.error == nil and request.url == '" + URLSetting::OLD_ASSETBUNDLE_URL + "b.assetbundle'"));
    EXPECT_TRUE(LuaTrue("request.assetbundle:LoadAsset('Assets/AssetBundles/B/one.txt').text == 'one'"));
    Run("request:Dispose()");
  }
}

// A 16-bit mono PCM WAV of two frames.
std::string TwoFrameWav() {
  std::string wav = "RIFF";
  // Appends the lowest width bytes of v, least significant first, as WAV requires: le(0x1000, 2)
  // writes 00 10.
  auto le = [&](std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
  };
  // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for the
  // data header make 36, plus 4 bytes of samples.
  le(36 + 4, 4);
  wav += "WAVEfmt ";
  // Format chunk of 16 bytes: PCM, one channel, 8000 frames a second, 16000 bytes a second (8000
  // times 2), 2 bytes a frame, 16 bits a sample.
  le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);
  wav += "data";
  // Two samples of 2 bytes each: 4096 and, read as signed, -4096.
  le(4, 4), le(0x1000, 2), le(0xf000, 2);
  return wav;
}

// The requested type does not filter what is returned: the clip comes back in each case with its
// length and frequency. Only the type AudioClip also loads its sample data at once.
TEST_F(AssetBindingsTest, AnAudioClipLoadedAtOnceForTheAudioClipTypeHasItsSamples) {
  // The bundle d.assetbundle now holds a sound under the name the map lists for it.
  WriteBytes(packaged_ + "/d.assetbundle", Bundle({{"D/font.txt", TwoFrameWav()}}, AssetType::AudioClip));
  Start();
  const struct {
    const char* call;
    bool dataLoaded;
  } cases[] = {
      {"manager:LoadAssetFromFile('D/font.txt', 'AudioClip')", true},
      {"manager:LoadAssetFromFile('D/font.txt')", false},
      {"manager:LoadAssetFromFile('D/font.txt', 'Texture2D')", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // A cached asset is returned before the type is looked at, so without this the later cases
    // would get the clip of the first, samples included.
    manager->ClearAssetsCache();
    Run(std::string("manager = Native.AssetBundleManager.Instance\nclip = ") + c.call);
    EXPECT_TRUE(LuaTrue("clip.samples == 2 and clip.frequency == 8000"));
    auto* clip = dynamic_cast<AudioClip*>(manager->GetAssetCache("D/font.txt"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->isAudioDataLoaded(), c.dataLoaded);
  }
  // The clip is cached by now, yet the call raises: the type name is converted before the
  // manager's method runs.
  const LuaEnv::RunResult unknown = env.DoString("return manager:LoadAssetFromFile('D/font.txt', 'Sound')");
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find("unknown asset type 'Sound'"), std::string::npos) << unknown.error;
  // The last argument loads the whole bundle, which is why B/two.txt is cached although only
  // B/one.txt was asked for.
  Run("loader = manager:LoadAssetAsync('B/one.txt', 'TextAsset', true)");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("loader:IsDone()"); }));
  EXPECT_TRUE(LuaTrue("loader.asset.text == 'one' and manager:GetAssetCache('B/two.txt').text == 'two'"));
  Run("loader:Dispose()");
}

// The four GBK bytes must reach scripts unchanged in bytes and as two characters in text. An HTTP
// error sets error but must not hide the body the server sent with it.
TEST_F(AssetBindingsTest, ARequestsTextFollowsTheResponsesCharsetAndAnErrorAnswerKeepsItsBody) {
  LocalHttpServer server;
  server.Get("/notice", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("\xc8\xfd\xb9\xfa", "text/plain; charset=GBK");  // 三国 in GBK
  });
  server.Get("/gone", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("no such notice", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  Start();
  Run("manager = Native.AssetBundleManager.Instance\n"
      "notice = manager:DownloadWebResourceAsync('" + server.Url("/notice") + "')\n"
      "gone = manager:DownloadWebResourceAsync('" + server.Url("/gone") + "')");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("notice:IsDone() and gone:IsDone()"); }));
  EXPECT_TRUE(LuaTrue("notice.error == nil and notice.text == '三国' and #notice.bytes == 4"));
  EXPECT_TRUE(LuaTrue("gone.error == 'HTTP/1.1 404 Not Found' and gone.text == 'no such notice'"));
  Run("notice:Dispose() gone:Dispose()");
}

TEST_F(AssetBindingsTest, AScriptReadsAManifestFromARequestedManifestBundle) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    request = manager:RequestAssetBundleAsync("AssetBundles"))");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("request:IsDone()"); }));
  errors.clear();
  // The count is taken before the nil load. Passing nil must log an error and not raise, otherwise
  // Run would fail.
  Run(R"(
    other = manager.curManifest
    other:LoadFromAssetbundle(request.assetbundle)
    count = other:Length()
    other:LoadFromAssetbundle(nil)
    request:Dispose())");
  EXPECT_TRUE(LuaTrue("count == 12"));
  EXPECT_TRUE(Logged("Manifest LoadFromAssetbundle assetbundle null!"));
}

}  // namespace
}  // namespace kingdoms
