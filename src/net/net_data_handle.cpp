/*
 * Reads, appends to and enlarges circular byte buffers whose indexes belong to the caller and are
 * updated in place. A copy takes at most two parts, one up to the end of the array and one from
 * index 0. Callers check the held length or the free room beforehand.
 */
#include "net/net_data_handle.h"

#include <algorithm>
#include <cstring>

namespace kingdoms {

std::uint16_t NetDataHandle::GetUshortFromLoopBytes(std::span<const std::uint8_t> pBytes, std::size_t& pIndex) {
  const std::uint8_t high = pBytes[pIndex];
  const std::uint8_t low = pBytes[Advance(pIndex, 1, pBytes.size())];
  pIndex = Advance(pIndex, 2, pBytes.size());
  return static_cast<std::uint16_t>((high << 8) | low);
}

std::vector<std::uint8_t> NetDataHandle::GetBytesFromLoop(std::span<const std::uint8_t> pLoopBytes,
                                                          std::size_t& pStart, std::size_t pLen) {
  std::vector<std::uint8_t> bytes(pLen);
  // In a ring of 8 with pStart 6 and pLen 5, the first part is 2 bytes, the other 3 come from
  // index 0, and pStart ends at 3.
  const std::size_t first = std::min(pLen, pLoopBytes.size() - pStart);
  if (first > 0) std::memcpy(bytes.data(), pLoopBytes.data() + pStart, first);
  if (pLen > first) std::memcpy(bytes.data() + first, pLoopBytes.data(), pLen - first);
  pStart = Advance(pStart, pLen, pLoopBytes.size());
  return bytes;
}

void NetDataHandle::AddBytesToLoop(std::span<std::uint8_t> pLoopBytes, std::size_t& pEnd,
                                   std::span<const std::uint8_t> pSources) {
  const std::size_t first = std::min(pSources.size(), pLoopBytes.size() - pEnd);
  if (first > 0) std::memcpy(pLoopBytes.data() + pEnd, pSources.data(), first);
  if (pSources.size() > first) std::memcpy(pLoopBytes.data(), pSources.data() + first, pSources.size() - first);
  // If pEnd landed on the start index, the ring would read as empty, so one byte has to stay free.
  pEnd = Advance(pEnd, pSources.size(), pLoopBytes.size());
}

void NetDataHandle::GrowLoop(std::vector<std::uint8_t>& pLoopBytes, std::size_t& pStart, std::size_t& pEnd,
                             std::size_t pNewLength) {
  // Counted before the copy, because GetBytesFromLoop moves pStart.
  const std::size_t held = GetLoopBytesLen(pLoopBytes, pStart, pEnd);
  std::vector<std::uint8_t> grown = GetBytesFromLoop(pLoopBytes, pStart, held);
  grown.resize(pNewLength);
  pLoopBytes = std::move(grown);
  pStart = 0;
  pEnd = held;
}

}  // namespace kingdoms
