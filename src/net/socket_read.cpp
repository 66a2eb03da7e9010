/*
 * Receives TCP bytes into a ring buffer and cuts length-prefixed frames out of it into a queue.
 * TryRead starts a receive into m_CurReadBytes, OnReadEnd appends what arrived to the ring, and
 * GetFullFitMsg cuts the frames. Because the landing block is separate, frames can be cut while a
 * receive is in flight. HeadFrameLength, testRead and GrowForHeadFrame run with the read lock
 * already held by their caller.
 */
#include "net/socket_read.h"

#include <algorithm>

#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "net/net_data_handle.h"

namespace kingdoms {

SocketRead::SocketRead(ConnectionLink pOwner)
    : owner_(pOwner), m_ReadBuffer(NetConst::maxNetBytes), m_CurReadBytes(NetConst::maxNetBytes) {}

void SocketRead::TryRead(asio::ip::tcp::socket& pSocket) {
  std::lock_guard lock(m_ReadLock);
  if (m_InRead || closed_) return;
  std::size_t have = NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
  if (have + 1 == m_ReadBuffer.size()) {
    GrowForHeadFrame();
    have = NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
  }
  // One byte of the ring stays free, because equal indexes mean empty: a 65536-byte ring holds at
  // most 65535.
  const std::size_t room = std::min(m_ReadBuffer.size() - 1 - have, m_CurReadBytes.size());
  if (room == 0) return;  // the game has frames to cut first; TCP holds the sender back meanwhile
  m_InRead = true;
  UtilityGame::IndexNext(m_ReadId, 1, 60000);
  // Asio never runs the completion inside the call that starts it, so holding the lock is safe.
  pSocket.async_read_some(asio::buffer(m_CurReadBytes.data(), room),
                          [self = shared_from_this(), readId = m_ReadId](const std::error_code& error, std::size_t length) {
                            self->OnReadEnd(readId, error, length);
                          });
}

void SocketRead::GrowForHeadFrame() {
  std::size_t length = 0;
  if (!HeadFrameLength(length)) return;
  const std::size_t needed = 2 + length + 1;
  if (needed <= m_ReadBuffer.size()) return;  // complete frames wait for the main thread
  // The longest frame, 65535 bytes, needs 65538 with its header and the free byte, which rounds up
  // to two steps, 131072.
  const std::size_t steps = (needed + NetConst::maxNetBytes - 1) / NetConst::maxNetBytes;
  NetDataHandle::GrowLoop(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex,
                          std::min(steps * NetConst::maxNetBytes, kMaxBufferLength));
}

void SocketRead::OnReadEnd(int pReadId, const std::error_code& pError, std::size_t pLen) {
  std::lock_guard lock(m_ReadLock);
  if (pReadId != m_ReadId) return;
  m_InRead = false;
  if (pError) {
    if (pError != asio::error::eof && pError != asio::error::operation_aborted) {
      Logger::LogError("read error:{0}", pError.message());
    }
    // The end of the stream is the server's orderly close: without the report the connection
    // would look open and the reader would spin on empty completions.
    owner_.Failure();
    return;
  }
  // Cannot overrun the ring: pLen is at most the room TryRead measured, and cutting frames since
  // then has only added room.
  NetDataHandle::AddBytesToLoop(m_ReadBuffer, m_ReadEndIndex, std::span(m_CurReadBytes).first(pLen));
}

int SocketRead::GetFullFitMsg(NetDataQueue& pQueue, int pMaxFrames) {
  std::lock_guard lock(m_ReadLock);
  int cut = 0;
  while (cut < pMaxFrames && testRead(pQueue)) ++cut;
  return cut;
}

bool SocketRead::HeadFrameLength(std::size_t& pLength) const {
  if (NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex) < 2) return false;
  std::size_t at = m_ReadStartIndex;
  pLength = NetDataHandle::GetUshortFromLoopBytes(m_ReadBuffer, at);
  return true;
}

bool SocketRead::testRead(NetDataQueue& pQueue) {
  std::size_t length = 0;
  if (!HeadFrameLength(length)) return false;
  // In a 65536-byte ring a length of 65535 stops here. 65534 passes, but the ring can hold only
  // 65533 bytes after the header, so the next test keeps it waiting for growth.
  if (length > m_ReadBuffer.size() - 2) {
    Logger::LogError("net data lenght error");
    return false;
  }
  const std::size_t have = NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
  if (have - 2 < length) return false;
  const std::size_t at = NetDataHandle::Advance(m_ReadStartIndex, 2, m_ReadBuffer.size());
  const std::span<const std::uint8_t> ring(m_ReadBuffer);
  // A payload that wraps goes to the queue as two pieces: with 65536 bytes, at 65530 and length
  // 10, six come from the end and four from the start.
  const std::size_t first = std::min(length, ring.size() - at);
  if (!pQueue.AddNetData(ring.subspan(at, first), ring.first(length - first))) {
    Logger::LogError("NetDataPanel has full");
    return false;
  }
  // The start index moves only after the queue has taken the frame, so a refused one is tried
  // again on the next call.
  m_ReadStartIndex = NetDataHandle::Advance(at, length, ring.size());
  return true;
}

void SocketRead::Close() {
  std::lock_guard lock(m_ReadLock);
  m_InRead = false;
  closed_ = true;
  m_ReadId = 0;
}

bool SocketRead::HasFullFrame() const {
  std::lock_guard lock(m_ReadLock);
  std::size_t length = 0;
  if (!HeadFrameLength(length)) return false;
  // No underflow: HeadFrameLength succeeds only with at least two bytes held.
  return NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex) - 2 >= length;
}

std::size_t SocketRead::bufferLength() const {
  std::lock_guard lock(m_ReadLock);
  return m_ReadBuffer.size();
}

bool SocketRead::receiveInFlight() const {
  std::lock_guard lock(m_ReadLock);
  return m_InRead;
}

std::size_t SocketRead::unreadBytes() const {
  std::lock_guard lock(m_ReadLock);
  return NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
}

}  // namespace kingdoms
