// NetManager: the network front of the client, a scene-object service (MonoSingleton).
//
// It owns the network stack as values: the connection (NetSocket, with its network thread), the
// message codec (ProtocolMgr, which the boot loads the schema into) and the dispatch
// (NetDataPanel, over the connection's received-data queue and the codec). It gives the Lua game
// its four operations (connect to an address, connect to a host name, send a message table,
// close the connection), and once per frame drives the connection and then dispatches the
// received messages (NetSocket::Update, then NetDataPanel::Update: at most 5 messages per
// frame, into the Lua host's environment, looked up once per frame). Destroying the manager
// closes the connection and stops its network thread.
//
// Sending: a message table is encoded by its "encode" layout into the codec's 2048-byte encode
// buffer (ProtocolMgr::LuaTableToBytes) and queued as one frame. Encode failures are logged by
// the codec and nothing is sent. Errors of the caller that the codec hands back (a value that is
// not a table, a table without a numeric `_id`) and a send before the first Init are logged as
// the message + ">>stack trace:" + the stack trace (Logger::LogStackTrace); nothing is sent.
//
// Connection states reach the Lua game as UtilityCSCallLua::OnNetConnectStateChanged(state) on
// the main thread, from the moment the manager exists until it is disposed. Disabling the
// manager closes the connection (ConnectClosed, 5); CloseSelf closes it as the player's own
// choice (ConnectCloseBySelf, 6).
//
// Thread-safety: main thread only, except AddNetData (any thread; see net/net_data_panel.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/mono_singleton.h"
#include "net/net_data_panel.h"
#include "net/net_socket.h"
#include "net/protocol_mgr.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

class NetManager : public MonoSingleton<NetManager> {
 public:
  // Connects to a literal IP address (NetSocket::Init). pMaxConnectTime: game seconds per
  // attempt; pDisConnectTime has no effect. False, logged, when the address or port is invalid.
  bool Init(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime);
  // Resolves the host name and connects to its first IPv4 address (NetSocket::InitByUrl).
  bool InitByUrl(std::string_view url, int pPort, double pMaxConnectTime, double pDisConnectTime);
  // Closes the connection: ConnectCloseBySelf.
  void CloseSelf();

  // Encodes the message table and queues it. True when a frame was queued.
  bool WriteLuaTable(const LuaRef& pLuaTable);
  // The whole encode buffer after encoding the table (the payload first, zeros after it), or
  // absent when the encode failed. Valid until the next encode.
  std::optional<std::span<const std::uint8_t>> GetBytesByLuaTable(const LuaRef& pLuaTable);
  // Queues the whole array as one payload (its length is the frame length). True when queued.
  bool WriteBytes(std::span<const std::uint8_t> pBytes);
  // Queues one received payload for dispatch (NetDataPanel::AddNetData).
  bool AddNetData(std::vector<std::uint8_t>& pNetData);

  // The owned parts.
  NetSocket& socket() { return socket_; }
  ProtocolMgr& protocol() { return protocol_; }
  NetDataPanel& dataPanel() { return dataPanel_; }

 protected:
  void Init() override;
  void OnDispose() override;
  void Update() override;
  void OnDisable() override;

 private:
  // Steps 1-2 of a send: encode into m_SendBytes / m_SendBytesIndex. False when nothing may go.
  bool EncodeLuaTable(const LuaRef& pLuaTable);
  bool SendPayload(std::span<const std::uint8_t> pBytes, int pLen);

  // Declared in this order: the panel refers to the socket's queue and to the codec.
  NetSocket socket_;
  ProtocolMgr protocol_;
  NetDataPanel dataPanel_{socket_.receivedData(), protocol_};

  // The last encoded payload: after the first encode, the codec's encode buffer; its length.
  std::span<const std::uint8_t> m_SendBytes;
  int m_SendBytesIndex = 0;
};

}  // namespace kingdoms
