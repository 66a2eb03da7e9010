/*
 * Binds the Lua host, its updater and the animation event listener to Lua. Methods whose types or
 * timing do not suit a script go through small wrappers. CallLuaFunction is a raw C function
 * because it forwards a varying number of arguments and results: PushLookedUpFunction does the
 * work that needs C++ objects, and its caller then makes the Lua call with none of them alive.
 * LuaManager has to be bound before that function is installed, since the installation looks up
 * the class's method table.
 */
#include "scripting/scripting_bindings.h"

#include <stdexcept>
#include <string>

#include "platform/lua/component_types.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_stack_check.h"
#include "scripting/animation_event_listener.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_updater.h"

namespace kingdoms {
namespace {

LuaManager* HostInstance() { return LuaManager::Instance(); }

// The loader may rewrite the path, which returns to the script through the in-out argument. The
// source is copied by its length, so zero bytes in it survive; an absent source becomes nil.
std::optional<std::string> CustomLoaderForScripts(LuaInOut<std::string>& filepath) {
  std::optional<std::vector<std::uint8_t>> source = LuaManager::CustomLoader(filepath.value);
  if (!source) return std::nullopt;
  return std::string(source->begin(), source->end());
}

// Leaves the host a pending action, because the calling script is still running in the environment
// concerned.
void RequestRestart(LuaManager& host) { host.RequestFromScript(LuaManager::PendingAction::kRestart); }
void RequestInitLuaEnv(LuaManager& host) { host.RequestFromScript(LuaManager::PendingAction::kInitLuaEnv); }
void RequestDispose(LuaManager& host) { host.RequestFromScript(LuaManager::PendingAction::kDispose); }

void ReceiveNetDataForScripts(LuaUpdater& updater, const LuaRef& table) {
  // The failure arrives as a value and is thrown again, so that the binding layer can raise it in
  // the script.
  const LuaCallResult<void> result = updater.ReceiveNetData(table);
  if (!result.ok) throw std::runtime_error(result.error);
}

// The C++ half of CallLuaFunction: checks the arguments (self, module or nil, function name) and
// pushes the cached function or nil. False with the pending error set on bad arguments.
bool PushLookedUpFunction(lua_State* L) {
  // An exception must not pass through Lua's C frames. Each one is stored as the pending error
  // instead, and the caller raises it after the objects of this frame are destroyed.
  try {
    std::string error;
    LuaManager* host = nullptr;
    if (!LuaValue<LuaManager*>::Get(L, 1, host, error) || host == nullptr) {
      lua_detail::SetSelfError(L, error, lua_detail::TypeKey<LuaManager>());
      return false;
    }
    const bool hasModule = !lua_isnoneornil(L, 2);
    // The exact type is compared because lua_isstring also accepts numbers, which lua_tolstring
    // would convert in place on the stack.
    if ((hasModule && lua_type(L, 2) != LUA_TSTRING) || lua_type(L, 3) != LUA_TSTRING) {
      lua_detail::SetCallError(L, "module (string or nil) and function name (string) expected");
      return false;
    }
    size_t moduleLength = 0;
    // A nil module is looked up under the empty name. The pointers stay valid as long as the
    // strings remain on the stack as arguments.
    const char* module = hasModule ? lua_tolstring(L, 2, &moduleLength) : "";
    size_t functionLength = 0;
    const char* function = lua_tolstring(L, 3, &functionLength);
    host->LookupLuaFunction(std::string_view(module, moduleLength), std::string_view(function, functionLength)).Push(L);
    return true;
  } catch (const std::exception& e) {
    lua_detail::SetExceptionError(L, e.what());
  } catch (...) {
    lua_detail::SetExceptionError(L, nullptr);
  }
  return false;
}

// host:CallLuaFunction(module, function, ...): the function's results as a table (with n), or
// nil when there is no such function. Its errors propagate to the caller. This frame holds no
// C++ object, so an error may unwind through it.
int CallLuaFunctionForScripts(lua_State* L) {
  // Missing arguments become nil, so the pushed function lands at index 4 or above, where the
  // insert below expects it.
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  if (!PushLookedUpFunction(L)) return lua_detail::RaisePending(L);
  if (lua_isnil(L, -1)) return 1;
  constexpr int kFunction = 4;
  // Moves the function below the extra arguments: with 5 arguments it goes from index 6 to 4, and
  // the call gets 6 - 4 = 2 arguments.
  lua_insert(L, kFunction);
  lua_call(L, lua_gettop(L) - kFunction, LUA_MULTRET);
  // The results replace the function and its arguments from index 4 on: with a top of 6 there are
  // 6 - 3 = 3 results.
  const int results = lua_gettop(L) - (kFunction - 1);
  lua_createtable(L, results, 1);
  lua_insert(L, kFunction);
  // The table now lies under the results and each lua_rawseti pops the top one, so the last result
  // is stored first.
  for (int i = results; i >= 1; --i) lua_rawseti(L, kFunction, i);
  lua_pushinteger(L, results);
  // Results may be nil, which makes the table's length operator unreliable; `n` counts them too.
  lua_setfield(L, kFunction, "n");
  return 1;
}

// Adds a plain C function to the method table of LuaManager in this environment, and does nothing
// when the class is not bound there.
void InstallRawMethod(LuaEnv& env, const char* name, lua_CFunction function) {
  const lua_detail::ClassInfo* info = env.bindings().Find(lua_detail::TypeKey<LuaManager>());
  if (info == nullptr) return;
  lua_State* L = env.L();
  LuaStackCheck check(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->methods);
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

}  // namespace

void RegisterScriptingBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  LuaClass<LuaManager>(env, "LuaManager")
      .Base<Component>()
      .StaticProperty<&HostInstance>("Instance")
      .Constant("luaAssetbundleAssetName", LuaManager::luaAssetbundleAssetName)
      .Constant("luaScriptsFolder", LuaManager::luaScriptsFolder)
      .Constant("commonMainScriptName", LuaManager::commonMainScriptName)
      .Constant("gameMainScriptName", LuaManager::gameMainScriptName)
      .Constant("hotfixMainScriptName", LuaManager::hotfixMainScriptName)
      .Static<&CustomLoaderForScripts>("CustomLoader")
      .Method<&LuaManager::OnInit>("OnInit")
      .Method<&LuaManager::LoadScript>("LoadScript")
      .Method<&LuaManager::ReloadScript>("ReloadScript")
      .Method<&LuaManager::SafeDoString>("SafeDoString")
      .Method<&LuaManager::StartHotfix>("StartHotfix", false)
      .Method<&LuaManager::StopHotfix>("StopHotfix")
      .Method<&LuaManager::StartGame>("StartGame")
      .Method<&LuaManager::QuitLua>("QuitLua")
      .Method<&RequestRestart>("Restart")
      .Method<&RequestInitLuaEnv>("InitLuaEnv")
      .Method<&RequestDispose>("OnDispose")
      .Method<&LuaManager::CreateLuaTable>("CreateLuaTable")
      .Method<&LuaManager::GetLuaUpdater>("GetLuaUpdater")
      .Field<&LuaManager::HasGameStart>("HasGameStart")
      .Field<&LuaManager::AssetbundleName>("AssetbundleName");
  InstallRawMethod(env, "CallLuaFunction", &CallLuaFunctionForScripts);

  LuaClass<LuaUpdater>(env, "LuaUpdater").Base<Component>().Method<&ReceiveNetDataForScripts>("ReceiveNetData");

  LuaClass<AnimationEventListener>(env, "AnimationEventListener")
      .Base<Component>()
      .Method<&AnimationEventListener::SetLuaTable>("SetLuaTable")
      .Method<&AnimationEventListener::Event>("Event");

  RegisterComponentType<LuaManager>("LuaManager", false);
  RegisterComponentType<LuaUpdater>("LuaUpdater", false);
  RegisterComponentType<AnimationEventListener>("AnimationEventListener");
}

}  // namespace kingdoms
