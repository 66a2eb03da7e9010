// The Lua host on real content: scripts scrambled with the script key in a real script bundle,
// mapped by the asset map and loaded through the asset bundle manager.
#include "scripting/lua_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "assets/asset_bundle_bindings.h"
#include "assets/asset_manager_fixture.h"
#include "diagnostics/utility_game.h"
#include "platform/assets/asset_type_bindings.h"
#include "platform/core/scene.h"
#include "platform/lua/lua_stack_check.h"
#include "scripting/lua_updater.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Not zero, so the XOR changes every byte and a loader that skipped descrambling would hand Lua
// garbage. It fits in the one byte that CustomLoader keeps of the key.
constexpr int kScriptKey = 0x6D;

using Scripts = std::map<std::string, std::string>;  // module name -> source

// The scripts report through LogWarning, whose lines the tests read back from `errors` in order.
// The load counters are globals, so they count runs within one environment and start again from
// nil in a new one. Err.Runtime fails on its second line so that a test can check the reported
// position.
Scripts DefaultScripts() {
  return {
      {"Common.Main",
       "loads = (loads or 0) + 1\n"
       "function Update(dt, udt) Native.Debug.LogWarning('tick') end\n"
       "UtilityCSCallLua = {}\n"
       "return {}\n"},
      {"Hotfix.HotfixMain",
       "hotfixLoads = (hotfixLoads or 0) + 1\n"
       "HotfixMain = {Start = function() Native.Debug.LogWarning('hotfix start') end,\n"
       "              Stop = function() Native.Debug.LogWarning('hotfix stop') end}\n"},
      {"GameMain",
       "GameMain = {Start = function() Native.Debug.LogWarning('game start') end,\n"
       "            OnLevelWasLoaded = function() Native.Debug.LogWarning('level loaded') end,\n"
       "            OnApplicationQuit = function() Native.Debug.LogWarning('game quit') end}\n"},
      {"Err.Runtime", "local x = 1\nerror('boom')\n"},
  };
}

// Runs the host on packed scripts. The surfaces must be set before StartHost, because the
// environment takes the list while it is being made.
class LuaHostTest : public AssetManagerFixture {
 protected:
  // The program hands the host the asset layer's surfaces (see app/); so do these tests.
  LuaHostTest() { LuaManager::SetScriptSurfaces({&RegisterAssetTypeBindings, &RegisterAssetBundleBindings}); }
  // The key and the surface list are process-wide and outlive the fixture, so both are put back
  // for the tests that follow.
  ~LuaHostTest() override {
    BuildSettings::Current().scriptKey = previousKey_;
    LuaManager::SetScriptSurfaces({});
  }

