// Connecter: opens the TCP connection to one target, with a time-out and retries.
//
// DoConnect starts an attempt: a new IPv4 stream socket and an asynchronous connect, carrying
// the attempt number (0..60000, cyclic). Update adds the frame's game time to the time spent in
// the attempt; when it reaches the allowed time the attempt ends (state ConnectTimeout, its
// socket closed) and the next one starts at once (state Connecting). A completion whose number
// is not the current attempt's, or that arrives after the attempt ended, is ignored: it belongs
// to an attempt whose socket was closed. A successful connect first sends the handshake text
// (net/net_const.h) synchronously, then the socket becomes the open connection (state
// Connected); a failed one closes its socket (state Disconnect) and starts nothing more.
//
// Sockets live on the network thread only: the main thread hands every socket operation to it
// through the I/O context, in order, so a close always precedes the connect that follows it.
//
// The connecter reports its states to its owner through a ConnectionLink (net/connection_events.h);
// once closed it reports nothing more and opens nothing more: a retired connecter's late
// completion neither says Connected nor leaves a socket open.
//
// Thread-safety: the attempt state (under way, number, time spent, the close count) is guarded by
// the connecter's lock, which is held while a completion reports its state, so that a Close on
// the main thread and a completion on the network thread are seen in one order. Lock order:
// connecter lock, then the connection's state lock. The lock is not held while a connect starts.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <memory>
#include <mutex>

#include "net/connection_events.h"

namespace kingdoms {

class Connecter : public std::enable_shared_from_this<Connecter> {
 public:
  Connecter(ConnectionLink pOwner, asio::io_context& pIo);

  // Main thread: stores the target and the allowed time, reports ConnectInit, then DoConnect.
  void Init(const asio::ip::address& pIpAddress, int pPort, double pMaxConnectTime);
  // Main thread: reports Connecting and starts an attempt unless one is under way.
  void DoConnect();
  // Main thread, every frame: the time-out of the attempt under way.
  void Update(double pDeltaTime);
  // Any thread: ends the attempt and closes both sockets (on the network thread).
  void Close();

  // True while there is an open connection. Any thread.
  bool connected() const { return connected_; }
  // The open connection, or null. Network thread only.
  asio::ip::tcp::socket* socket() const { return m_Socket.get(); }
  // Connects started on the network thread, and completions that were ignored because their
  // attempt had ended (for inspection).
  int startedConnects() const { return started_; }
  int ignoredCompletions() const { return ignored_; }

 private:
  void StartConnect(int pConnectId);
  void OnConnectEnd(int pConnectId, const std::error_code& pError);
  void OnConnectSuccess(std::unique_ptr<asio::ip::tcp::socket> pSocket, int pEpoch);
  void OnConnectFailure(std::unique_ptr<asio::ip::tcp::socket> pSocket, int pEpoch);
  void OnConnectTimeOut();
  void Dispose();

  ConnectionLink owner_;
  asio::io_context& io_;
  asio::ip::tcp::endpoint m_IPEndPoint;
  double m_MaxConnectTime = 0;

  std::mutex lock_;
  bool m_InConnecting = false;
  int m_ConnectId = 0;
  double m_WaitConnectTime = 0;
  int closeEpoch_ = 0;

  // Network thread only.
  std::unique_ptr<asio::ip::tcp::socket> m_Socket;
  std::unique_ptr<asio::ip::tcp::socket> m_ConnectSocket;

  std::atomic<bool> connected_{false};
  std::atomic<int> started_{0};
  std::atomic<int> ignored_{0};
};

}  // namespace kingdoms
