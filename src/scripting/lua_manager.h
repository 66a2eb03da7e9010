// LuaManager: the host of the Lua game. It owns the Lua environment, loads the scripts from the
// script bundle, starts the common main module, the hotfix module and the game's main module when
// the launch sequence says so, forwards scene loads and the quit to the game, runs Lua text, calls
// Lua functions by dotted path and lets the environment do its per-frame maintenance.
//
// Scripts: the module "A.B" is the text asset "Lua/A/B.lua.bytes" of the script bundle
// (lua.assetbundle), found through the asset map in the asset cache of the AssetBundleManager and
// descrambled with the build's script key (a byte XOR). The script bundle must be loaded with all
// its assets before the first require; the module loader never loads bundles itself. Its chunk
// names are the module paths ("A/B.lua"), so Lua error messages name the file.
//
// Errors: Lua text run by SafeDoString (LoadScript, StartGame, ...) never stops the host; a
// failure is logged at error level as
//     kScriptErrorPrefix + " : " + message + "\n" + " " + traceback
// and the caller goes on. Errors of functions called with CallLuaFunction are not swallowed:
// native callers get them in the result (they are also logged), scripts get them raised.
//
// Lifecycle: Init (when the component is created) makes the environment with the engine surface,
// the host's own classes, the script surfaces handed over (SetScriptSurfaces) and the module loader; OnInit requires "Common.Main" and binds the
// frame ticker; StartHotfix and StartGame start the other two modules. Restart returns to the
// state after OnInit with a new environment (neither hotfix nor game started). OnDispose (also
// run when the component is destroyed) ends in a state without environment in which every
// operation that needs one does nothing. Scripts that ask for Restart, InitLuaEnv or OnDispose
// get it at this component's next per-frame step, never under their own running code.
//
// Thread-safety: main thread only; the Lua environment is not thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/mono_singleton.h"
#include "platform/lua/lua_env.h"
#include "platform/lua/lua_value.h"

namespace kingdoms {

class LuaUpdater;

class LuaManager : public MonoSingleton<LuaManager> {
 public:
  static constexpr const char* luaAssetbundleAssetName = "Lua";
  static constexpr const char* luaScriptsFolder = "/LuaScripts/";
  static constexpr const char* commonMainScriptName = "Common.Main";
  static constexpr const char* gameMainScriptName = "GameMain";
  // The hotfix entry module; it sets the global table HotfixMain with Start and Stop.
  static constexpr const char* hotfixMainScriptName = "Hotfix.HotfixMain";
  static constexpr const char* kScriptErrorPrefix = "LuaScriptError";

  // A script surface: registers a set of classes in an environment.
  using ScriptSurface = void (*)(LuaEnv&);
  // The surfaces of the folders above the Lua layer that every environment of the host gets,
  // after the engine surface and the host's own classes, in the order given; the program (app/)
  // hands over its list before the host is created. Replaces the previous list, so a second
  // call with the same list changes nothing; environments made later (Restart) get the current
  // list.
  static void SetScriptSurfaces(std::vector<ScriptSurface> surfaces);

  // A new environment in place of the current one (which is disposed); HasGameStart = false.
  void InitLuaEnv();
  void OnInit();
  void LoadScript(std::string_view name);
  void ReloadScript(std::string_view name);
  void SafeDoString(std::string_view text);
  void StartHotfix(bool restart);
  void StopHotfix();
  void StartGame();
  void Restart();
  void QuitLua();
  void OnDispose() override;

  // Script-side forms of Restart, InitLuaEnv and OnDispose: done at the next per-frame step.
  enum class PendingAction { kNone, kRestart, kInitLuaEnv, kDispose };
  void RequestFromScript(PendingAction action) { pendingAction = action; }

  // The cached function for (`module`, `function`): descends from the global table through the
  // dot-separated parts of `module` (none when empty) and takes the value under `function`.
  // A missing table on the way gives an empty handle and caches nothing; a missing function is
  // cached as missing and stays so until the environment is torn down.
  LuaRef LookupLuaFunction(std::string_view module, std::string_view function);

  // Calls the function that LookupLuaFunction finds with `args`. Not found (or no environment):
  // ok with no value. Found: its results in order (nil results are empty handles). A Lua error is
  // logged and returned (ok false).
  template <class... A>
  LuaCallResult<std::vector<LuaRef>> CallLuaFunction(std::string_view module, std::string_view function,
                                                     const A&... args);

  // A new empty table of the environment, or an empty handle without one.
  LuaRef CreateLuaTable();
  LuaEnv* GetLuaEnv() const { return luaEnv.get(); }
  // The environment of the host when one exists (never creates the host), or nullptr: for native
  // callbacks that do nothing while no game is hosted.
  static LuaEnv* ExistingEnv() {
    const LuaManager* host = Existing();
    return host != nullptr ? host->GetLuaEnv() : nullptr;
  }
  LuaUpdater* GetLuaUpdater() const;
  bool HasGameStart = false;
  std::string AssetbundleName;

  // The module loader: rewrites `filepath` to its script path (dots to "/", plus ".lua") and
  // returns the descrambled script, or nothing (logged) when the asset map does not know the
  // script or its asset is not in the asset cache.
  static std::optional<std::vector<std::uint8_t>> CustomLoader(std::string& filepath);

 protected:
  void Init() override;
  void Update() override;

 private:
  void SubscribeSceneLoaded();
  void OnSceneLoaded();
  LuaCallResult<std::vector<LuaRef>> FinishCall(lua_State* L, int base, int argumentCount);

  std::unique_ptr<LuaEnv> luaEnv;
  Handle<LuaUpdater> luaUpdater;
  std::unordered_map<std::string, LuaRef> luaFunctionList;
  int sceneLoadedListener = -1;
  PendingAction pendingAction = PendingAction::kNone;
};

template <class... A>
LuaCallResult<std::vector<LuaRef>> LuaManager::CallLuaFunction(std::string_view module, std::string_view function,
                                                               const A&... args) {
  const LuaRef target = LookupLuaFunction(module, function);
  lua_State* L = target.state();
  if (L == nullptr) return {true, std::nullopt, {}};
  const int base = lua_gettop(L);
  lua_pushcfunction(L, &lua_detail::TracebackHandler);
  target.Push(L);
  (lua_detail::PushValue(L, args), ...);
  return FinishCall(L, base, static_cast<int>(sizeof...(A)));
}

}  // namespace kingdoms
