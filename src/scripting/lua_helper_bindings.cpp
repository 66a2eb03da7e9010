/*
 * Publishes LuaHelper to scripts as one class table filled in two ways. The component and delegate
 * functions are typed functions registered through LuaClass; the container functions are closures
 * over the single CreateContainer, which checks their arguments and forwards them to the Native
 * factories. The LuaClass step must run first, since the closures are written into the table it
 * registers.
 */
#include "scripting/lua_helper_bindings.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/lua/lua_class.h"
#include "scripting/lua_helper.h"

namespace kingdoms {
namespace {

using DelegateFactory = std::optional<AnyCallback> (*)(const LuaRef&, std::string_view, std::span<const std::string>);

// Without paramTypes the factory gets an empty list, which makes a delegate with no parameters. A
// failed creation becomes a null pointer, which scripts see as nil.
template <DelegateFactory kFactory>
LuaOwned<AnyCallback> CreateDelegate(const LuaRef& typeOrTarget, std::string_view methodName,
                                     std::optional<std::vector<std::string>> paramTypes) {
  const std::vector<std::string> none;
  std::optional<AnyCallback> callback = kFactory(typeOrTarget, methodName, paramTypes ? *paramTypes : none);
  return {callback ? new AnyCallback(std::move(*callback)) : nullptr};
}

// CreateArrayInstance and friends call the container factory Native.<kind> with their
// arguments. Upvalues: the kind, the number of arguments. Only plain values live in this frame,
// so the factory's errors may unwind through it.
int CreateContainer(lua_State* L) {
  const char* kind = lua_tostring(L, lua_upvalueindex(1));
  const int arguments = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  for (int i = 1; i <= arguments; ++i) {
    if (i == 2 && std::string_view(kind) == "Array") {
      luaL_checkinteger(L, i);
    } else {
      luaL_checkstring(L, i);
    }
  }
  lua_settop(L, arguments);
  lua_rawgeti(L, LUA_REGISTRYINDEX, lua_detail::CoreOf(L).nativeTable);
  lua_getfield(L, -1, kind);
  // Moves the factory below its arguments, as lua_call needs: for ('float', 3) the stack goes from
  // float, 3, Native, Array to Array, float, 3.
  lua_remove(L, -2);
  lua_insert(L, 1);
  lua_call(L, arguments, 1);
  return 1;
}

}  // namespace

void RegisterLuaHelperBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  struct LuaHelperTag {};
  LuaClass<LuaHelperTag>(env, "LuaHelper")
      .Static<&LuaHelper::AddMissingComponent>("AddMissingComponent")
      .Static<&CreateDelegate<&LuaHelper::CreateActionDelegate>>("CreateActionDelegate")
      .Static<&CreateDelegate<&LuaHelper::CreateCallbackDelegate>>("CreateCallbackDelegate");

  struct Factory {
    const char* name;
    const char* kind;
    int arguments;
  };
  constexpr Factory kFactories[] = {
      {"CreateArrayInstance", "Array", 2},
      {"CreateListInstance", "List", 1},
      {"CreateDictionaryInstance", "Dictionary", 2},
  };
  lua_State* L = env.L();
  lua_rawgeti(L, LUA_REGISTRYINDEX, env.bindings().Find(lua_detail::TypeKey<LuaHelperTag>())->classTable);
  for (const Factory& factory : kFactories) {
    lua_pushstring(L, factory.name);
    lua_pushstring(L, factory.kind);
    lua_pushinteger(L, factory.arguments);
    // The two values just pushed become upvalues 1 and 2, in the order CreateContainer reads them.
    lua_pushcclosure(L, &CreateContainer, 2);
    lua_rawset(L, -3);  // class tables refuse new fields through __newindex
  }
  lua_pop(L, 1);
}

}  // namespace kingdoms
