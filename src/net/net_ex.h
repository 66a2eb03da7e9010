// NetEx: the static entry points through which the Lua game reaches the network (Native.NetEx).
// Each forwards to the NetManager service, which is created on first use.
//
// Thread-safety: main thread only.
#pragma once

#include <string_view>

#include "platform/lua/lua_ref.h"

namespace kingdoms {

class NetEx {
 public:
  // Connects to an IP address: NetManager::Init. pDisConnectTime has no effect.
  static bool NetInit(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime);
  // Connects to a host name: NetManager::InitByUrl.
  static bool NetInitByUrl(std::string_view pUrl, int pPort, double pMaxConnectTime, double pDisConnectTime);
  // Encodes and sends a message table with `_id`: NetManager::WriteLuaTable.
  static bool SendData(const LuaRef& pLuaTable);
  // Closes the connection (ConnectCloseBySelf): NetManager::CloseSelf.
  static void CloseConnect();
};

}  // namespace kingdoms
