// Texture2D: readable RGBA8 pixels, decoded from PNG or JPEG or made at run time (font atlases).
//
// Pixels are 4 bytes per pixel (red, green, blue, alpha), rows from the top of the picture
// down. Pictures larger than kMaxDimension on a side are refused.
//
// A decoded picture never changes. A texture made with Create can be written (WriteRegion) and
// resized (Resize); every change raises version(), so a renderer that keeps a copy of the
// pixels (a GPU texture) uploads again when the version it copied is no longer current.
//
// Thread-safety: main thread only (an engine object).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/core/object.h"

namespace kingdoms {

class Texture2D : public Object {
 public:
  static constexpr int kMaxDimension = 8192;

  // The picture, or the error that says why the bytes are not a PNG or JPEG picture.
  static Result<std::unique_ptr<Texture2D>> Decode(std::string name, std::span<const std::uint8_t> bytes);
  // A writable texture of `width` x `height` transparent black pixels.
  // REQUIRES: 0 < width, height <= kMaxDimension.
  static std::unique_ptr<Texture2D> Create(std::string name, int width, int height);

  // Copies `rgba` (w x h pixels, rows from the top) to the rectangle whose top-left pixel is
  // (x, y), counted from the top-left of the picture. Refused, with nothing written, when the
  // rectangle does not lie inside the picture or `rgba` does not hold w x h pixels.
  Status WriteRegion(int x, int y, int w, int h, std::span<const std::uint8_t> rgba);
  // Changes the size; a pixel keeps its distance from the bottom-left corner (where texture
  // coordinates start), so a texel at texture pixel (u, v) before is there after. Added
  // pixels are transparent black; pixels that no longer fit are dropped.
  // REQUIRES: 0 < width, height <= kMaxDimension.
  void Resize(int width, int height);
  // Changes with every write and resize; a decoded picture stays at 0.
  std::uint64_t version() const { return version_; }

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
  std::uint64_t version_ = 0;
};

}  // namespace kingdoms
