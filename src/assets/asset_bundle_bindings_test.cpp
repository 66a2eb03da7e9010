// Scripts loading content through the bound asset bundle manager, against real bundles.
#include <gtest/gtest.h>

#include "assets/asset_bundle_bindings.h"
#include "assets/asset_manager_fixture.h"
#include "platform/assets/asset_type_bindings.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

class AssetBindingsTest : public testing::AssetManagerFixture {
 protected:
  AssetBindingsTest() {
    RegisterEngineBindings(env);
    RegisterAssetTypeBindings(env);
    RegisterAssetBundleBindings(env);
  }
  void TearDown() override { EXPECT_TRUE(stackCheck_.Balanced()) << "stack off by " << stackCheck_.Surplus(); }

  void Run(const std::string& code) {
    const LuaEnv::RunResult result = env.DoString(code);
    ASSERT_TRUE(result.ok) << code << "\n" << result.error;
  }
  bool LuaTrue(const std::string& expression) {
    Run("__result = " + expression);
    return env.GetGlobal<bool>("__result").value_or(false);
  }

  LuaEnv env;

 private:
  LuaStackCheck stackCheck_{env.L()};
};

TEST_F(AssetBindingsTest, AScriptLoadsABundleWaitsForItsLoaderAndReadsTheCachedAssets) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    loader = manager:LoadAssetBundleAsync("b.assetbundle")
    first = loader.progress)");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("loader:IsDone()"); }));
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

TEST_F(AssetBindingsTest, AScriptClosesAnUnusedResidentBundleWithTheDefaultArguments) {
  Start();
  Run(R"(
    manager = Native.AssetBundleManager.Instance
    loader = manager:LoadAssetBundleAsync("r.assetbundle"))");
  ASSERT_TRUE(StepUntil([&] { return LuaTrue("loader:IsDone()"); }));
  Run("loader:Dispose()");
  player.Step(0.016);
  EXPECT_TRUE(LuaTrue("manager:IsAssetBundleResident('r.assetbundle') and manager:IsAssetBundleLoaded('r.assetbundle')"));
  Run("closed = manager:UnloadUnusedAssetBundle('r.assetbundle')");
  EXPECT_TRUE(LuaTrue("closed == true and not manager:IsAssetBundleLoaded('d.assetbundle')"))
      << "the dependency goes with the bundle (defaults: keep the loaded objects, release the dependencies)";
  EXPECT_TRUE(LuaTrue("manager:GetAssetCache('R/res.txt').text == 'res'")) << "objects kept";
}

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
  Run("manager:UnloadUnusedAssetBundle('r.assetbundle', true)");
  EXPECT_TRUE(LuaTrue("Native.IsNull(asset)"));
  const LuaEnv::RunResult used = env.DoString("return asset.text");
  EXPECT_FALSE(used.ok);
  EXPECT_NE(used.error.find("destroyed"), std::string::npos) << used.error;
}

}  // namespace
}  // namespace kingdoms
