#include "net/net_data_panel.h"

#include "diagnostics/logger.h"
#include "net/net_socket.h"
#include "net/protocol_mgr.h"
#include "platform/lua/lua_stack_check.h"
#include "scripting/lua_manager.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {

NetDataPanel& NetDataPanel::instance() {
  static NetDataPanel* const theInstance = new NetDataPanel(NetSocket::instance().receivedData());
  return *theInstance;
}

bool NetDataPanel::AddNetData(std::vector<std::uint8_t>& pNetDatas) {
  if (queue_.AddNetData(pNetDatas)) return true;
  Logger::LogError("NetDataPanel has full");
  return false;
}

bool NetDataPanel::TryDisposeNetData() {
  std::optional<std::vector<std::uint8_t>> payload = queue_.Take();
  if (!payload) return true;
  LuaEnv* env = LuaManager::ExistingEnv();
  lua_State* L = env != nullptr ? env->L() : nullptr;
  if (L == nullptr) return true;
  LuaRef table;
  {
    LuaStackCheck balanced(L);
    if (!ProtocolMgr::instance().BytesToLuaTable(L, *payload)) return true;
    table = LuaRef::FromStack(L, -1);
    lua_pop(L, 1);
  }
  return UtilityCSCallLua::OnNetReceiveNetData(table).ok;
}

void NetDataPanel::Update() {
  for (int i = 0; i < kMaxDisposePerUpdate && queue_.Count() > 0; ++i) {
    if (!TryDisposeNetData()) break;
  }
}

}  // namespace kingdoms
