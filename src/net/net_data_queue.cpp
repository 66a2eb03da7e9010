#include "net/net_data_queue.h"

#include <utility>

namespace kingdoms {

bool NetDataQueue::AddNetData(std::vector<std::uint8_t>& pNetData) {
  std::lock_guard lock(m_LockObject);
  const std::size_t next = (m_EndIndex + 1) % kSlots;
  if (next == m_StartIndex) return false;
  m_NetDataList[m_EndIndex] = std::move(pNetData);
  m_EndIndex = next;
  return true;
}

std::optional<std::vector<std::uint8_t>> NetDataQueue::Take() {
  std::lock_guard lock(m_LockObject);
  if (m_StartIndex == m_EndIndex) return std::nullopt;
  std::vector<std::uint8_t> payload = std::move(m_NetDataList[m_StartIndex]);
  m_NetDataList[m_StartIndex] = {};
  m_StartIndex = (m_StartIndex + 1) % kSlots;
  return payload;
}

std::size_t NetDataQueue::Count() const {
  std::lock_guard lock(m_LockObject);
  return (m_EndIndex + kSlots - m_StartIndex) % kSlots;
}

}  // namespace kingdoms
