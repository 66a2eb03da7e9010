// Texture2D: a picture decoded from PNG or JPEG to readable RGBA8 pixels.
//
// Pixels are 4 bytes per pixel (red, green, blue, alpha), rows from the top of the picture
// down. Pictures larger than kMaxDimension on a side are refused.
//
// Thread-safety: immutable after creation; main thread only (an engine object).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace kingdoms {

class Texture2D : public Object {
 public:
  static constexpr int kMaxDimension = 8192;

  // Absent with `error` set when the bytes are not a PNG or JPEG picture.
  static std::unique_ptr<Texture2D> Decode(std::string name, std::span<const std::uint8_t> bytes, std::string& error);

  int width() const { return width_; }
  int height() const { return height_; }
  bool isReadable() const { return true; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  // The RGBA8 value of one pixel as 0xRRGGBBAA; x from the left, y from the top.
  // REQUIRES: 0 <= x < width, 0 <= y < height.
  std::uint32_t GetPixel(int x, int y) const;

 private:
  Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> pixels)
      : Object(std::move(name)), width_(width), height_(height), pixels_(std::move(pixels)) {}

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace kingdoms
