/*
 * Carries waiting payloads from the queue to the Lua receive callback. TryDisposeNetData and
 * Update differ only in the limit they pass to Dispatch, which runs DispatchProtected under
 * lua_pcall and exchanges data with it through a DispatchCall on the C++ stack.
 */
#include "net/net_data_panel.h"

#include <string>

#include "diagnostics/logger.h"
#include "net/layout_keys.h"
#include "net/protocol_mgr.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {

bool NetDataPanel::AddNetData(std::vector<std::uint8_t>& pNetDatas) {
  if (queue_.AddNetData(pNetDatas)) return true;
  Logger::LogError("NetDataPanel has full");
  return false;
}

int NetDataPanel::DispatchProtected(lua_State* L) {
  auto* call = static_cast<DispatchCall*>(lua_touserdata(L, 1));
  NetDataPanel& panel = *call->panel;
  PushLayoutKeyCache(L);
  const int keyCache = lua_gettop(L);
  const int receiveSlots = UtilityCSCallLua::PushReceiveSlots(L);
  // The limit is tested before Take, so no payload leaves the queue beyond it. Payloads that fail
  // to decode count towards the limit too.
  for (int i = 0; i < call->limit && panel.queue_.Take(panel.payload_); ++i) {
    if (!panel.codec_.BytesToLuaTableInProtectedCall(L, keyCache, panel.payload_)) continue;
    if (!UtilityCSCallLua::OnNetReceiveNetData(L, receiveSlots).ok) {
      // Reported through the call record, since this function still returns normally and lua_pcall
      // sees no error.
      call->callbackRaised = true;
      break;
    }
  }
  return 0;
}

bool NetDataPanel::Dispatch(lua_State* L, int pLimit) {
  if (queue_.Count() == 0) return true;
  // Two slots: the function and its argument.
  const bool stackFull = L != nullptr && !lua_checkstack(L, 2);
  if (L == nullptr || stackFull) {
    for (int i = 0; i < pLimit && queue_.Take(payload_); ++i) {
      if (stackFull) Logger::LogError("NetDataPanel: message dropped, the Lua stack is full");
    }
    return true;
  }
  DispatchCall call{this, pLimit, false};
  lua_pushcfunction(L, &DispatchProtected);
  lua_pushlightuserdata(L, &call);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    Logger::LogError("NetDataPanel: message dropped: {0}", message != nullptr ? std::string(message) : std::string("Lua error"));
    lua_pop(L, 1);
  }
  // An error caught by lua_pcall above leaves the flag false, so it still yields true.
  return !call.callbackRaised;
}

bool NetDataPanel::TryDisposeNetData(lua_State* L) { return Dispatch(L, 1); }

void NetDataPanel::Update(lua_State* L) { Dispatch(L, kMaxDisposePerUpdate); }

}  // namespace kingdoms
