/*
 * Runs script text and modules in one Lua environment and replaces that environment as a whole.
 * Text goes through SafeDoString, which logs a failure and returns, so LoadScript, StartGame and
 * the hotfix calls give their callers no sign of it; calls by path end in FinishCall, which hands
 * the error back too. A require reaches CustomLoader through the searcher that InitLuaEnv adds. A
 * null luaEnv is the shared torn-down state, and luaFunctionList has to be emptied with it because
 * its handles belong to that environment.
 */
#include "scripting/lua_manager.h"

#include <algorithm>

#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_utility.h"
#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "config/build_settings.h"
#include "platform/assets/text_asset.h"
#include "platform/core/player.h"
#include "platform/lua/engine_bindings.h"
#include "scripting/lua_helper_bindings.h"
#include "scripting/lua_module_searcher.h"
#include "scripting/lua_path.h"
#include "scripting/lua_updater.h"
#include "scripting/messenger_bindings.h"
#include "scripting/routine_runner_bindings.h"
#include "scripting/scripting_bindings.h"

namespace kingdoms {
namespace {

// A function-local static is built on first use, so the list can be filled before the host exists,
// whatever the order of static initialization.
std::vector<LuaManager::ScriptSurface>& ScriptSurfaces() {
  static std::vector<LuaManager::ScriptSurface> surfaces;
  return surfaces;
}

// The error line of a failed chunk: the environment reports "message\nstack traceback:\n...".
// The traceback is the last such section (the message itself may quote an earlier one).
std::string ScriptErrorLine(const std::string& error) {
  static constexpr std::string_view kTracebackStart = "\nstack traceback:";
  const size_t split = error.rfind(kTracebackStart);
  const std::string message = split == std::string::npos ? error : error.substr(0, split);
  // The + 1 drops the newline in front of the marker. "boom\nstack traceback:\n..." splits at 4:
  // the message is "boom" and the rest starts at 5. Without a marker the traceback is empty and
  // the line ends in "\n ".
  const std::string traceback = split == std::string::npos ? std::string() : error.substr(split + 1);
  return std::string(LuaManager::kScriptErrorPrefix) + " : " + message + "\n" + " " + traceback;
}

// The classes every environment of the host starts with: the engine and the host's own folder;
// the folders above add theirs through SetScriptSurfaces.
void RegisterHostSurface(LuaEnv& env) {
  RegisterEngineBindings(env);
  RegisterScriptingBindings(env);
  RegisterMessengerBindings(env);
  RegisterLuaHelperBindings(env);
  RegisterRoutineRunnerBindings(env);
}

}  // namespace

void LuaManager::SetScriptSurfaces(std::vector<ScriptSurface> surfaces) { ScriptSurfaces() = std::move(surfaces); }

void LuaManager::Init() {
  AssetbundleName =
      AssetBundleUtility::AssetBundlePathToAssetBundleName(AssetBundleUtility::PackagePathToAssetsPath(luaAssetbundleAssetName))
          .value_or(std::string());
  InitLuaEnv();
  SubscribeSceneLoaded();
}

void LuaManager::InitLuaEnv() {
  // Handles of a previous environment mean nothing in the new one.
  luaFunctionList.clear();
  // Dropped before the new one is built: if creation fails below, luaEnv stays null and script
  // calls do nothing.
  luaEnv.reset();
  HasGameStart = false;
  auto env = std::make_unique<LuaEnv>();
  if (env->IsDisposed()) {
    Logger::LogError("InitLuaEnv null!!!");
    return;
  }
  RegisterHostSurface(*env);
  for (ScriptSurface surface : ScriptSurfaces()) surface(*env);
  AddModuleSearcher(*env, &LuaManager::CustomLoader);
  // Published last, so GetLuaEnv gives nothing, rather than a half-registered environment, while
  // the surfaces register.
  luaEnv = std::move(env);
}

void LuaManager::OnInit() {
  if (!luaEnv) return;
  LoadScript(commonMainScriptName);
  LuaUpdater* updater = gameObject()->GetComponent<LuaUpdater>();
  // Restart comes through OnInit again; a ticker already on the object is reused, so restarts do
  // not pile up components.
  if (updater == nullptr) updater = gameObject()->AddComponent<LuaUpdater>();
  luaUpdater = Handle<LuaUpdater>(updater);
  // Common.Main may have torn the environment down through a native call.
  if (luaEnv) updater->OnInit(*luaEnv);
}

void LuaManager::LoadScript(std::string_view name) { SafeDoString("require('" + std::string(name) + "')"); }

void LuaManager::ReloadScript(std::string_view name) {
  // require skips a module that has an entry in package.loaded; clearing the entry makes the next
  // require run it again. Globals set by the earlier run stay.
  SafeDoString("package.loaded['" + std::string(name) + "'] = nil");
  LoadScript(name);
}

void LuaManager::SafeDoString(std::string_view text) {
  if (!luaEnv) return;
  const LuaEnv::RunResult result = luaEnv->DoString(text, "chunk");
  if (!result.ok) Logger::LogError(ScriptErrorLine(result.error));
}

void LuaManager::StartHotfix(bool restart) {
  if (!luaEnv) return;
  if (restart) {
    // Must precede the reload, which may replace the global HotfixMain; a later Stop would reach
    // the new table and leave the old hotfix running.
    StopHotfix();
    ReloadScript(hotfixMainScriptName);
  } else {
    LoadScript(hotfixMainScriptName);
  }
  SafeDoString("HotfixMain.Start()");
}

void LuaManager::StopHotfix() { SafeDoString("HotfixMain.Stop()"); }

void LuaManager::StartGame() {
  if (!luaEnv) return;
  LoadScript(gameMainScriptName);
  SafeDoString("GameMain.Start()");
  // Set even when the two calls above failed, so scene loads and the quit are forwarded from here
  // on regardless.
  HasGameStart = true;
}

void LuaManager::Restart() {
  StopHotfix();
  OnDispose();
  InitLuaEnv();
  // Teardown ends the scene-loaded forwarding; the new environment's game needs it again.
  SubscribeSceneLoaded();
  OnInit();
}

void LuaManager::QuitLua() {
  StopHotfix();
  if (luaEnv && HasGameStart) SafeDoString("GameMain.OnApplicationQuit()");
}

void LuaManager::OnDispose() {
  luaFunctionList.clear();
  // -1 means not subscribed, which lets teardown run twice and lets SubscribeSceneLoaded add a
  // fresh listener afterwards.
  if (sceneLoadedListener >= 0) {
    if (Player::CurrentOrNull() != nullptr) SceneManager::RemoveSceneLoadedListener(sceneLoadedListener);
    sceneLoadedListener = -1;
  }
  // The ticker was handed a reference to *luaEnv in OnInit, so it is told to let go before the
  // environment is closed.
  if (LuaUpdater* updater = luaUpdater.Get()) updater->OnDispose();
  // Closing a Lua 5.4 state cannot fail: errors of finalizers become warnings inside lua_close.
  if (luaEnv) {
    luaEnv->Dispose();
    luaEnv.reset();
  }
}

void LuaManager::SubscribeSceneLoaded() {
  if (sceneLoadedListener >= 0) return;
  sceneLoadedListener = SceneManager::AddSceneLoadedListener([this](Scene&) { OnSceneLoaded(); });
}

void LuaManager::OnSceneLoaded() {
  if (luaEnv && HasGameStart) SafeDoString("GameMain.OnLevelWasLoaded()");
}

void LuaManager::Update() {
  // Cleared before the action runs: Restart executes Common.Main, and a request made there must
  // survive until the next frame.
  const PendingAction action = std::exchange(pendingAction, PendingAction::kNone);
  switch (action) {
    case PendingAction::kRestart:
      Restart();
      break;
    case PendingAction::kInitLuaEnv:
      InitLuaEnv();
      break;
    case PendingAction::kDispose:
      OnDispose();
      break;
    case PendingAction::kNone:
      break;
  }
  if (luaEnv) luaEnv->Tick();
}

LuaUpdater* LuaManager::GetLuaUpdater() const { return luaUpdater.Get(); }

LuaRef LuaManager::CreateLuaTable() { return luaEnv ? luaEnv->NewTable() : LuaRef(); }

LuaRef LuaManager::LookupLuaFunction(std::string_view module, std::string_view function) {
  if (!luaEnv || luaEnv->IsDisposed()) return {};
  std::string key = module.empty() ? std::string(function) : std::string(module) + "." + std::string(function);
  const auto cached = luaFunctionList.find(key);
  if (cached != luaFunctionList.end()) return cached->second;
  const LuaRef table = FindLuaTable(*luaEnv, module);
  if (table.IsEmpty()) return {};
  LuaRef found = FindLuaValue(table, function);
  luaFunctionList.emplace(std::move(key), found);
  return found;
}

// Expects the traceback handler at base + 1, the function at base + 2 and the arguments above.
// With base 0 and f(21) returning 42 and 'two', the results replace function and argument at 2 and
// 3, so 3 - 0 - 1 = 2 values are read. Both exits restore the stack to base.
LuaCallResult<std::vector<LuaRef>> LuaManager::FinishCall(lua_State* L, int base, int argumentCount) {
  LuaCallResult<std::vector<LuaRef>> result;
  if (lua_pcall(L, argumentCount, LUA_MULTRET, base + 1) != LUA_OK) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied before lua_settop, because the pointer is only good while the error object is on the
    // stack.
    result.error = text != nullptr ? std::string(text, length) : std::string("(error object is not a string)");
    lua_settop(L, base);
    Logger::LogError(ScriptErrorLine(result.error));
    return result;
  }
  std::vector<LuaRef> values;
  const int top = lua_gettop(L);
  values.reserve(static_cast<size_t>(top - base - 1));
  for (int index = base + 2; index <= top; ++index) values.push_back(LuaRef::FromStack(L, index));
  lua_settop(L, base);
  result.ok = true;
  result.value = std::move(values);
  return result;
}

