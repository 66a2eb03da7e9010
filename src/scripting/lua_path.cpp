#include "scripting/lua_path.h"

#include <algorithm>
#include <string>

#include "diagnostics/logger.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

// lua_CFunction (start, path) -> value: descends from `start` through every dot-separated part of
// `path` with lua_gettable, so __index metamethods run; a step into a non-table gives nil.
int Descend(lua_State* L) {
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  const std::string_view path(text, length);
  lua_settop(L, 1);
  if (path.empty()) return 1;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) return 1;
    start = dot + 1;
  }
}

// The same descent with raw reads, for as long as no step needs a metatable: a raw read that
// finds a value is what lua_gettable gives (it consults __index only for a missing key), and a
// step into a non-table gives nil. pushNextPart(L) pushes the next of the `parts` keys. True with
// the value in place of the start; false, with the stack as it was, when a key is missing from a
// table that has a metatable (its __index decides, and it may run code or raise). Needs 3 free
// stack slots; raises nothing but a memory error.
template <class PushNextPart>
bool ReplaceTopByRawPath(lua_State* L, std::size_t parts, PushNextPart pushNextPart) {
  const int start = lua_gettop(L);
  lua_pushvalue(L, start);
  for (std::size_t i = 0; i < parts; ++i) {
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pushnil(L);
      break;
    }
    pushNextPart(L);
    if (lua_rawget(L, -2) == LUA_TNIL && lua_getmetatable(L, -2) != 0) {
      lua_settop(L, start);
      return false;
    }
    lua_remove(L, -2);
  }
  lua_replace(L, start);
  lua_settop(L, start);
  return true;
}

bool ReplaceTopByRawPath(lua_State* L, std::string_view path) {
  std::size_t from = 0;
  return ReplaceTopByRawPath(L, static_cast<std::size_t>(std::count(path.begin(), path.end(), '.')) + 1,
                             [&](lua_State* state) {
                               const std::size_t dot = std::min(path.find('.', from), path.size());
                               lua_pushlstring(state, path.data() + from, dot - from);
                               from = dot + 1;
                             });
}

// The descent with lua_gettable inside a protected call, replacing the value on top of the
// stack; nil (after logging the error) when an __index metamethod raised.
void ReplaceTopByProtectedPath(lua_State* L, std::string_view path) {
  lua_pushcfunction(L, &Descend);
  lua_insert(L, -2);
  lua_pushlstring(L, path.data(), path.size());
  if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    Logger::LogError("Lua lookup of '" + std::string(path) + "' failed: " +
                     (text != nullptr ? std::string(text, length) : std::string("(error object is not a string)")));
    lua_pop(L, 1);
    lua_pushnil(L);
  }
}

// Pushes the value at `path` below the value on top of the stack, replacing it; nil (after
// logging the error) when an __index metamethod raised. Exactly one value stays.
void ReplaceTopByPath(lua_State* L, std::string_view path) {
  if (path.empty() || ReplaceTopByRawPath(L, path)) return;
  ReplaceTopByProtectedPath(L, path);
}

LuaRef TakeTop(lua_State* L, bool tablesOnly) {
  LuaRef value = (!tablesOnly || lua_type(L, -1) == LUA_TTABLE) ? LuaRef::FromStack(L, -1) : LuaRef();
  lua_pop(L, 1);
  return value;
}

LuaRef FromGlobals(const LuaEnv& env, std::string_view path, bool tablesOnly) {
  lua_State* L = env.L();
  if (L == nullptr) return {};
  LuaStackCheck check(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  ReplaceTopByPath(L, path);
  return TakeTop(L, tablesOnly);
}

// The raw descent of ReplaceTopByRawPath, without a copy of its start (the global table can be
// pushed again when a metatable decides). pushPart(i) pushes the key of part i.
template <class PushPart>
void PushFromGlobals(lua_State* L, std::size_t parts, const std::string& text, PushPart pushPart) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const int globals = lua_gettop(L);
  int type = LUA_TTABLE;
  for (std::size_t i = 0; i < parts; ++i) {
    if (type != LUA_TTABLE) {
      lua_pushnil(L);
      break;
    }
    pushPart(i);
    type = lua_rawget(L, -2);
    if (type == LUA_TNIL && lua_getmetatable(L, -2) != 0) {
      lua_settop(L, globals);
      ReplaceTopByProtectedPath(L, text);
      return;
    }
  }
  lua_copy(L, -1, globals);
  lua_settop(L, globals);
}

}  // namespace

void PushLuaPath(lua_State* L, std::string_view path) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  ReplaceTopByPath(L, path);
}

LuaRef FindLuaTable(const LuaEnv& env, std::string_view path) { return FromGlobals(env, path, true); }

LuaRef FindLuaValue(const LuaEnv& env, std::string_view path) { return FromGlobals(env, path, false); }

LuaRef FindLuaValue(const LuaRef& table, std::string_view path) {
  lua_State* L = table.state();
  if (L == nullptr || !table.IsTable()) return {};
  LuaStackCheck check(L);
  table.Push(L);
  ReplaceTopByPath(L, path);
  return TakeTop(L, false);
}

LuaPath::LuaPath(std::string_view path) : text_(path) {
  std::size_t from = 0;
  while (!path.empty()) {
    const std::size_t dot = std::min(path.find('.', from), path.size());
    parts_.emplace_back(path.substr(from, dot - from));
    if (dot == path.size()) break;
    from = dot + 1;
  }
}

void LuaPath::Push(lua_State* L) const {
  PushFromGlobals(L, parts_.size(), text_, [&](std::size_t i) { lua_pushstring(L, parts_[i].c_str()); });
}

void LuaPath::PushKeys(lua_State* L) const {
  for (const std::string& part : parts_) lua_pushstring(L, part.c_str());
}

void LuaPath::Push(lua_State* L, int firstKey) const {
  PushFromGlobals(L, parts_.size(), text_, [&](std::size_t i) { lua_pushvalue(L, firstKey + static_cast<int>(i)); });
}

}  // namespace kingdoms
