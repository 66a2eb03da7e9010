#include "platform/assets/texture_2d.h"

#include <limits>

// The picture decoder, private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192  // Texture2D::kMaxDimension
#include <stb/stb_image.h>

namespace kingdoms {
namespace {

// The packaged picture decoder writes past its Huffman tables when a JPEG table lists more than
// 256 codes, so such pictures are refused before it sees them. The check reads each table segment
// as the decoder does (bytes past the end read as 0) and follows the marker structure through the
// entropy-coded data, where progressive pictures define further tables.
bool HuffmanSegmentFits(std::span<const std::uint8_t> b, std::size_t at) {
  auto byte = [&b](std::size_t i) -> int { return i < b.size() ? b[i] : 0; };
  long remaining = ((byte(at + 2) << 8) | byte(at + 3)) - 2;
  std::size_t pos = at + 4;
  while (remaining > 0) {
    const int q = byte(pos++);
    if ((q >> 4) > 1 || (q & 15) > 3) return true;  // the decoder refuses this itself
    int codes = 0;
    for (int i = 0; i < 16; ++i) codes += byte(pos++);
    if (codes > 256) return false;
    pos += static_cast<std::size_t>(codes);
    remaining -= 17 + codes;
  }
  return true;
}

bool JpegHuffmanTablesFit(std::span<const std::uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return true;  // not a JPEG
  std::size_t at = 2;
  while (at + 1 < b.size()) {
    if (b[at] != 0xFF) {
      ++at;  // entropy-coded data, or bytes the decoder skips
      continue;
    }
    const std::uint8_t marker = b[at + 1];
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD8)) {
      ++at;  // stuffed byte, fill byte, restart marker
      continue;
    }
    if (marker == 0xD9) return true;
    if (marker == 0xC4 && !HuffmanSegmentFits(b, at)) return false;
    if (at + 3 >= b.size()) return true;
    at += 2 + ((std::size_t{b[at + 2]} << 8) | b[at + 3]);
  }
  return true;
}

}  // namespace

std::unique_ptr<Texture2D> Texture2D::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string& error) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    error = "picture too large";
    return nullptr;
  }
  if (!JpegHuffmanTablesFit(bytes)) {
    error = "not a PNG or JPEG picture (bad JPEG Huffman table)";
    return nullptr;
  }
  int width = 0, height = 0, channels = 0;
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (decoded == nullptr) {
    error = std::string("not a PNG or JPEG picture (") + stbi_failure_reason() + ")";
    return nullptr;
  }
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::uint8_t> pixels(decoded, decoded + size);
  stbi_image_free(decoded);
  return std::unique_ptr<Texture2D>(new Texture2D(std::move(name), width, height, std::move(pixels)));
}

std::uint32_t Texture2D::GetPixel(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  return (std::uint32_t{pixels_[at]} << 24) | (std::uint32_t{pixels_[at + 1]} << 16) |
         (std::uint32_t{pixels_[at + 2]} << 8) | std::uint32_t{pixels_[at + 3]};
}

}  // namespace kingdoms