  // Packs `scripts` into lua.assetbundle beside the fixture's bundles, starts the asset manager,
  // loads the script bundle with all its assets and creates the host.
  void StartHost(const Scripts& scripts) {
    TestBundle lua{"lua.assetbundle", {}, {}};
    for (const auto& [module, source] : scripts) {
      // Has to match the path CustomLoader builds: "Hotfix.HotfixMain" is packed as
      // "Lua/Hotfix/HotfixMain.lua.bytes".
      std::string path = module;
      std::replace(path.begin(), path.end(), '.', '/');
      const auto scrambled = UtilityGame::Encypt(
          std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()), kScriptKey);
      lua.assets.push_back({"Lua/" + path + ".lua.bytes", std::string(scrambled.begin(), scrambled.end())});
    }
    std::vector<TestBundle> all = bundles_;
    all.push_back(lua);
    WriteContent(packaged_, all);
    // CustomLoader reads the key at each load, so it must be in place before the first require.
    BuildSettings::Current().scriptKey = kScriptKey;
    Start();
    AssetBundleAsyncLoader* loader = manager->LoadAssetBundleAsync("lua.assetbundle", true);
    // The module loader only looks in the asset cache, so the bundle has to be completely loaded
    // before the host is used.
    ASSERT_TRUE(StepUntil([&] { return loader->IsDone(); }));
    loader->Dispose();
    // The first Instance() creates the host, and its Init makes the environment checked on the
    // next line.
    luaHost = LuaManager::Instance();
    ASSERT_NE(luaHost->GetLuaEnv(), nullptr);
    stackCheck_ = std::make_unique<LuaStackCheck>(luaHost->GetLuaEnv()->L());
    // Kept only to tell whether this environment still lives: its state() is null once the
    // environment is closed, and TearDown then skips the stack check.
    firstEnvironment_ = luaHost->CreateLuaTable();
    // Drops whatever startup logged, so each test sees only its own lines.
    errors.clear();
  }

  // The stack of the first environment is checked while it lives (a Restart replaces it).
  void TearDown() override {
    if (stackCheck_ && firstEnvironment_.state() != nullptr) {
      EXPECT_TRUE(stackCheck_->Balanced()) << "stack off by " << stackCheck_->Surplus();
    }
  }

  // The error lines written by the luaHost's SafeDoString.
  std::vector<std::string> ScriptErrors() const {
    std::vector<std::string> found;
    for (const std::string& e : errors) {
      // rfind limited to position 0 is a starts-with test. It is needed because `errors` also
      // holds warnings and the loader's own error lines.
      if (e.rfind(std::string(LuaManager::kScriptErrorPrefix) + " : ", 0) == 0) found.push_back(e);
    }
    return found;
  }
  int Count(const std::string& line) const { return static_cast<int>(std::count(errors.begin(), errors.end(), line)); }
  template <class T>
  std::optional<T> Global(const char* name) {
    // Asks the host for its current environment on every call, so after a Restart it reads the new
    // one. An unset global gives nullopt.
    return luaHost->GetLuaEnv()->GetGlobal<T>(name);
  }

  LuaManager* luaHost = nullptr;
  std::unique_ptr<LuaStackCheck> stackCheck_;
  LuaRef firstEnvironment_;
  // Taken while the fixture is constructed, before StartHost overwrites the key.
  int previousKey_ = BuildSettings::Current().scriptKey;
};

// The second LoadScript finds the module in package.loaded and leaves the counter at 1;
// ReloadScript removes that entry, and since the global survives, the rerun counts to 2.
TEST_F(LuaHostTest, RequiresAModuleOnceAndReloadsItOnRequest) {
  StartHost(DefaultScripts());
  luaHost->LoadScript("Common.Main");
  luaHost->LoadScript("Common.Main");
  EXPECT_EQ(Global<int>("loads"), 1);
  luaHost->ReloadScript("Common.Main");
  EXPECT_EQ(Global<int>("loads"), 2);
  EXPECT_TRUE(ScriptErrors().empty()) << errors.front();
}

// A module's chunk name is its script path, whereas text given to SafeDoString is named "chunk",
// which Lua shows as [string "chunk"]. The space before "stack traceback" is the one
// ScriptErrorLine inserts.
TEST_F(LuaHostTest, ScriptErrorsAreLoggedWithPrefixMessageAndTracebackAndNameTheScriptFile) {
  StartHost(DefaultScripts());
  luaHost->LoadScript("Err.Runtime");
  luaHost->SafeDoString("local t = nil; return t.field");
  const auto lines = ScriptErrors();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], StartsWith("LuaScriptError : Err/Runtime.lua:2: boom\n stack traceback:\n"));
  EXPECT_THAT(lines[1], StartsWith("LuaScriptError : [string \"chunk\"]:1: attempt to index a nil value"));
  EXPECT_THAT(lines[1], HasSubstr("\n stack traceback:\n"));
}

TEST_F(LuaHostTest, SyntaxErrorInGameMainLogsTwoLinesAndStillStartsTheGame) {
  Scripts scripts = DefaultScripts();
  scripts["GameMain"] = "GameMain = {Start = function() end\n";  // unclosed table
  StartHost(scripts);
  // The failed require gives the first line. It also leaves the global GameMain nil, so the
  // GameMain.Start() that follows gives the second.
  luaHost->StartGame();
  const auto lines = ScriptErrors();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("error loading module 'GameMain' from script 'GameMain.lua'"));
  EXPECT_THAT(lines[0], HasSubstr("GameMain.lua:"));
  EXPECT_THAT(lines[1], HasSubstr("attempt to index a nil value (global 'GameMain')"));
  EXPECT_TRUE(luaHost->HasGameStart);
}

