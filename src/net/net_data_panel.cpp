#include "net/net_data_panel.h"

#include "diagnostics/logger.h"
#include "net/protocol_mgr.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {

bool NetDataPanel::AddNetData(std::vector<std::uint8_t>& pNetDatas) {
  if (queue_.AddNetData(pNetDatas)) return true;
  Logger::LogError("NetDataPanel has full");
  return false;
}

bool NetDataPanel::TryDisposeNetData(lua_State* L) {
  std::optional<std::vector<std::uint8_t>> payload = queue_.Take();
  if (!payload || L == nullptr) return true;
  if (!lua_checkstack(L, 4)) {
    Logger::LogError("NetDataPanel: message dropped, the Lua stack is full");
    return true;
  }
  if (!codec_.BytesToLuaTable(L, *payload)) return true;
  return UtilityCSCallLua::OnNetReceiveNetData(L).ok;
}

void NetDataPanel::Update(lua_State* L) {
  for (int i = 0; i < kMaxDisposePerUpdate && queue_.Count() > 0; ++i) {
    if (!TryDisposeNetData(L)) break;
  }
}

}  // namespace kingdoms
