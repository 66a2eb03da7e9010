/*
 * Keeps payload vectors in a fixed ring guarded by one mutex: adding fills the slot at the end
 * index, taking empties the slot at the start index, and each then steps its index forward.
 */
#include "net/net_data_queue.h"

#include <utility>

namespace kingdoms {

bool NetDataQueue::AddNetData(std::vector<std::uint8_t>& pNetData) {
  std::lock_guard lock(m_LockObject);
  const std::size_t next = (m_EndIndex + 1) % kSlots;
  // With start 0 and end 49, next is 0 and the payload is refused; accepting it would make the
  // full ring look empty.
  if (next == m_StartIndex) return false;
  m_NetDataList[m_EndIndex] = std::move(pNetData);
  m_EndIndex = next;
  return true;
}

bool NetDataQueue::AddNetData(std::span<const std::uint8_t> pFirst, std::span<const std::uint8_t> pRest) {
  std::lock_guard lock(m_LockObject);
  const std::size_t next = (m_EndIndex + 1) % kSlots;
  if (next == m_StartIndex) return false;
  // Copied straight into the slot's kept storage, without first filling it with zeros.
  std::vector<std::uint8_t>& slot = m_NetDataList[m_EndIndex];
  slot.assign(pFirst.begin(), pFirst.end());
  slot.insert(slot.end(), pRest.begin(), pRest.end());
  m_EndIndex = next;
  return true;
}

bool NetDataQueue::Take(std::vector<std::uint8_t>& pPayload) {
  std::lock_guard lock(m_LockObject);
  if (m_StartIndex == m_EndIndex) return false;
  std::vector<std::uint8_t>& slot = m_NetDataList[m_StartIndex];
  pPayload.swap(slot);
  if (slot.capacity() > kKeptSlotBytes) {
    // clear() would keep the capacity, so swapping with an empty temporary is what frees it.
    std::vector<std::uint8_t>().swap(slot);
  } else {
    slot.clear();
  }
  m_StartIndex = (m_StartIndex + 1) % kSlots;
  return true;
}

std::optional<std::vector<std::uint8_t>> NetDataQueue::Take() {
  std::vector<std::uint8_t> payload;
  // The lock is taken inside this call; std::mutex is not recursive, so locking here as well would
  // deadlock.
  if (!Take(payload)) return std::nullopt;
  return payload;
}

std::size_t NetDataQueue::Count() const {
  std::lock_guard lock(m_LockObject);
  // Adding kSlots keeps the unsigned difference from wrapping: start 48 and end 2 give (2 + 50 -
  // 48) % 50 = 4.
  return (m_EndIndex + kSlots - m_StartIndex) % kSlots;
}

}  // namespace kingdoms