// Covers both ways CustomLoader gives up: a path the asset map does not know, and a mapped asset
// that is not cached. Each logs the loader's own line, and the failing require adds one script
// error.
TEST_F(LuaHostTest, MissingModulesAndUnloadedScriptsLogTheLoaderErrors) {
  StartHost(DefaultScripts());
  luaHost->LoadScript("Nope.Mod");
  EXPECT_EQ(Count("MapAssetPath failed : Lua/Nope/Mod.lua.bytes"), 1);
  ASSERT_EQ(ScriptErrors().size(), 1u);
  EXPECT_THAT(ScriptErrors()[0], HasSubstr("module 'Nope.Mod' not found"));

  errors.clear();
  manager->ClearAssetsCache();  // mapped, but no longer in the asset cache
  luaHost->LoadScript("GameMain");
  EXPECT_EQ(Count("Load lua script failed : Lua/GameMain.lua.bytes, You should preload lua assetbundle first!!!"), 1);
  ASSERT_EQ(ScriptErrors().size(), 1u);
  EXPECT_THAT(ScriptErrors()[0], HasSubstr("module 'GameMain' not found"));
}

TEST_F(LuaHostTest, ScriptsOfTheHostReachTheWholeSurface) {
  // Common.Main loads an asset through the bundle manager, waits for the loader with a
  // RoutineRunner, and passes the text over the event bus.
  Scripts scripts = DefaultScripts();
  scripts["Common.Main"] =
      "local runner = Native.LuaHelper.AddMissingComponent(Native.GameObject.Create('Runner'), 'RoutineRunner')\n"
      "Native.Messenger.AddListener(Native.MessageName.MN_TEST_MSG, function() received = loaded end)\n"
      "local loader = Native.AssetBundleManager.Instance:LoadAssetAsync('B/two.txt')\n"
      "runner:YieldAndCallback(loader, function()\n"
      "  loaded = loader.asset.text\n"
      "  loader:Dispose()\n"
      "  Native.Messenger.Broadcast(Native.MessageName.MN_TEST_MSG)\n"
      "end)\n";
  StartHost(scripts);
  luaHost->OnInit();
  // The load and its callback take frames, so the player is stepped until the end of the chain
  // shows. Only the message listener sets `received`, so its value proves that loader, runner and
  // event bus all worked.
  ASSERT_TRUE(StepUntil([&] { return Global<std::string>("received").has_value(); }));
  EXPECT_EQ(Global<std::string>("received"), "two");
  EXPECT_TRUE(ScriptErrors().empty());
}

// The surfaces handed over reach every environment the host makes, a Restart's too; handing over
// a new list replaces the old one instead of adding to it.
TEST_F(LuaHostTest, HandedOverSurfacesReachEveryEnvironmentAndANewListReplacesTheOld) {
  StartHost(DefaultScripts());
  // Evaluated afresh in each environment; each of the three words tells whether one class was
  // registered there.
  const char* kSurfaces = "tostring(Native.AssetBundleManager ~= nil) .. tostring(Native.TextAsset ~= nil) .. "
                          "tostring(Native.LuaManager ~= nil)";
  luaHost->SafeDoString(std::string("seen = ") + kSurfaces);
  EXPECT_EQ(Global<std::string>("seen"), "truetruetrue");
  luaHost->Restart();
  luaHost->SafeDoString(std::string("seen = ") + kSurfaces);
  EXPECT_EQ(Global<std::string>("seen"), "truetruetrue");

  // Set twice to show that a repeated list does no harm. The running environment keeps its
  // classes; only the Restart below picks the new list up.
  LuaManager::SetScriptSurfaces({&RegisterAssetTypeBindings});
  LuaManager::SetScriptSurfaces({&RegisterAssetTypeBindings});
  luaHost->Restart();
  luaHost->SafeDoString(std::string("seen = ") + kSurfaces);
  // AssetBundleManager goes with the surface left out of the list, TextAsset comes from the one
  // that stayed, and LuaManager belongs to the host's own classes.
  EXPECT_EQ(Global<std::string>("seen"), "falsetruetrue") << "only the host's own classes and the list given";
}

