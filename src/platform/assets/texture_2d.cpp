/*
 * Turns PNG and JPEG bytes into RGBA8 pixels, and edits or reads those pixels afterwards. Decode
 * chooses the decoder by the first bytes: JPEG data goes through DecodeJpeg, where a fatal library
 * error jumps back to a saved point, and the rest goes to stb_image. Both paths end in a buffer of
 * width x height x 4 bytes, and WriteRegion, Resize and GetPixel compute their offsets from that
 * layout. A successful write and a resize raise version_.
 */
#include "platform/assets/texture_2d.h"

#include <algorithm>
#include <cassert>
#include <limits>

// The PNG decoder, private to this file. JPEG pictures go to libjpeg-turbo, which checks its
// Huffman tables against hostile input.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// Change this together with the constant: the PNG path relies on this macro for its size limit,
// while DecodeJpeg compares with the constant itself.
#define STBI_MAX_DIMENSIONS 8192  // Texture2D::kMaxDimension
#include <stb/stb_image.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kingdoms {
namespace {

// A JPEG stream opens with the start-of-image marker FF D8, and the next marker begins with FF
// again. The size test comes first so that shorter input is not indexed.
bool IsJpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// The library reports a fatal error by calling error_exit, which must not return: it jumps back
// into DecodeJpeg. Warnings (such as data that ends early) are ignored; the missing rows stay
// filled as the library leaves them.
struct JpegErrors {
  // Must stay the first member: the library knows just this part, and OnJpegError casts its
  // address back to the whole JpegErrors.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void IgnoreJpegMessage(j_common_ptr, int) {}

// RGBA8 pixels of a JPEG picture. No object with a destructor lives in this frame between setjmp
// and the library calls that may jump back to it.
bool DecodeJpeg(std::span<const std::uint8_t> bytes, int& width, int& height, std::vector<std::uint8_t>& pixels,
                std::string& error) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  // The error handlers and the jump target are in place before the decompressor is created,
  // because creating it can already report a fatal error.
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = &OnJpegError;
  errors.manager.emit_message = &IgnoreJpegMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    error = std::string("not a PNG or JPEG picture (") + errors.message + ")";
    return false;
  }
  jpeg_create_decompress(&info);
  // The library reads straight from the caller's buffer, so `bytes` has to stay alive until
  // decoding ends.
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Checked before the pixel buffer is allocated, which bounds it at 8192 x 8192 x 4 = 268,435,456
  // bytes.
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > Texture2D::kMaxDimension ||
      info.image_height > Texture2D::kMaxDimension) {
    jpeg_destroy_decompress(&info);
    error = "not a PNG or JPEG picture (bad size)";
    return false;
  }
  // Set between reading the header, which fills in a default, and starting, which fixes the output
  // format. The library writes opaque alpha.
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  const std::size_t stride = std::size_t{info.output_width} * 4;
  pixels.assign(stride * info.output_height, 0);
  // Each read moves output_scanline on, which both ends the loop and places the next row.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + std::size_t{info.output_scanline} * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

Result<std::unique_ptr<Texture2D>> Texture2D::Decode(std::string name, std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so a larger size could not be passed on unchanged.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return Status::Error("picture too large");
  if (IsJpeg(bytes)) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
    if (!DecodeJpeg(bytes, width, height, pixels, error)) return Status::Error(error);
    return std::unique_ptr<Texture2D>(new Texture2D(std::move(name), width, height, std::move(pixels)));
  }
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own count
  // and is not used for the size.
  stbi_uc* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (decoded == nullptr) {
    const char* reason = stbi_failure_reason();
    return Status::Error(std::string("not a PNG or JPEG picture (") + (reason != nullptr ? reason : "unknown format") +
                         ")");
  }
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::vector<std::uint8_t> pixels(decoded, decoded + size);
  stbi_image_free(decoded);
  return std::unique_ptr<Texture2D>(new Texture2D(std::move(name), width, height, std::move(pixels)));
}

std::unique_ptr<Texture2D> Texture2D::Create(std::string name, int width, int height) {
  assert(width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  return std::unique_ptr<Texture2D>(new Texture2D(std::move(name), width, height, std::move(pixels)));
}

Status Texture2D::WriteRegion(int x, int y, int w, int h, std::span<const std::uint8_t> rgba) {
  // Subtracting avoids overflow in x + w. With width_ 100 and w 30, x = 70 passes and x = 71 is
  // refused; a w above 100 makes the limit negative, which no accepted x meets.
  if (x < 0 || y < 0 || w < 0 || h < 0 || x > width_ - w || y > height_ - h) {
    return Status::Error("region outside the texture");
  }
  const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
  if (rgba.size() != rowBytes * static_cast<std::size_t>(h)) return Status::Error("region size does not match its pixels");
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  for (int row = 0; row < h; ++row) {
    // With width_ 100, x = 10 and y = 2, row 1 starts at byte 3 * 400 + 40 = 1240.
    std::copy_n(rgba.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes,
                pixels_.data() + static_cast<std::size_t>(y + row) * stride + static_cast<std::size_t>(x) * 4);
  }
  ++version_;
  return Status::Ok();
}

void Texture2D::Resize(int width, int height) {
  assert(width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension);
  std::vector<std::uint8_t> resized(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const int keptColumns = std::min(width, width_);
  const int keptRows = std::min(height, height_);
  // Row r from the bottom sits at storage row (height - 1 - r).
  for (int r = 0; r < keptRows; ++r) {
    // Growing from height 4 to 6 moves the bottom row (r = 0) from storage row 3 to 5 and leaves
    // the new rows 0 and 1 zero. Shrinking drops rows from the top and columns from the right.
    const std::size_t from = (static_cast<std::size_t>(height_ - 1 - r) * static_cast<std::size_t>(width_)) * 4;
    const std::size_t to = (static_cast<std::size_t>(height - 1 - r) * static_cast<std::size_t>(width)) * 4;
    std::copy_n(pixels_.data() + from, static_cast<std::size_t>(keptColumns) * 4, resized.data() + to);
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
  ++version_;
}

std::uint32_t Texture2D::GetPixel(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 4;
  // Each byte is widened before its shift, since a red value of 128 or more shifted by 24 would
  // not fit a signed int. Bytes 12 34 56 FF give 0x123456FF.
  return (std::uint32_t{pixels_[at]} << 24) | (std::uint32_t{pixels_[at + 1]} << 16) |
         (std::uint32_t{pixels_[at + 2]} << 8) | std::uint32_t{pixels_[at + 3]};
}

}  // namespace kingdoms
