// NetSocket: the one TCP connection of the client to the game server, owned by the network
// manager (net/net_manager.h).
//
// It holds the connection establishment (Connecter), the receive side (SocketRead) and the send
// side (SocketWrite) of the current target, and the connection state. Every Init retires the
// sides of the previous target completely (its sockets closed, its pending connect and I/O
// ignored, nothing it reports applied) and makes new ones; the sides report to the connection
// through one narrow interface (net/connection_events.h). The network thread, started by the
// first Init and kept until the object is destroyed, runs the I/O completions and, once per
// millisecond while a connection is open, starts a receive and a send when none is in flight.
//
// States (net/net_const.h): Init reports ConnectInit then Connecting; a connect reports
// Connected or Disconnect; a time-out ConnectTimeout then Connecting; a read or write error,
// including the server closing the connection, Disconnect, with the sockets closed at the next
// Update; Close(true) ConnectCloseBySelf, Close(false) ConnectClosed. Setting the current state
// again reports nothing. Every change reaches the state listener on the main thread, in the
// order the changes were made: changes made on the network thread are queued and delivered at
// the start of the next Update; a change made on the main thread delivers the queue first.
//
// Nothing received is lost to a disconnect: the Disconnect of a read or write error is reported
// only once every frame received before it has been cut and taken from the received-data queue
// (connectState() says Disconnect at once). The frames that a replaced reader still holds are
// cut, before the new reader's, by the following updates.
//
// Update, once per frame on the main thread, drives everything: delivers queued state changes,
// tears the connection down when it was marked, advances the connect time-out by the frame's
// game time, and cuts at most 5 received frames into receivedData().
//
// Thread-safety: Init, InitByUrl, WriteBytes, Close, Update, SetStateListener, SetConnectState:
// main thread. connectState, connected: any thread. Lock order: connecter lock, read lock, queue
// lock, state lock (each taken only after those before it).
#pragma once

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "net/connecter.h"
#include "net/connection_events.h"
#include "net/net_const.h"
#include "net/net_data_queue.h"
#include "net/socket_read.h"
#include "net/socket_write.h"

namespace kingdoms {

class NetSocket : private ConnectionEvents {
 public:
  using StateListener = std::function<void(ConnectState)>;

  // In state Disconnect, without a target.
  NetSocket();
  // Stops the network thread after closing the sockets on it.
  ~NetSocket() override;
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // Connects to a literal IP address. pMaxConnectTime: game seconds per attempt;
  // pDisConnectTime has no effect. False, with an error line and no change of state, when the
  // text is not an address or the port is not 1..65535. The previous target's sides are retired;
  // a disconnect they reported that no Update has handled yet is forgotten.
  bool Init(std::string_view pIp, int pPort, double pMaxConnectTime, double pDisConnectTime);
  // Resolves the host name (blocking, IPv4 answers only), logs
  // "NetSocket init >>>address :" + address + " port:" + port, then connects to the first
  // address. False, with an error line and no change of state, when it does not resolve.
  bool InitByUrl(std::string_view url, int pPort, double pMaxConnectTime, double pDisConnectTime);
  bool Init(const asio::ip::address& address, int pPort, double pMaxConnectTime, double pDisConnectTime);

  // Queues one frame (net/socket_write.h). False, with an error line, before the first Init.
  bool WriteBytes(std::span<const std::uint8_t> pBytes, int pLen);

  void Close(bool isCloseSelf);
  void Update();

  void SetConnectState(ConnectState state);
  ConnectState connectState() const;
  bool connected() const;

  void SetStateListener(StateListener listener) { listener_ = std::move(listener); }
  NetDataQueue& receivedData() { return receivedData_; }

  // The current sides, for inspection; null before the first Init.
  std::shared_ptr<Connecter> connecter() const;
  std::shared_ptr<SocketRead> reader() const;
  std::shared_ptr<SocketWrite> writer() const;

 private:
  struct Sides {
    std::shared_ptr<Connecter> connecter;
    std::shared_ptr<SocketRead> reader;
    std::shared_ptr<SocketWrite> writer;
  };

  struct PendingState {
    ConnectState state;
    bool afterFrames;  // waits until every frame received before it has been handed on
  };

  void ReportState(std::uint64_t pGeneration, ConnectState pState) override;
  void ReportFailure(std::uint64_t pGeneration) override;
  // REQUIRES: stateLock_ held. False when the state is the current one.
  bool ChangeState(ConnectState state, bool afterFrames);

  Sides CurrentSides() const;
  void OnDisconnect();
  // force: deliver the changes held for frames too (a change made on the main thread).
  void DeliverStateChanges(bool force);
  bool FramesHandedOn() const;
  void CutFrames(const Sides& sides);
  void DoRun();

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;

  mutable std::mutex sidesLock_;
  Sides sides_;

  mutable std::mutex stateLock_;
  ConnectState _connectState = ConnectState::Disconnect;
  std::uint64_t generation_ = 0;
  std::vector<PendingState> pendingStates_;

  // Main thread only.
  StateListener listener_;
  bool delivering_ = false;
  bool forceDelivery_ = false;
  // Replaced readers that still hold complete frames, oldest first.
  std::deque<std::shared_ptr<SocketRead>> retiredReaders_;

  std::atomic<bool> m_MarkDisconnect{false};
  std::atomic<bool> stop_{false};
  NetDataQueue receivedData_;
  std::thread m_NetRun;
};

}  // namespace kingdoms
