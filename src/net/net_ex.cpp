/*
 * Hands each call straight to the one NetManager and passes back its result where there is one, so
 * checks, logging and connection state all live behind that call and nothing is kept here.
 */
#include "net/net_ex.h"

#include "net/net_manager.h"

namespace kingdoms {

bool NetEx::NetInit(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  return NetManager::Instance()->Init(pIp, pPort, pMaxConnectTime, pDisConnectTime);
}

bool NetEx::NetInitByUrl(std::string_view pUrl, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  return NetManager::Instance()->InitByUrl(pUrl, pPort, pMaxConnectTime, pDisConnectTime);
}

bool NetEx::SendData(const LuaRef& pLuaTable) { return NetManager::Instance()->WriteLuaTable(pLuaTable); }

void NetEx::CloseConnect() { NetManager::Instance()->CloseSelf(); }

}  // namespace kingdoms
