/*
 * Renders frames into an SDL surface in memory and keeps a copy of each finished picture.
 * BeginFrame builds or reuses the surface and its renderer, Draw forwards batches to SdlDrawing,
 * and EndFrame copies the pixels out, which WritePng then encodes.
 */
#include "platform/render/software_renderer.h"

#include <SDL.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "platform/render/sdl_drawing.h"

namespace kingdoms {

struct SoftwareRenderer::Surface {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlDrawing> drawing;
  int width = 0;
  int height = 0;

  // Order matters: the drawing's textures belong to the renderer, and the renderer draws into the
  // surface.
  ~Surface() {
    drawing.reset();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
};

SoftwareRenderer::SoftwareRenderer() = default;
// Defined here, where Surface is complete, as unique_ptr needs to delete it.
SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::BeginFrame(int width, int height, Color background) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (surface_ == nullptr || surface_->width != width || surface_->height != height) {
    auto surface = std::make_unique<Surface>();
    // Each step needs the one before. If any fails, drawing stays null and Draw and EndFrame do
    // nothing; creation is tried again only when the size changes.
    surface->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface->surface != nullptr) surface->renderer = SDL_CreateSoftwareRenderer(surface->surface);
    if (surface->renderer != nullptr) surface->drawing = std::make_unique<SdlDrawing>(surface->renderer);
    surface->width = width;
    surface->height = height;
    surface_ = std::move(surface);
  }
  if (surface_->drawing != nullptr) surface_->drawing->BeginFrame(width, height, background);
}

void SoftwareRenderer::Draw(const DrawBatch& batch) {
  if (surface_ != nullptr && surface_->drawing != nullptr) surface_->drawing->Draw(batch);
}

void SoftwareRenderer::EndFrame() {
  if (surface_ == nullptr || surface_->drawing == nullptr) return;
  SDL_RenderFlush(surface_->renderer);
  pixels_ = surface_->drawing->ReadPixels();
  // Copied with the pixels, so the reported size still matches them while a later frame of another
  // size is being drawn.
  width_ = surface_->width;
  height_ = surface_->height;
}

Status SoftwareRenderer::WritePng(const std::string& path) const {
  if (pixels_.empty()) return Status::Error("no frame has been drawn");
  return WritePngFile(path, width_, height_, pixels_);
}

Status WritePngFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
  // Multiplies as size_t to avoid int overflow; 64 × 32 needs 8192 bytes.
  if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height) * 4) {
    return Status::Error("picture size does not match its pixels");
  }
  if (stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) == 0) {
    return Status::Error("cannot write " + path);
  }
  return Status::Ok();
}

}  // namespace kingdoms
