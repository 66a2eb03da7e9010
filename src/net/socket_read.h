// SocketRead: the receive side of the connection.
//
// The network thread starts one receive at a time (TryRead) into a landing area, asking for no
// more bytes than the circular receive buffer has room for; its completion appends them to the
// buffer. Once per frame the main thread cuts complete frames out of the buffer (Update): each
// frame is a 16-bit big-endian length L followed by L payload bytes; at most 5 frames per update,
// the payloads going to the received-data queue in order of arrival. When the queue is full, the
// frame waits in the buffer (nothing is dropped).
//
// The buffer is bounded. It starts at 64 KiB and grows, in 64 KiB steps, only when it is full and
// the frame at its head is longer than it can hold, so it never exceeds kMaxBufferLength (the
// longest frame, 2 + 65535 bytes, and the one byte that tells full from empty, rounded up to the
// step). A full buffer starts no receive: the bytes wait in the socket and TCP holds the sender
// back until the game has cut frames. A frame longer than the buffer can hold logs
// "net data lenght error" and waits where it is until the buffer has grown. A growth copies at
// most 64 KiB once, on the network thread, at a moment when the main thread has nothing to cut.
//
// Every receive carries a number (1..60000, cyclic); Close sets the current number to 0, so a
// completion that arrives after it adds nothing. A receive that ends in an error, including the
// server's orderly close (end of stream), reports a failure to the owner (net/connection_events.h);
// an error other than the end of the stream or our own close also logs "read error:" + the
// error. A closed reader reports nothing more; the bytes it holds stay and are still cut.
//
// Thread-safety: the read lock, one per reader, guards everything. Lock order: read lock, then
// the queue lock (net/net_data_queue.h), then the connection's state lock (taken by a failure
// report). Objects are shared_ptr-owned: a completion keeps its reader alive.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/connection_events.h"
#include "net/net_const.h"
#include "net/net_data_queue.h"

namespace kingdoms {

class SocketRead : public std::enable_shared_from_this<SocketRead> {
 public:
  static constexpr int kMaxFramesPerUpdate = 5;
  static constexpr std::size_t kMaxBufferLength = 2 * NetConst::maxNetBytes;

  explicit SocketRead(ConnectionLink pOwner);

  // Network thread: starts a receive on the open connection unless one is in flight, the reader
  // is closed or the buffer is full.
  void TryRead(asio::ip::tcp::socket& pSocket);
  // Main thread, every frame: GetFullFitMsg into pQueue, at most kMaxFramesPerUpdate frames.
  void Update(NetDataQueue& pQueue) { GetFullFitMsg(pQueue, kMaxFramesPerUpdate); }
  // Main thread: cuts at most pMaxFrames frames into pQueue; the number cut.
  int GetFullFitMsg(NetDataQueue& pQueue, int pMaxFrames);
  // Main thread: late completions add nothing from now on; held bytes stay and are still cut.
  void Close();

  // True when the buffer holds at least one complete frame.
  bool HasFullFrame() const;
  std::size_t bufferLength() const;
  std::size_t unreadBytes() const;
  // A receive has been started and has not completed (for inspection).
  bool receiveInFlight() const;

 private:
  void OnReadEnd(int pReadId, const std::error_code& pError, std::size_t pLen);
  bool testRead(NetDataQueue& pQueue);
  // The length of the frame at the head, when its two length bytes have arrived.
  bool HeadFrameLength(std::size_t& pLength) const;
  // Network thread, under the lock, nothing in flight: makes room for the head frame.
  void GrowForHeadFrame();

  const ConnectionLink owner_;
  mutable std::mutex m_ReadLock;
  std::vector<std::uint8_t> m_ReadBuffer;
  std::size_t m_ReadStartIndex = 0;
  std::size_t m_ReadEndIndex = 0;
  std::vector<std::uint8_t> m_CurReadBytes;
  bool m_InRead = false;
  bool closed_ = false;
  int m_ReadId = 0;
};

}  // namespace kingdoms
