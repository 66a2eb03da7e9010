// NetDataQueue: the queue of received payloads between the frame cut (SocketRead::Update) and
// the dispatch that decodes them.
//
// A ring of 50 slots; equal indexes mean empty, so at most 49 payloads wait. A full queue
// refuses a payload instead of overwriting the waiting ones: the reader then leaves the frame in
// the receive buffer and offers it again at a later update, so nothing received is lost and the
// order of arrival is kept.
//
// Thread-safety: every method takes the queue lock. Lock order: the read lock
// (net/socket_read.h) may be held when calling AddNetData, never the other way round.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kingdoms {

class NetDataQueue {
 public:
  static constexpr std::size_t kSlots = 50;

  // False, with the payload left in the caller's hands, when 49 payloads wait already.
  bool AddNetData(std::vector<std::uint8_t>& pNetData);
  // The oldest payload, or absent when none waits.
  std::optional<std::vector<std::uint8_t>> Take();
  std::size_t Count() const;

 private:
  mutable std::mutex m_LockObject;
  std::array<std::vector<std::uint8_t>, kSlots> m_NetDataList;
  std::size_t m_StartIndex = 0;
  std::size_t m_EndIndex = 0;
};

}  // namespace kingdoms
