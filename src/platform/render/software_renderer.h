// SoftwareRenderer: draws frames into memory with SDL's software renderer; no display needed.
//
// The surface takes the size each BeginFrame asks for. After EndFrame the picture of the frame
// can be read (pixels, rows from the top of the picture) or written as a PNG file.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/render/renderer.h"

namespace kingdoms {

class SoftwareRenderer : public Renderer {
 public:
  SoftwareRenderer();
  ~SoftwareRenderer() override;

  void BeginFrame(int width, int height, Color background) override;
  void Draw(const DrawBatch& batch) override;
  void EndFrame() override;

  // The last finished frame: RGBA8, rows from the top; empty before the first.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Status WritePng(const std::string& path) const;

 private:
  struct Surface;
  std::unique_ptr<Surface> surface_;
  std::vector<std::uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
};

// Writes RGBA8 pixels (rows from the top) as a PNG file.
Status WritePngFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);

}  // namespace kingdoms