TEST_F(LuaHostTest, ModulesOnDiskAreNeverLoaded) {
  StartHost(DefaultScripts());
  std::ofstream(folder_.Path() + "/Disk.lua") << "fromDisk = true\n";
  // Points Lua's usual file search straight at Disk.lua. That the module is still not found shows
  // that require does not fall back to files.
  luaHost->SafeDoString("package.path = '" + folder_.Path() + "/?.lua'");
  luaHost->LoadScript("Disk");
  EXPECT_EQ(Global<bool>("fromDisk"), std::nullopt);
  ASSERT_EQ(ScriptErrors().size(), 1u);
  EXPECT_THAT(ScriptErrors()[0], HasSubstr("module 'Disk' not found"));
}

TEST_F(LuaHostTest, StartSequenceRunsMainHotfixAndGameAndForwardsSceneLoadsAndQuitOnlyOnceStarted) {
  StartHost(DefaultScripts());
  SceneManager::RegisterScene("Battle", [](Scene&) {});
  luaHost->OnInit();
  luaHost->StartHotfix(false);
  luaHost->QuitLua();
  SceneManager::LoadScene("Battle");
  // QuitLua stops the hotfix whether or not a game runs, hence "hotfix stop"; the game's quit and
  // the scene load are dropped because HasGameStart is false.
  EXPECT_THAT(errors, ElementsAre("hotfix start", "hotfix stop")) << "no game yet: quit and loads are not forwarded";

  errors.clear();
  luaHost->StartHotfix(true);
  EXPECT_EQ(Global<int>("hotfixLoads"), 2) << "a restarted hotfix is required again";
  luaHost->StartGame();
  SceneManager::LoadScene("Battle");
  luaHost->QuitLua();
  // The restart stops the old hotfix before loading and starting the new one, and the quit stops
  // the hotfix before the game hears of it.
  EXPECT_THAT(errors, ElementsAre("hotfix stop", "hotfix start", "game start", "level loaded", "hotfix stop", "game quit"));

  errors.clear();
  luaHost->Restart();
  EXPECT_FALSE(luaHost->HasGameStart);
  EXPECT_EQ(Global<int>("loads"), 1) << "Common.Main runs in the new environment";
  EXPECT_EQ(Global<int>("hotfixLoads"), std::nullopt) << "Restart does not start the hotfix";
  luaHost->StartGame();
  SceneManager::LoadScene("Battle");
  // The leading "hotfix stop" comes from Restart, run in the old environment before it is closed.
  // A single "level loaded" shows that the listener was neither lost nor added twice.
  EXPECT_THAT(errors, ElementsAre("hotfix stop", "game start", "level loaded"))
      << "scene loads are forwarded after a restart too";
}

