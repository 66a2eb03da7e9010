/*
 * Joins the socket, the codec and the dispatch panel. To send, EncodeLuaTable leaves the encoded
 * bytes and their length in m_SendBytes and m_SendBytesIndex, and SendPayload hands them to the
 * socket; WriteBytes skips the encoding and leaves both members alone. To receive, Update runs the
 * socket before the panel, so a frame cut in this tick can reach Lua in the same tick.
 */
#include "net/net_manager.h"

#include "diagnostics/logger.h"
#include "net/error_trace.h"
#include "platform/lua/lua_stack_check.h"
#include "scripting/lua_manager.h"
#include "scripting/utility_cs_call_lua.h"

namespace kingdoms {
namespace {

// An error of the caller, logged with where it came from.
void LogSendError(const std::string& message) { LogErrorWithStackTrace(message + ">>stack trace:"); }

}  // namespace

ProtocolMgr& ProtocolMgr::instance() { return NetManager::Instance()->protocol(); }

void NetManager::Init() {
  socket_.SetStateListener(
      [](ConnectState state) { UtilityCSCallLua::OnNetConnectStateChanged(static_cast<int>(state)); });
}

void NetManager::OnDispose() { socket_.SetStateListener(nullptr); }

void NetManager::Update() {
  socket_.Update();
  // ExistingEnv may give null; the panel is still updated then, with a null lua_State.
  const LuaEnv* env = LuaManager::ExistingEnv();
  dataPanel_.Update(env != nullptr ? env->L() : nullptr);
}

void NetManager::OnDisable() { socket_.Close(false); }

bool NetManager::Init(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  return socket_.Init(pIp, pPort, pMaxConnectTime, pDisConnectTime);
}

bool NetManager::InitByUrl(std::string_view url, int pPort, double pMaxConnectTime, double pDisConnectTime) {
  return socket_.InitByUrl(url, pPort, pMaxConnectTime, pDisConnectTime);
}

void NetManager::CloseSelf() { socket_.Close(true); }

bool NetManager::EncodeLuaTable(const LuaRef& pLuaTable) {
  // Cleared first, so the nil return below leaves length 0 and not that of an earlier message.
  m_SendBytesIndex = 0;
  lua_State* L = pLuaTable.state();
  if (L == nullptr) {
    LogSendError("message is not a table (nil)");
    return false;
  }
  LuaStackCheck balanced(L);
  pLuaTable.Push(L);
  std::string callerError;
  const bool encoded = protocol_.LuaTableToBytes(L, -1, m_SendBytes, m_SendBytesIndex, &callerError);
  // Runs whether or not the encode worked, so the stack is level again before an error is logged.
  lua_pop(L, 1);
  if (!callerError.empty()) LogSendError(callerError);
  return encoded;
}

bool NetManager::SendPayload(std::span<const std::uint8_t> pBytes, int pLen) {
  // The writer exists from the first accepted Init on and stays in place after a close, so this
  // catches only sends made before that.
  if (socket_.writer() == nullptr) {
    LogSendError("NetManager send error: no connection has been set up (NetInit first)");
    return false;
  }
  return socket_.WriteBytes(pBytes, pLen);
}

bool NetManager::WriteLuaTable(const LuaRef& pLuaTable) {
  return EncodeLuaTable(pLuaTable) && SendPayload(m_SendBytes, m_SendBytesIndex);
}

std::optional<std::span<const std::uint8_t>> NetManager::GetBytesByLuaTable(const LuaRef& pLuaTable) {
  if (!EncodeLuaTable(pLuaTable)) return std::nullopt;
  return m_SendBytes;
}

bool NetManager::WriteBytes(std::span<const std::uint8_t> pBytes) {
  // 65535 bytes still pass and 65536 do not. The test is on the unsigned size, before the cast to
  // int.
  if (pBytes.size() > 0xFFFF) {
    Logger::LogError("write len {0} does not fit the 16-bit frame length", pBytes.size());
    return false;
  }
  return SendPayload(pBytes, static_cast<int>(pBytes.size()));
}

bool NetManager::AddNetData(std::vector<std::uint8_t>& pNetData) { return dataPanel_.AddNetData(pNetData); }

}  // namespace kingdoms
