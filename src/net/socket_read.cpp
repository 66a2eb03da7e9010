#include "net/socket_read.h"

#include "diagnostics/logger.h"
#include "diagnostics/utility_game.h"
#include "net/net_const.h"
#include "net/net_data_handle.h"
#include "net/net_socket.h"

namespace kingdoms {

std::recursive_mutex SocketRead::m_ReadLock;

SocketRead::SocketRead(NetSocket& pOwner)
    : owner_(pOwner), m_ReadBuffer(NetConst::maxNetBytes), m_CurReadBytes(NetConst::maxNetBytes) {}

void SocketRead::TryRead(asio::ip::tcp::socket& pSocket) {
  std::lock_guard lock(m_ReadLock);
  if (m_InRead || closed_) return;
  m_InRead = true;
  UtilityGame::IndexNext(m_ReadId, 1, 60000);
  pSocket.async_read_some(asio::buffer(m_CurReadBytes),
                          [self = shared_from_this(), readId = m_ReadId](const std::error_code& error, std::size_t length) {
                            self->OnReadEnd(readId, error, length);
                          });
}

void SocketRead::OnReadEnd(int pReadId, const std::error_code& pError, std::size_t pLen) {
  std::lock_guard lock(m_ReadLock);
  if (pReadId != m_ReadId) return;
  m_InRead = false;
  if (pError) {
    // The end of the stream is the server's orderly close: without the mark the connection
    // would look open and the reader would spin on empty completions.
    owner_.MarkDisconnect();
    return;
  }
  const std::size_t have = NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
  if (m_ReadBuffer.size() < have + pLen + 1) {
    const std::size_t steps = (have + pLen + 1 + NetConst::maxNetBytes - 1) / NetConst::maxNetBytes;
    NetDataHandle::GrowLoop(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex, steps * NetConst::maxNetBytes);
  }
  NetDataHandle::AddBytesToLoop(m_ReadBuffer, m_ReadEndIndex, std::span(m_CurReadBytes).first(pLen));
}

void SocketRead::Update(NetDataQueue& pQueue) { GetFullFitMsg(pQueue); }

void SocketRead::GetFullFitMsg(NetDataQueue& pQueue) {
  std::lock_guard lock(m_ReadLock);
  for (int i = 0; i < kMaxFramesPerUpdate && testRead(pQueue); ++i) {
  }
}

bool SocketRead::testRead(NetDataQueue& pQueue) {
  const std::size_t have = NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
  if (have < 2) return false;
  std::size_t at = m_ReadStartIndex;
  const std::size_t length = NetDataHandle::GetUshortFromLoopBytes(m_ReadBuffer, at);
  if (length > m_ReadBuffer.size() - 2) {
    Logger::LogError("net data lenght error");
    return false;
  }
  if (have - 2 < length) return false;
  std::vector<std::uint8_t> payload = NetDataHandle::GetBytesFromLoop(m_ReadBuffer, at, length);
  if (!pQueue.AddNetData(payload)) {
    Logger::LogError("NetDataPanel has full");
    return false;
  }
  m_ReadStartIndex = at;
  return true;
}

void SocketRead::Close() {
  std::lock_guard lock(m_ReadLock);
  m_InRead = false;
  closed_ = true;
  m_ReadId = 0;
}

std::size_t SocketRead::bufferLength() const {
  std::lock_guard lock(m_ReadLock);
  return m_ReadBuffer.size();
}

std::size_t SocketRead::unreadBytes() const {
  std::lock_guard lock(m_ReadLock);
  return NetDataHandle::GetLoopBytesLen(m_ReadBuffer, m_ReadStartIndex, m_ReadEndIndex);
}

}  // namespace kingdoms
