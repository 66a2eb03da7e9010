// The server's view of one client byte stream: first the greeting text, then frames.
//
// FrameReader takes the received bytes in whatever pieces they arrive. It first expects the 23
// bytes of the greeting "handshake-websocket-vsn" exactly; the first byte that differs rejects
// the stream for good (nothing after it is read). After the greeting it cuts frames: an
// unsigned 16-bit big-endian payload length L (the two length bytes are not counted), then L
// payload bytes; a frame is handed out once its last byte has arrived. Any L from 0 to 65535 is
// a frame, so the bytes held never exceed one incomplete frame plus what one receive delivered.
//
// MakeFrame is the other direction: the length prefix and the payload in one buffer.
//
// Thread-safety: a FrameReader belongs to one thread at a time; MakeFrame is stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kingdoms {

class FrameReader {
 public:
  enum class Greeting : std::uint8_t { kPending, kDone, kRejected };

  // Appends received bytes. After a rejection the bytes are ignored.
  void Append(std::span<const std::uint8_t> bytes);

  Greeting greeting() const { return greeting_; }

  // The payload of the next complete frame, or false when no complete frame is held (also while
  // the greeting is pending or rejected). The span stays valid until the next Append.
  bool NextPayload(std::span<const std::uint8_t>& payload);

  // Bytes held that are not yet part of a handed-out frame.
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  Greeting greeting_ = Greeting::kPending;
  std::size_t greetingMatched_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // first byte not yet handed out
};

// The frame of a payload, or absent when it is longer than 65535 bytes.
std::optional<std::vector<std::uint8_t>> MakeFrame(std::span<const std::uint8_t> payload);

}  // namespace kingdoms
