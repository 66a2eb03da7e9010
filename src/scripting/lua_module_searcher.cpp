#include "scripting/lua_module_searcher.h"

#include <exception>

#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

struct LoaderBox {
  ModuleLoader loader;
};

// The searcher's work, in a frame of its own that holds the C++ objects and never raises: pushes
// the compiled chunk and its chunk name (2), or a "not found" note (1); a compile error leaves its
// message on the stack and gives -1.
int FindModule(lua_State* L, ModuleLoader loader) {
  try {
    size_t length = 0;
    const char* name = lua_tolstring(L, 1, &length);
    if (name == nullptr) {
      lua_pushliteral(L, "\n\tmodule name is not a string");
      return 1;
    }
    std::string filepath(name, length);
    const std::optional<std::vector<std::uint8_t>> source = loader(filepath);
    if (!source) {
      lua_pushfstring(L, "\n\tno script asset for module '%s'", name);
      return 1;
    }
    const std::string chunkName = "@" + filepath;
    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(source->data()), source->size(), chunkName.c_str(), "t") !=
        LUA_OK) {
      lua_pushfstring(L, "error loading module '%s' from script '%s':\n\t%s", name, filepath.c_str(),
                      lua_tostring(L, -1));
      lua_remove(L, -2);
      return -1;
    }
    lua_pushlstring(L, filepath.data(), filepath.size());
    return 2;
  } catch (const std::exception& e) {
    lua_pushfstring(L, "module loader failed: %s", e.what());
  } catch (...) {
    lua_pushliteral(L, "module loader failed");
  }
  return -1;
}

int Searcher(lua_State* L) {
  const auto* box = static_cast<const LoaderBox*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int results = FindModule(L, box->loader);
  return results >= 0 ? results : lua_error(L);
}

}  // namespace

void AddModuleSearcher(LuaEnv& env, ModuleLoader loader) {
  lua_State* L = env.L();
  if (L == nullptr) return;
  LuaStackCheck check(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushliteral(L, "package");
  if (lua_rawget(L, -2) == LUA_TTABLE) {
    lua_pushliteral(L, "searchers");
    if (lua_rawget(L, -2) == LUA_TTABLE) {
      // Scripts come from the verified script bundle only: the searchers of Lua files and C
      // libraries on disk are dropped, the preload searcher stays first.
      for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 2; --i) {
        lua_pushnil(L);
        lua_rawseti(L, -2, i);
      }
      auto* box = static_cast<LoaderBox*>(lua_newuserdatauv(L, sizeof(LoaderBox), 0));
      box->loader = loader;
      lua_pushcclosure(L, &Searcher, 1);
      lua_rawseti(L, -2, 2);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
}

}  // namespace kingdoms
