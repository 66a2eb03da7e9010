// NetDataQueue: the queue of received payloads between the frame cut (SocketRead::Update) and
// the dispatch that decodes them.
//
// A ring of 50 slots; equal indexes mean empty, so at most 49 payloads wait. A full queue
// refuses a payload instead of overwriting the waiting ones: the reader then leaves the frame in
// the receive buffer and offers it again at a later update, so nothing received is lost and the
// order of arrival is kept.
//
// Storage is reused: a payload copied in goes into the storage its slot kept from earlier
// payloads, and taking a payload swaps it with the taker's buffer, whose storage the slot keeps
// in turn. A steady stream of messages therefore allocates nothing once every slot has held one.
// A slot keeps at most kKeptSlotBytes; a larger storage is freed when it comes back, so the
// kept storage stays below 50 * kKeptSlotBytes whatever the server sent.
//
// Thread-safety: every method takes the queue lock. Lock order: the read lock
// (net/socket_read.h) may be held when calling AddNetData, never the other way round.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace kingdoms {

class NetDataQueue {
 public:
  static constexpr std::size_t kSlots = 50;
  static constexpr std::size_t kKeptSlotBytes = 4096;

  // Moves the payload in. False, with the payload left in the caller's hands, when 49 payloads
  // wait already.
  bool AddNetData(std::vector<std::uint8_t>& pNetData);
  // Copies the payload in, given as its first part and the rest (a frame that wraps around the
  // end of the receive ring; pRest may be empty). False, copying nothing, when the queue is full.
  bool AddNetData(std::span<const std::uint8_t> pFirst, std::span<const std::uint8_t> pRest);
  // Moves the oldest payload into pPayload, whose previous storage the slot keeps. False, with
  // pPayload untouched, when none waits.
  bool Take(std::vector<std::uint8_t>& pPayload);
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
