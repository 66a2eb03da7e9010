/*
 * Queues length-prefixed frames in a ring buffer and drains it to a TCP socket one block at a
 * time. WriteBytes appends a frame; TryWrite sets m_InWrite, has PrepareWriteBytes fill the block
 * and starts the send; OnWriteEnd clears the flag, so that the next TryWrite can send what was
 * queued meanwhile.
 */
#include "net/socket_write.h"

#include <array>

#include "diagnostics/logger.h"
#include "net/net_data_handle.h"
#include "net/protocol_conver.h"

namespace kingdoms {

SocketWrite::SocketWrite(ConnectionLink pOwner)
    : owner_(pOwner), m_WriteBuffer(NetConst::maxNetBytes), m_CurWriteBytes(NetConst::maxNetBytes) {}

bool SocketWrite::WriteBytes(std::span<const std::uint8_t> pWriteBytes, int pWriteLen) {
  // The negative test comes first, so the cast cannot turn -1 into a huge size.
  if (pWriteLen < 0 || pWriteBytes.size() < static_cast<std::size_t>(pWriteLen)) {
    Logger::LogError("write bytes len less than write len");
    return false;
  }
  if (pWriteLen > 0xFFFF) {
    Logger::LogError("write len {0} does not fit the 16-bit frame length", pWriteLen);
    return false;
  }
  std::array<std::uint8_t, 2> lengthBytes{};
  std::size_t lengthIndex = 0;
  ProtocolConver::SetUInt16(lengthBytes, lengthIndex, static_cast<std::uint16_t>(pWriteLen));
  const auto length = static_cast<std::size_t>(pWriteLen);
  // Held across both appends, so the network thread never drains a length without its payload.
  std::lock_guard lock(m_WriteLock);
  const std::size_t pending = NetDataHandle::GetLoopBytesLen(m_WriteBuffer, m_WriteStartIndex, m_WriteEndIndex);
  const std::size_t needed = pending + 2 + length + 1;
  if (needed > kMaxBufferLength) {
    Logger::LogError("write buffer full: {0} bytes wait to be sent, a frame of {1} bytes is not queued", pending,
                     2 + length);
    return false;
  }
  if (m_WriteBuffer.size() < needed) {
    // With an empty ring, a 65534-byte payload needs 65537 and gets two steps. The bound is a
    // whole number of steps, so rounding up cannot pass it.
    const std::size_t steps = (needed + NetConst::maxNetBytes - 1) / NetConst::maxNetBytes;
    NetDataHandle::GrowLoop(m_WriteBuffer, m_WriteStartIndex, m_WriteEndIndex, steps * NetConst::maxNetBytes);
  }
  NetDataHandle::AddBytesToLoop(m_WriteBuffer, m_WriteEndIndex, lengthBytes);
  NetDataHandle::AddBytesToLoop(m_WriteBuffer, m_WriteEndIndex, pWriteBytes.first(length));
  return true;
}

void SocketWrite::TryWrite(asio::ip::tcp::socket& pSocket) {
  if (m_InWrite || closed_ || pendingBytes() == 0) return;
  m_InWrite = true;
  PrepareWriteBytes();
  asio::async_write(pSocket, asio::buffer(m_CurWriteBytes.data(), m_CurWriteLen),
                    [self = shared_from_this()](const std::error_code& error, std::size_t) { self->OnWriteEnd(error); });
}

void SocketWrite::PrepareWriteBytes() {
  std::lock_guard lock(m_WriteLock);
  const std::size_t pending = NetDataHandle::GetLoopBytesLen(m_WriteBuffer, m_WriteStartIndex, m_WriteEndIndex);
  // Resizing may move the block, which is allowed only because no send is reading it now.
  if (m_CurWriteBytes.size() < pending) m_CurWriteBytes.resize(m_WriteBuffer.size());
  std::vector<std::uint8_t> block = NetDataHandle::GetBytesFromLoop(m_WriteBuffer, m_WriteStartIndex, pending);
  std::copy(block.begin(), block.end(), m_CurWriteBytes.begin());
  m_CurWriteLen = pending;
}

void SocketWrite::OnWriteEnd(const std::error_code& pError) {
  if (closed_) return;
  if (pError) {
    Logger::LogError("write error:{0}", pError.message());
    // m_InWrite stays set on this path, so TryWrite starts no further send after a failed one.
    owner_.Failure();
    return;
  }
  m_InWrite = false;
}

void SocketWrite::Close() {
  std::lock_guard lock(m_WriteLock);
  // Set before m_InWrite is cleared: TryWrite reads the two in the opposite order, so it cannot
  // see the cleared flag and miss the close.
  closed_ = true;
  m_InWrite = false;
  m_WriteStartIndex = 0;
  m_WriteEndIndex = 0;
}

std::size_t SocketWrite::pendingBytes() const {
  std::lock_guard lock(m_WriteLock);
  return NetDataHandle::GetLoopBytesLen(m_WriteBuffer, m_WriteStartIndex, m_WriteEndIndex);
}

std::size_t SocketWrite::bufferLength() const {
  std::lock_guard lock(m_WriteLock);
  return m_WriteBuffer.size();
}

}  // namespace kingdoms
