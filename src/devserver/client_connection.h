// ClientConnection: one accepted client socket of the game server.
//
// It reads with one receive in flight at a time into a FrameReader (devserver/frame_stream.h):
// until the greeting has arrived the connection is only a socket; a stream that does not start
// with the greeting is closed at once. Once greeted, every complete frame's payload goes to the
// listener in order of arrival, and frames may be sent. Frames to send wait in a queue with one
// send in flight.
//
// Stalled peers are closed; what counts is what the client leaves undone, not what the server
// queued at once:
// - a connection that holds an incomplete greeting or frame and completes none for the idle time
//   (trickling bytes does not count as progress);
// - a client that leaves more than kMaxUnreadBytes waiting to be sent and takes no frame of them
//   for the idle time (a script may queue more at once for a client that reads);
// - more than kMaxQueuedBytes waiting at all (the memory one client may hold).
//
// Close is orderly: nothing more is read, the queued frames are sent, then the socket is shut
// down and closed; after kDrainTime the rest is dropped. Abort closes at once. Either way the
// listener's OnClosed is called exactly once, with the reason, synchronously from the call that
// ended the connection (a completion, Close or Abort). Completions keep the object alive
// (shared_ptr); a completion that arrives after the end does nothing.
//
// Thread-safety: the thread that runs the io_context (one thread), for every member.
#pragma once

#include <asio.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devserver/frame_stream.h"

namespace kingdoms {

class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
 public:
  static constexpr std::size_t kMaxUnreadBytes = std::size_t{4} << 20;
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;
  static constexpr std::chrono::seconds kDrainTime{5};

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnGreeted(ClientConnection& connection) = 0;
    // The span is valid for the call only.
    virtual void OnPayload(ClientConnection& connection, std::span<const std::uint8_t> payload) = 0;
    virtual void OnClosed(ClientConnection& connection, const std::string& reason, bool error) = 0;
  };

  // Bytes one receive takes at most. Small, so that idle connections cost little; a 64 KiB
  // frame arrives in a few receives.
  static constexpr std::size_t kReceiveBytes = 4096;

  // REQUIRES: idleTime > 0.
  ClientConnection(asio::ip::tcp::socket socket, std::int64_t id, Listener& listener,
                   std::chrono::milliseconds idleTime);

  // Starts receiving. REQUIRES: called once, on a shared_ptr-owned object.
  void Start();

  // Queues one frame (length prefix included). False when the connection is not greeted or is
  // ending.
  bool Send(std::vector<std::uint8_t> frame);
  void Close(const std::string& reason);
  void Abort(const std::string& reason, bool error);

  std::int64_t id() const { return id_; }
  // "127.0.0.1:40512"
  const std::string& peer() const { return peer_; }
  bool greeted() const { return greeted_; }
  // Greeted and not ending.
  bool open() const { return state_ == State::kOpen; }

 private:
  enum class State : std::uint8_t { kGreeting, kOpen, kClosing, kClosed };

  void ReadSome();
  void OnRead(const std::error_code& error, std::size_t count);
  void WriteNext();
  void OnWritten(const std::error_code& error);
  void Finish(const std::string& reason, bool error);
  // (Re)starts the timer that closes the connection after the idle time with `reason`.
  void StartStallTimer(asio::steady_timer& timer, const char* reason);

  asio::ip::tcp::socket socket_;
  asio::steady_timer drainTimer_;
  asio::steady_timer receiveStallTimer_;
  asio::steady_timer sendStallTimer_;
  std::chrono::milliseconds idleTime_;
  bool receiveStallArmed_ = false;
  bool sendStallArmed_ = false;
  std::int64_t id_;
  Listener& listener_;
  std::string peer_;
  State state_ = State::kGreeting;
  bool greeted_ = false;
  FrameReader reader_;
  std::array<std::uint8_t, kReceiveBytes> landing_{};
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  std::string closeReason_;
};

}  // namespace kingdoms
