// NetDataHandle: helpers for the circular byte buffers of the reader and the writer.
//
// A ring of length N holds the bytes from a start index up to (not including) an end index,
// wrapping at N; equal indexes mean empty, so a ring holds at most N - 1 bytes. Numbers are
// big-endian.
//
// Thread-safety: stateless; the caller guards the ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kingdoms {

class NetDataHandle {
 public:
  // The number of bytes from pStart to pEnd.
  static std::size_t GetLoopBytesLen(std::span<const std::uint8_t> pBytes, std::size_t pStart, std::size_t pEnd) {
    return pEnd >= pStart ? pEnd - pStart : pEnd + pBytes.size() - pStart;
  }

  // The index pBy bytes after pIndex in a ring of pLength bytes (a subtraction, not a division:
  // ring lengths are not powers of two). REQUIRES: pIndex < pLength, pBy <= pLength.
  static std::size_t Advance(std::size_t pIndex, std::size_t pBy, std::size_t pLength) {
    const std::size_t next = pIndex + pBy;
    return next >= pLength ? next - pLength : next;
  }

  // The unsigned 16-bit number at pIndex (its second byte may wrap to index 0); advances pIndex.
  // REQUIRES: at least 2 bytes held from pIndex.
  static std::uint16_t GetUshortFromLoopBytes(std::span<const std::uint8_t> pBytes, std::size_t& pIndex);

  // A new array with the pLen bytes from pStart; advances pStart. REQUIRES: pLen bytes held.
  static std::vector<std::uint8_t> GetBytesFromLoop(std::span<const std::uint8_t> pLoopBytes, std::size_t& pStart,
                                                    std::size_t pLen);

  // Appends pSources at pEnd and advances it. REQUIRES: room for them.
  static void AddBytesToLoop(std::span<std::uint8_t> pLoopBytes, std::size_t& pEnd,
                             std::span<const std::uint8_t> pSources);

  // Moves the held bytes, in order, to the start of a new ring of pNewLength bytes; the start
  // index becomes 0 and the end index the number held. REQUIRES: pNewLength > the number held.
  static void GrowLoop(std::vector<std::uint8_t>& pLoopBytes, std::size_t& pStart, std::size_t& pEnd,
                       std::size_t pNewLength);
};

}  // namespace kingdoms
