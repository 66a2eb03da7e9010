/*
 * Exposes the network layer to Lua as a class of static functions and a class bound to the
 * NetManager component. The static functions and the Instance getter call RequirePlayer before
 * they reach the network code, while the manager's methods work on the manager they are given.
 * Small adapters convert between Lua strings and byte arrays where the C++ signatures differ.
 */
#include "net/net_bindings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_ex.h"
#include "net/net_manager.h"
#include "platform/lua/component_types.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_class.h"

namespace kingdoms {
namespace {

// A view, not a copy: it is valid only as long as the text behind it. The length comes from the
// view, so zero bytes inside the data are kept.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool NetInit(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  RequirePlayer();
  return NetEx::NetInit(pIp, pPort, pMaxConnectTime, pDisConnectTime);
}
bool NetInitByUrl(std::string_view pUrl, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  RequirePlayer();
  return NetEx::NetInitByUrl(pUrl, pPort, pMaxConnectTime, pDisConnectTime);
}
bool SendData(const LuaRef& pLuaTable) {
  RequirePlayer();
  return NetEx::SendData(pLuaTable);
}
void CloseConnect() {
  RequirePlayer();
  NetEx::CloseConnect();
}

// The player check has to come first, since Instance creates the service on first use.
NetManager* TheNetManager() {
  RequirePlayer();
  return NetManager::Instance();
}
bool ManagerInit(NetManager& manager, std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  return manager.Init(pIp, pPort, pMaxConnectTime, pDisConnectTime);
}
bool ManagerInitByUrl(NetManager& manager, std::string_view url, int pPort, double pMaxConnectTime,
                      double pDisConnectTime) {
  return manager.InitByUrl(url, pPort, pMaxConnectTime, pDisConnectTime);
}
// Copies the encoded bytes into a string of their own, so the result no longer depends on the span
// the manager returned. An absent span becomes an absent string, which scripts see as nil.
std::optional<std::string> BytesByLuaTable(NetManager& manager, const LuaRef& pLuaTable) {
  const std::optional<std::span<const std::uint8_t>> bytes = manager.GetBytesByLuaTable(pLuaTable);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}
bool WriteByteString(NetManager& manager, std::string_view pBytes) { return manager.WriteBytes(BytesOf(pBytes)); }
bool AddNetDataString(NetManager& manager, std::string_view pNetData) {
  // AddNetData needs a vector it can modify, hence the local copy; the script's string is
  // unaffected whether or not the payload is accepted.
  std::vector<std::uint8_t> payload(pNetData.begin(), pNetData.end());
  return manager.AddNetData(payload);
}

}  // namespace

void RegisterNetBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  // Only gives LuaClass a distinct type argument; everything registered under it is static.
  struct NetExTag {};
  LuaClass<NetExTag>(env, "NetEx")
      .Static<&NetInit>("NetInit")
      .Static<&NetInitByUrl>("NetInitByUrl")
      .Static<&SendData>("SendData")
      .Static<&CloseConnect>("CloseConnect");

  LuaClass<NetManager>(env, "NetManager")
      .Base<Component>()
      .StaticProperty<&TheNetManager>("Instance")
      .Method<&ManagerInit>("Init")
      .Method<&ManagerInitByUrl>("InitByUrl")
      .Method<&NetManager::CloseSelf>("CloseSelf")
      .Method<&NetManager::WriteLuaTable>("WriteLuaTable")
      .Method<&BytesByLuaTable>("GetBytesByLuaTable")
      .Method<&WriteByteString>("WriteBytes")
      .Method<&AddNetDataString>("AddNetData");
  RegisterComponentType<NetManager>("NetManager", false);
}

}  // namespace kingdoms
