// The protocol schema loader on arbitrary text (the schema is downloaded content). Whatever
// loads is then used: every "encode" message is encoded from a table filled by its layout, and
// every "decode" message is decoded from a few fixed bodies, which walks layouts of any shape
// (self-referencing structures, missing structure names, deep inline nesting) through the codec.
// The Lua stack must stay balanced and no payload may exceed the encode buffer.
#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <span>
#include <string_view>
#include <vector>

#include "net/protocol_mgr.h"
#include "platform/device/platform_log.h"

namespace {

using kingdoms::Protocol;
using kingdoms::ProtocolItem;
using kingdoms::ProtocolKind;
using kingdoms::ProtocolMgr;

// Pushes a value for one field or list element. Every field gets a value; `budget` limits the
// structures and list elements made (then structures are nil and lists empty, which encode
// fine), and structures nest at most 8 deep, so self-referencing layouts end.
void PushValue(lua_State* L, const ProtocolMgr& mgr, const ProtocolItem& item, bool element, int depth,
               int& budget);

void PushTable(lua_State* L, const ProtocolMgr& mgr, const Protocol* layout, int depth, int& budget) {
  if (!lua_checkstack(L, 4)) __builtin_trap();
  lua_newtable(L);
  if (layout == nullptr) return;
  for (const ProtocolItem& item : layout->items()) {
    lua_pushlstring(L, item.name().data(), item.name().size());
    if (item.isArray()) {
      lua_createtable(L, 2, 0);
      for (int i = 1; i <= 2 && --budget >= 0; ++i) {
        PushValue(L, mgr, item, true, depth, budget);
        lua_rawseti(L, -2, i);
      }
    } else {
      PushValue(L, mgr, item, false, depth, budget);
    }
    lua_rawset(L, -3);
  }
}

void PushValue(lua_State* L, const ProtocolMgr& mgr, const ProtocolItem& item, bool element, int depth,
               int& budget) {
  switch (item.kind()) {
    case ProtocolKind::kFloat32:
    case ProtocolKind::kFloat64:
    case ProtocolKind::kFloat:
      lua_pushnumber(L, 1.5);
      return;
    case ProtocolKind::kBool:
      if (element) {
        lua_pushinteger(L, 1);
      } else {
        lua_pushboolean(L, 1);
      }
      return;
    case ProtocolKind::kString:
    case ProtocolKind::kBinary:
      lua_pushliteral(L, "ab");
      return;
    case ProtocolKind::kStruct: {
      const Protocol* layout = item.childProtocol();
      if (--budget < 0 || depth >= 8 || (layout == nullptr && !mgr.GetAllStruct()->contains(item.type()))) {
        lua_pushnil(L);
        return;
      }
      if (layout == nullptr) layout = mgr.GetStruct(item.type());
      PushTable(L, mgr, layout, depth + 1, budget);
      return;
    }
    default:
      lua_pushinteger(L, -2);
      return;
  }
}

struct State {
  State() : L(luaL_newstate()) {
    kingdoms::PlatformLog::SetEchoToStderr(false);
    luaL_openlibs(L);
  }
  lua_State* L;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static State* const state = new State();
  lua_State* L = state->L;
  ProtocolMgr mgr;
  mgr.Init(std::string_view(reinterpret_cast<const char*>(data), size));
  const int top = lua_gettop(L);
  if (mgr.GetAllCTS() && mgr.GetAllStruct()) {
    for (const auto& [id, layout] : *mgr.GetAllCTS()) {
      int budget = 100;
      PushTable(L, mgr, layout.get(), 0, budget);
      lua_pushliteral(L, "_id");
      lua_pushinteger(L, id);
      lua_rawset(L, -3);
      std::span<const std::uint8_t> bytes;
      int length = 0;
      mgr.LuaTableToBytes(L, -1, bytes, length);
      if (length < 0 || static_cast<std::size_t>(length) > ProtocolMgr::kPanelSize) __builtin_trap();
      lua_settop(L, top);
    }
  }
  if (mgr.GetAllSTC()) {
    for (const auto& [id, layout] : *mgr.GetAllSTC()) {
      for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0x01}, std::uint8_t{0x7F}}) {
        std::vector<std::uint8_t> payload(64, fill);
        payload[0] = static_cast<std::uint8_t>(id >> 8);
        payload[1] = static_cast<std::uint8_t>(id);
        const bool ok = mgr.BytesToLuaTable(L, payload);
        if (lua_gettop(L) != top + (ok ? 1 : 0)) __builtin_trap();
        lua_settop(L, top);
      }
    }
  }
  if (lua_gettop(L) != top) __builtin_trap();
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
