// SdlDrawing: draws DrawBatches with an SDL renderer; the part the software and the window
// renderers share, so both draw the same triangles the same way.
//
// Conversions done here, once: screen y up (batches) to SDL's y down; texture coordinate v from
// the bottom (batches) to SDL's from the top; clip rectangles likewise. Textures are uploaded on
// first use and again whenever their version changes (a glyph atlas that was written); they
// are sampled with nearest filtering and blended "source over". Clip rectangles cover the whole
// pixels whose centres they contain; triangles are cut to them here (colours and texture
// coordinates interpolated), so every SDL renderer clips alike. Texture coordinates outside 0..1
// are clamped to the picture's edge. A batch whose indices name missing vertices, or whose clip
// rectangle is empty, draws nothing.
//
// Thread-safety: main thread only. Does not own the SDL renderer.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/render/renderer.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace kingdoms {

class SdlDrawing {
 public:
  explicit SdlDrawing(SDL_Renderer* renderer);
  ~SdlDrawing();
  SdlDrawing(const SdlDrawing&) = delete;
  SdlDrawing& operator=(const SdlDrawing&) = delete;

  void BeginFrame(int width, int height, Color background);
  void Draw(const DrawBatch& batch);
  // RGBA8 pixels of what was drawn, rows from the top; call before the frame is presented.
  std::vector<std::uint8_t> ReadPixels() const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct CachedTexture {
    Handle<const Texture2D> source;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t version = 0;
  };
  struct ClipBox {
    float x0, x1, y0, y1;
  };
  void ClipTriangle(const ClipBox& box, const UIVertex& a, const UIVertex& b, const UIVertex& c,
                    std::vector<UIVertex>& out);
  SDL_Texture* TextureFor(const Texture2D* texture);
  void DropDestroyedTextures();

  SDL_Renderer* renderer_;
  SDL_Texture* white_ = nullptr;
  std::unordered_map<int, CachedTexture> textures_;
  int width_ = 0;
  int height_ = 0;
  std::vector<int> indices_;
  std::vector<UIVertex> clipped_;
  std::vector<UIVertex> polygon_;
  std::vector<UIVertex> polygonNext_;
  std::vector<unsigned char> vertices_;  // SDL_Vertex storage
};

}  // namespace kingdoms
