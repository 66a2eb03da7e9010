// Constants of the network layer shared by the connection, the reader and the writer.
#pragma once

#include <cstddef>
#include <string_view>

namespace kingdoms {

struct NetConst {
  // The size of every network buffer and the step in which the receive and send buffers grow.
  static constexpr std::size_t maxNetBytes = 0x10000;
  // Sent once, as it is (no length prefix, no terminator), right after every connect.
  static constexpr std::string_view handshakeText = "handshake-websocket-vsn";
  // The protocol schema asset.
  static constexpr std::string_view protocolJsonFile1 = "Config/ptcl.json";
};

// Connection states; the values are what the game scripts receive.
enum class ConnectState : int {
  Disconnect = 1,
  Connecting = 2,
  Connected = 3,
  ConnectTimeout = 4,
  ConnectClosed = 5,
  ConnectCloseBySelf = 6,
  ConnectInit = 7,
};

}  // namespace kingdoms
