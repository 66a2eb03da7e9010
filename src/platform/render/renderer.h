// Renderer: the one drawing interface under the UI.
//
// A frame is BeginFrame, any number of Draw calls in back-to-front order, then EndFrame. Each
// batch is a list of textured, vertex-coloured triangles drawn with alpha blending ("source over"),
// both faces, optionally clipped to a screen rectangle (masks).
//
// Coordinates: vertex positions are screen pixels with (0, 0) at the bottom-left of the screen
// and y up (the UI's convention); z is ignored. Texture coordinates put (0, 0) at the bottom-left
// of the picture; Texture2D stores rows from the top, and the renderer converts. A batch without
// a texture samples plain white, so vertex colours show as they are.
//
// Implementations: a software surface that can be written as a PNG picture (no display needed)
// and a window. Both draw the same triangles the same way.
//
// Thread-safety: main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "platform/core/color.h"
#include "platform/core/math_types.h"
#include "platform/render/ui_vertex.h"

namespace kingdoms {

class Texture2D;

struct DrawBatch {
  std::span<const UIVertex> vertices;
  std::span<const std::uint32_t> indices;  // three per triangle
  const Texture2D* texture = nullptr;      // nullptr draws plain white
  bool clipped = false;
  Rect clip;  // screen pixels, bottom-left origin; used when `clipped`
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // Starts a frame of `width` × `height` pixels cleared to `background`.
  virtual void BeginFrame(int width, int height, Color background) = 0;
  virtual void Draw(const DrawBatch& batch) = 0;
  virtual void EndFrame() = 0;
};

}  // namespace kingdoms
