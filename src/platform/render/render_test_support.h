// Helpers of the drawing tests: quads in screen pixels, pixel reads, picture comparison, and the
// text scene that the golden picture shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/renderer.h"

namespace kingdoms::testing {

// A quad of `color` over the screen rectangle `r` (bottom-left origin), texture coordinates
// (0, 0) at its bottom-left to (1, 1) at its top-right.
VertexBuffer QuadMesh(Rect r, Color32 color);

// The RGBA value at (x, y) counted from the top-left of a picture, as 0xRRGGBBAA.
std::uint32_t PixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y);

struct PictureDifference {
  int largest = 0;        // the largest difference of one channel
  int pixelsOver = 0;     // pixels with a channel differing by more than the tolerance
};
PictureDifference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance);

// The text scene of the golden picture: Latin and Chinese, wrapped and truncated, coloured, with
// a quad box, on kSceneWidth × kSceneHeight pixels. Draws into a frame already begun.
inline constexpr int kSceneWidth = 480;
inline constexpr int kSceneHeight = 320;
void DrawTextScene(Renderer& renderer);

// The picture at `path` as RGBA8 (rows from the top); empty when it cannot be read.
std::vector<std::uint8_t> ReadPng(const std::string& path, int& width, int& height);

}  // namespace kingdoms::testing
