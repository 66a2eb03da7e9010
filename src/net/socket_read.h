// SocketRead: the receive side of the connection.
//
// The network thread starts one receive at a time (TryRead) of up to 64 KiB into a landing
// area; its completion appends the bytes to a circular receive buffer, which starts at 64 KiB and
// grows in 64 KiB steps whenever the bytes held plus the new ones would not fit (it never
// shrinks). Once per frame the main thread cuts complete frames out of the buffer (Update):
// each frame is a 16-bit big-endian length L followed by L payload bytes; at most 5 frames per
// update, the payloads going to the received-data queue in order of arrival. A frame longer than
// the buffer can hold logs "net data lenght error" and waits where it is until the buffer has
// grown. When the queue is full, the frame also waits in the buffer (nothing is dropped).
//
// Every receive carries a number (1..60000, cyclic); Close sets the current number to 0, so a
// completion that arrives after it adds nothing. A receive that ends in an error, including the
// server's orderly close (end of stream), marks the connection for disconnection.
//
// Thread-safety: the read lock, one re-entrant lock shared by all readers, guards everything.
// Lock order: read lock, then the queue lock (net/net_data_queue.h), then the connection's state
// lock (taken by NetSocket::MarkDisconnect). Objects are shared_ptr-owned: a completion keeps its
// reader alive.
#pragma once

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "net/net_data_queue.h"

namespace kingdoms {

class NetSocket;

class SocketRead : public std::enable_shared_from_this<SocketRead> {
 public:
  static constexpr int kMaxFramesPerUpdate = 5;

  explicit SocketRead(NetSocket& pOwner);

  // Network thread: starts a receive on the open connection unless one is in flight.
  void TryRead(asio::ip::tcp::socket& pSocket);
  // Main thread, every frame: GetFullFitMsg into pQueue.
  void Update(NetDataQueue& pQueue);
  // Main thread: late completions add nothing from now on; held bytes stay and are still cut.
  void Close();

  std::size_t bufferLength() const;
  std::size_t unreadBytes() const;

 private:
  void OnReadEnd(int pReadId, const std::error_code& pError, std::size_t pLen);
  void GetFullFitMsg(NetDataQueue& pQueue);
  bool testRead(NetDataQueue& pQueue);

  static std::recursive_mutex m_ReadLock;

  NetSocket& owner_;
  std::vector<std::uint8_t> m_ReadBuffer;
  std::size_t m_ReadStartIndex = 0;
  std::size_t m_ReadEndIndex = 0;
  std::vector<std::uint8_t> m_CurReadBytes;
  bool m_InRead = false;
  bool closed_ = false;
  int m_ReadId = 0;
};

}  // namespace kingdoms
