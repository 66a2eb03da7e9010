/*
 * Builds the field-name tables on first use and afterwards fetches them from the registry, leaving
 * exactly one table on the stack either way.
 */
#include "net/layout_keys.h"

namespace kingdoms {
namespace {

// Its address is the registry key of the cache.
const char kCacheTag = 0;

}  // namespace

void PushLayoutKeyCache(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCacheTag) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 32);
  lua_pushliteral(L, "_id");
  lua_rawseti(L, -2, 0);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kCacheTag);
}

// pCache must be an absolute index: the stack has grown by the final store, where -1 would name
// the new sequence instead of the cache.
void PushLayoutKeys(lua_State* L, int pCache, const Protocol& pProtocol) {
  const auto serial = static_cast<lua_Integer>(pProtocol.serial());
  if (lua_rawgeti(L, pCache, serial) == LUA_TTABLE) return;
  lua_pop(L, 1);
  const auto& items = pProtocol.items();
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    lua_pushlstring(L, items[i].name().data(), items[i].name().size());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_pushvalue(L, -1);
  lua_rawseti(L, pCache, serial);
}

}  // namespace kingdoms
