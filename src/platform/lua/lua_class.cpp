/*
 * Fills the registry tables behind each bound class: functions, accessors, base-class links and
 * enum tables. The registration templates push default values and then call in here, where each
 * name collects its candidates in one overload set. The class table gets either a bare C function
 * or a dispatcher closure over that set. Base links chain lookups through metatables, so the
 * base's tables must already exist.
 */
#include "platform/lua/lua_class.h"

#include "platform/lua/lua_namespace.h"

namespace kingdoms {
namespace lua_detail {

void InstallFunction(lua_State* L, ClassInfo& info, MemberTable table, const char* name,
                     OverloadSet::Candidate candidate, int defaultCount) {
  for (int i = 0; i < defaultCount; ++i) {
    // The values were pushed in parameter order; take them from the bottom up.
    lua_pushvalue(L, -defaultCount + i);
    // luaL_ref pops the copy, so the offsets stay valid on each pass: with two defaults, i = 0
    // copies index -2 and i = 1 copies index -1.
    candidate.defaults.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  lua_pop(L, defaultCount);

  const bool statics = table == MemberTable::kStatics;
  const std::string key = (statics ? "static:" : "") + std::string(name);
  std::unique_ptr<OverloadSet>& set = info.overloads[key];
  if (!set) {
    set = std::make_unique<OverloadSet>();
    set->name = info.name + (statics ? "." : ":") + name;
  }
  const bool hasDefaults = !candidate.defaults.empty();
  set->candidates.push_back(std::move(candidate));

  lua_rawgeti(L, LUA_REGISTRYINDEX, statics ? info.classTable : info.methods);
  lua_pushstring(L, name);
  if (set->candidates.size() == 1 && !hasDefaults) {
    lua_pushcfunction(L, set->candidates.front().call);
  } else {
    // A second candidate or any default replaces the bare function with the dispatcher. The set is
    // held by unique_ptr, so this raw address stays valid while the map grows.
    lua_pushlightuserdata(L, set.get());
    lua_pushcclosure(L, &DispatchOverloads, 1);
  }
  lua_rawset(L, -3);  // class tables have a __newindex of their own
  lua_pop(L, 1);
}

void InstallAccessor(lua_State* L, int table, const char* name, lua_CFunction function) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, table);
  lua_pushstring(L, name);
  lua_pushcfunction(L, function);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void LinkBase(lua_State* L, ClassInfo& derived, const ClassInfo& base, void* (*toBase)(void*)) {
  derived.base = &base;
  derived.toBase = toBase;
  // Indexers are copied once, at link time, and only where the derived class has none; the tables
  // below are chained instead, so members added to the base later are still found.
  if (derived.indexGet == nullptr) derived.indexGet = base.indexGet;
  if (derived.indexSet == nullptr) derived.indexSet = base.indexSet;
  const std::pair<int, int> chained[] = {
      {derived.methods, base.methods}, {derived.getters, base.getters}, {derived.setters, base.setters}};
  for (const auto& [own, inherited] : chained) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, own);
    lua_createtable(L, 0, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, inherited);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
  }
}

}  // namespace lua_detail

LuaEnum::LuaEnum(LuaEnv& env, const std::string& name) {
  lua_State* L = env.L();
  lua_newtable(L);
  table_ = LuaRef::FromStack(L, -1);
  lua_detail::PlaceInNamespace(L, name);
}

LuaEnum& LuaEnum::Value(const char* name, lua_Integer value) {
  table_.Set(std::string_view(name), value);
  return *this;
}

}  // namespace kingdoms