std::optional<std::vector<std::uint8_t>> LuaManager::CustomLoader(std::string& filepath) {
  // "Common.Main" becomes "Common/Main.lua" and is looked up as "Lua/Common/Main.lua.bytes". The
  // caller's string is rewritten even when the lookup then fails.
  std::replace(filepath.begin(), filepath.end(), '.', '/');
  filepath += ".lua";
  const std::string assetPath = std::string(luaAssetbundleAssetName) + "/" + filepath + ".bytes";
  const AssetBundleManager* assets = AssetBundleManager::Existing();
  std::optional<std::string> bundleName;
  std::optional<std::string> assetName;
  if (assets == nullptr || !assets->MapAssetPath(assetPath, bundleName, assetName) || !assetName) {
    Logger::LogError("MapAssetPath failed : " + assetPath);
    return std::nullopt;
  }
  // The cast gives null both for an absent asset and for one that is not a TextAsset, so both end
  // in the same log line.
  const auto* script = dynamic_cast<const TextAsset*>(assets->GetAssetCache(*assetName));
  if (script == nullptr) {
    Logger::LogError("Load lua script failed : " + assetPath + ", You should preload lua assetbundle first!!!");
    return std::nullopt;
  }
  // XOR with the same byte undoes itself, so the call that scrambles a script also restores it.
  return UtilityGame::Encypt(script->bytes(), static_cast<std::uint8_t>(BuildSettings::Current().scriptKey));
}

}  // namespace kingdoms