TEST_F(LuaHostTest, CallLuaFunctionCachesFoundAndMissingFunctionsButNotMissingModules) {
  StartHost(DefaultScripts());
  // Good only until the Restart at the end of this test, which destroys the environment it refers
  // to.
  LuaEnv& env = *luaHost->GetLuaEnv();

  // A missing: absent, nothing cached, so defining it later is seen.
  auto missingModule = luaHost->CallLuaFunction("A.B", "f");
  EXPECT_TRUE(missingModule.ok);
  EXPECT_FALSE(missingModule.value.has_value());
  luaHost->SafeDoString("A = {B = {f = function(x) return x * 2, 'two' end}}");
  auto found = luaHost->CallLuaFunction("A.B", "f", 21);
  ASSERT_TRUE(found.ok && found.value);
  // f returns 21 * 2 = 42 and 'two', and both results arrive in order.
  ASSERT_EQ(found.value->size(), 2u);
  (*found.value)[0].Push(env.L());
  EXPECT_EQ(lua_tointeger(env.L(), -1), 42);
  lua_pop(env.L(), 1);

  // Found functions are cached: replacing the Lua function changes nothing for the key.
  luaHost->SafeDoString("A.B.f = function() return 0 end");
  auto cached = luaHost->CallLuaFunction("A.B", "f", 1);
  ASSERT_TRUE(cached.value);
  (*cached.value)[0].Push(env.L());
  // The cached original still answers: 1 * 2 = 2, where the replacement would have given 0.
  EXPECT_EQ(lua_tointeger(env.L(), -1), 2);
  lua_pop(env.L(), 1);

  // A.B present, g missing: the miss is cached.
  EXPECT_FALSE(luaHost->CallLuaFunction("A.B", "g").value);
  luaHost->SafeDoString("A.B.g = function() return 1 end");
  EXPECT_FALSE(luaHost->CallLuaFunction("A.B", "g").value) << "a miss stays a miss";

  // No module: the global table.
  luaHost->SafeDoString("function Top() return 'top' end");
  auto top = luaHost->CallLuaFunction("", "Top");
  ASSERT_TRUE(top.value);
  ASSERT_EQ(top.value->size(), 1u);

  // Errors are not swallowed.
  luaHost->SafeDoString("function Fails() error('bad call') end");
  errors.clear();
  auto failed = luaHost->CallLuaFunction("", "Fails");
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.error, HasSubstr("bad call"));
  // FinishCall logs the error once in addition to returning it.
  EXPECT_EQ(ScriptErrors().size(), 1u);

  // A new environment starts with an empty cache.
  luaHost->Restart();
  // Defines the same "A.B.g" that was cached as missing above; it is found now because the restart
  // emptied the cache.
  luaHost->SafeDoString("A = {B = {g = function() return 1 end}}");
  EXPECT_TRUE(luaHost->CallLuaFunction("A.B", "g").value);
}

