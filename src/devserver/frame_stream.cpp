/*
 * Append matches the greeting byte by byte and stores what follows it, and NextPayload cuts frames
 * out of that store without copying. Handing out a frame only moves start_ forward; the erase
 * waits for the next Append, which keeps the returned span valid until then. MakeFrame writes the
 * same layout for sending.
 */
#include "devserver/frame_stream.h"

#include "net/net_const.h"
#include "net/protocol_conver.h"

namespace kingdoms {

void FrameReader::Append(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view greeting = NetConst::handshakeText;
  while (greeting_ == Greeting::kPending && !bytes.empty()) {
    if (bytes.front() != static_cast<std::uint8_t>(greeting[greetingMatched_])) {
      greeting_ = Greeting::kRejected;
      return;
    }
    bytes = bytes.subspan(1);
    if (++greetingMatched_ == greeting.size()) greeting_ = Greeting::kDone;
  }
  if (greeting_ != Greeting::kDone || bytes.empty()) return;
  // Handed-out frames are dropped before more bytes are added, which keeps the buffer to one
  // incomplete frame plus the new bytes.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

bool FrameReader::NextPayload(std::span<const std::uint8_t>& payload) {
  const std::span<const std::uint8_t> held = std::span<const std::uint8_t>(buffer_).subspan(start_);
  std::size_t offset = 0;
  std::uint16_t length = 0;
  // On false start_ has not moved, so the length is read again when more bytes are in.
  if (!ProtocolConver::GetUInt16(held, offset, length) || held.size() - offset < length) return false;
  payload = held.subspan(offset, length);
  start_ += offset + length;
  return true;
}

std::optional<std::vector<std::uint8_t>> MakeFrame(std::span<const std::uint8_t> payload) {
  // The cast below would turn a size of 65536 into a length of 0.
  if (payload.size() > 0xFFFF) return std::nullopt;
  std::vector<std::uint8_t> frame(2 + payload.size());
  std::size_t offset = 0;
  ProtocolConver::SetUInt16(frame, offset, static_cast<std::uint16_t>(payload.size()));
  ProtocolConver::AddToBytes(frame, offset, payload);
  return frame;
}

}  // namespace kingdoms
