// The interned field names of layouts inside a Lua state, so that the codec pushes a field's key
// with one array read instead of hashing its text for every message.
//
// Each state keeps, in its registry, one cache table keyed by layout serial (net/protocol.h);
// its value is a sequence whose element i is the name of the layout's field i. Serials are never
// reused, so a cache entry can only ever describe the layout it was made for. Key 0, which no
// serial takes, holds the key `_id` of every message table.
//
// REQUIRES for PushLayoutKeyCache and PushLayoutKeys: called inside a protected Lua call
// (creating the tables may raise a memory error) with 3 free stack slots; PushIdKey needs one
// free slot and the cache table made by PushLayoutKeyCache. Thread-safety: as the Lua state.
#pragma once

#include <lua.hpp>

#include "net/protocol.h"

namespace kingdoms {

// Pushes the state's cache table, creating it on first use.
void PushLayoutKeyCache(lua_State* L);

// Pushes the key sequence of pProtocol, using and filling the cache table at stack index pCache.
void PushLayoutKeys(lua_State* L, int pCache, const Protocol& pProtocol);

// Pushes the key `_id` from the cache table at stack index pCache.
inline void PushIdKey(lua_State* L, int pCache) { lua_rawgeti(L, pCache, 0); }

}  // namespace kingdoms
