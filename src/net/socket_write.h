// SocketWrite: the send side of the connection.
//
// The main thread queues frames (WriteBytes: a 16-bit big-endian length, then the payload) in a
// circular send buffer of 64 KiB, which grows in 64 KiB steps when a burst would not fit, up to
// kMaxBufferLength: a frame that would take it past that bound (a burst far faster than the
// connection drains) is refused with an error line, and the frames queued before it stay. The
// network thread (TryWrite) moves
// every pending byte into a separate block and sends it with one asynchronous send, which goes on
// until the whole block is out; one send is in flight at a time, and queueing goes on meanwhile.
// Close drops what has not been sent; a closed writer sends nothing more (every connection gets
// a new writer). A failed send logs "write error:" + the error and marks the connection for
// disconnection (a failure report to the owner, net/connection_events.h).
//
// Thread-safety: the write lock guards the send buffer and its indexes (main thread appends,
// network thread drains); the block is touched only while a send is in flight, by the network
// thread and the completion. Objects are shared_ptr-owned: a completion keeps its writer alive.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "net/connection_events.h"
#include "net/net_const.h"

namespace kingdoms {

class SocketWrite : public std::enable_shared_from_this<SocketWrite> {
 public:
  static constexpr std::size_t kMaxBufferLength = 16 * NetConst::maxNetBytes;

  explicit SocketWrite(ConnectionLink pOwner);

  // Main thread: queues one frame of the first pWriteLen bytes. False, with nothing queued, when
  // the array is shorter ("write bytes len less than write len"), the length does not fit the
  // 16-bit frame header or the send buffer would pass its bound.
  bool WriteBytes(std::span<const std::uint8_t> pWriteBytes, int pWriteLen);
  // Network thread: sends the pending bytes unless a send is in flight.
  void TryWrite(asio::ip::tcp::socket& pSocket);
  // Main thread: drops the pending bytes; nothing is sent from now on.
  void Close();

  std::size_t pendingBytes() const;
  std::size_t bufferLength() const;

 private:
  void PrepareWriteBytes();
  void OnWriteEnd(const std::error_code& pError);

  const ConnectionLink owner_;
  mutable std::mutex m_WriteLock;
  std::vector<std::uint8_t> m_WriteBuffer;
  std::size_t m_WriteStartIndex = 0;
  std::size_t m_WriteEndIndex = 0;
  std::vector<std::uint8_t> m_CurWriteBytes;
  std::size_t m_CurWriteLen = 0;
  std::atomic<bool> m_InWrite{false};
  std::atomic<bool> closed_{false};
};

}  // namespace kingdoms
