// The development server's frame reader on raw bytes, handed over in pieces whose sizes come
// from the input: every payload handed out fits its frame, and what is held never exceeds one
// incomplete frame plus the last piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devserver/frame_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  FrameReader reader;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t take = std::min(piece, size - at);
    reader.Append({data + at, take});
    std::span<const std::uint8_t> payload;
    while (reader.NextPayload(payload)) {
      if (payload.size() > 65535) std::abort();
      const auto frame = MakeFrame(payload);
      if (!frame || frame->size() != payload.size() + 2) std::abort();
    }
    if (reader.buffered() > 2 + 65535 + take) std::abort();
  }
  return 0;
}