// A class-style module: the function is inherited from a base class through __index, and the
// module itself is reached through a table's __index; both are found as Lua indexing finds them.
TEST_F(LuaHostTest, CallLuaFunctionFindsFunctionsAndModulesThroughMetatables) {
  StartHost(DefaultScripts());
  // Army has no Describe of its own and Game has no Units of its own, so a lookup that ignored
  // __index would miss both.
  luaHost->SafeDoString(
      "local Base = {}\n"
      "Base.__index = Base\n"
      "function Base.Describe(x) return 'base ' .. x end\n"
      "Army = setmetatable({}, Base)\n"
      "Game = setmetatable({}, {__index = {Units = Army}})");
  for (const char* module : {"Army", "Game.Units"}) {
    SCOPED_TRACE(module);
    auto found = luaHost->CallLuaFunction(module, "Describe", 3);
    ASSERT_TRUE(found.ok && found.value);
    ASSERT_EQ(found.value->size(), 1u);
    lua_State* L = luaHost->GetLuaEnv()->L();
    (*found.value)[0].Push(L);
    EXPECT_STREQ(lua_tostring(L, -1), "base 3");
    // The value pushed for the check must come off again, or TearDown reports an unbalanced stack.
    lua_pop(L, 1);
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaHostTest, ScriptsCallFunctionsByPathAndGetTheirErrors) {
  StartHost(DefaultScripts());
  // f returns 5, nil and 'z'. The nil leaves a hole in the result table, so the count travels in
  // r.n instead of depending on the length operator. The pcall passes m explicitly because the
  // method is called without the colon.
  luaHost->SafeDoString(
      "A = {B = {f = function(x, y) return x + y, nil, 'z' end, bad = function() error('inner') end}}\n"
      "local m = Native.LuaManager.Instance\n"
      "local r = m:CallLuaFunction('A.B', 'f', 2, 3)\n"
      "sum, n, third = r[1], r.n, r[3]\n"
      "absent = m:CallLuaFunction('A.X', 'f') == nil\n"
      "local ok, err = pcall(m.CallLuaFunction, m, 'A.B', 'bad')\n"
      "raised = not ok and err:find('inner') ~= nil\n"
      "names = Native.LuaManager.commonMainScriptName .. ',' .. Native.LuaManager.hotfixMainScriptName\n"
      "bundle = m.AssetbundleName\n"
      "local source, path = Native.LuaManager.CustomLoader('Err.Runtime')\n"
      "loaded = path .. '|' .. source:sub(1, 11)\n");
  // The 'inner' error is raised into the script's own pcall and leaves no script error line.
  EXPECT_TRUE(ScriptErrors().empty()) << errors.front();
  EXPECT_EQ(Global<int>("sum"), 5);
  EXPECT_EQ(Global<int>("n"), 3);
  EXPECT_EQ(Global<std::string>("third"), "z");
  EXPECT_EQ(Global<bool>("absent"), true);
  EXPECT_EQ(Global<bool>("raised"), true);
  EXPECT_EQ(Global<std::string>("names"), "Common.Main,Hotfix.HotfixMain");
  EXPECT_EQ(Global<std::string>("bundle"), "lua.assetbundle");
  // The first 11 characters of the descrambled source are "local x = 1"; the loader also gives
  // scripts the rewritten path.
  EXPECT_EQ(Global<std::string>("loaded"), "Err/Runtime.lua|local x = 1");
}

TEST_F(LuaHostTest, ARestartAskedByAScriptHappensAtTheNextFrame) {
  StartHost(DefaultScripts());
  luaHost->OnInit();
  luaHost->StartGame();
  LuaEnv* before = luaHost->GetLuaEnv();
  // The call only records the request, so the statement after it still runs in the same
  // environment.
  luaHost->SafeDoString("Native.LuaManager.Instance:Restart(); stillHere = true");
  EXPECT_EQ(luaHost->GetLuaEnv(), before);
  EXPECT_EQ(Global<bool>("stillHere"), true) << "the running script finishes in its own environment";
  // One step reaches the host's Update, which carries out the restart and runs Common.Main anew,
  // so `loads` is 1 again.
  player.Step(0.016);
  ASSERT_NE(luaHost->GetLuaEnv(), nullptr);
  EXPECT_EQ(Global<bool>("stillHere"), std::nullopt) << "a new environment";
  EXPECT_EQ(Global<int>("loads"), 1);
  EXPECT_FALSE(luaHost->HasGameStart);
}

TEST_F(LuaHostTest, EachFrameFreesTheReferencesReleasedOnOtherThreads) {
  StartHost(DefaultScripts());
  LuaRef table = luaHost->CreateLuaTable();
  // Overwriting the handle on another thread may not touch the Lua state, so the release is
  // queued. The join makes sure it has been queued before the count is read.
  std::thread([dropped = std::move(table)]() mutable { dropped = LuaRef(); }).join();
  EXPECT_EQ(luaHost->GetLuaEnv()->QueuedReleaseCount(), 1u);
  // The host's Update calls Tick, which works off the queue on the main thread.
  player.Step(0.016);
  EXPECT_EQ(luaHost->GetLuaEnv()->QueuedReleaseCount(), 0u);
}

TEST_F(LuaHostTest, AfterTeardownNothingRuns) {
  StartHost(DefaultScripts());
  luaHost->OnInit();
  player.Step(0.016);
  EXPECT_EQ(Count("tick"), 1) << "the ticker calls Common.Main's Update";
  luaHost->StartGame();
  ASSERT_TRUE(luaHost->HasGameStart);
  luaHost->OnDispose();
  // Cleared after the teardown, so any line found later was logged by an operation that should
  // have done nothing.
  errors.clear();

  EXPECT_EQ(luaHost->GetLuaEnv(), nullptr);
  luaHost->SafeDoString("Native.Debug.LogWarning('ran')");
  luaHost->LoadScript("GameMain");
  luaHost->StartGame();
  luaHost->StartHotfix(true);
  luaHost->QuitLua();
  player.StepFrames(3, 0.016);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(luaHost->HasGameStart) << "keeps its last value";
  EXPECT_TRUE(luaHost->CreateLuaTable().IsEmpty());
  // Having no environment counts as not found, not as an error: the call is ok but carries no
  // value.
  EXPECT_TRUE(luaHost->CallLuaFunction("", "Update").ok);
  EXPECT_FALSE(luaHost->CallLuaFunction("", "Update").value);
  // With nothing to call, these two wrappers answer with their own defaults, 35 and 0.
  EXPECT_EQ(UtilityCSCallLua::GetCanExitTime().value, 35);
  EXPECT_EQ(UtilityCSCallLua::OnNetConnectStateChanged(3).value, 0);
}

}  // namespace
}  // namespace kingdoms::testing
