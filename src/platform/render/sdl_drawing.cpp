/*
 * Turns batches of UI triangles into SDL geometry calls and keeps SDL copies of the textures they
 * use. Draw checks a batch, cuts its triangles when a clip rectangle is set, flips the coordinates
 * into SDL's convention and submits the result with the texture that TextureFor finds or uploads.
 * BeginFrame has to run first, because the size it stores drives the y flip and the read-back. The
 * vector members are scratch space that is refilled for each batch, so their allocations are
 * reused.
 */
#include "platform/render/sdl_drawing.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/assets/texture_2d.h"

namespace kingdoms {
namespace {

// RGBA32 means the bytes R, G, B, A in memory order on any byte order, so rows of RGBA8 pixels
// upload without conversion. Returns null when SDL cannot create the texture, which callers have
// to check.
SDL_Texture* CreateTexture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture != nullptr) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  }
  return texture;
}

// Rounds to nearest after clamping, so 0.5 gives 127.5 and then 128, and 1.7 gives 255.
Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// The vertex at `t` of the way from a to b: position, colour and texture coordinates.
UIVertex Between(const UIVertex& a, const UIVertex& b, float t) {
  // Starting from a copy means uv1, normal and tangent stay those of a; Draw reads none of them.
  UIVertex v = a;
  v.position = a.position + (b.position - a.position) * t;
  v.uv0 = a.uv0 + (b.uv0 - a.uv0) * t;
  // Works in float so a falling channel keeps its sign: from 255 to 0 at t = 0.25 gives 191.25,
  // stored as 191.
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(float(x) + (float(y) - float(x)) * t));
  };
  v.color = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b), mix(a.color.a, b.color.a)};
  return v;
}

}  // namespace

// Cuts one triangle to the box (one edge after the other) and appends the pieces as triangles.
void SdlDrawing::ClipTriangle(const ClipBox& box, const UIVertex& a, const UIVertex& b, const UIVertex& c,
                              std::vector<UIVertex>& out) {
  // Two buffers take turns as input and output, because the loop still reads corners of one
  // polygon while it writes the next.
  std::vector<UIVertex>& polygon = polygon_;
  std::vector<UIVertex>& next = polygonNext_;
  polygon.assign({a, b, c});
  // Each edge: the signed distance of a position inside the box is >= 0.
  const auto edges = {
      +[](const ClipBox& k, const Vector3& p) { return p.x - k.x0; },
      +[](const ClipBox& k, const Vector3& p) { return k.x1 - p.x; },
      +[](const ClipBox& k, const Vector3& p) { return p.y - k.y0; },
      +[](const ClipBox& k, const Vector3& p) { return k.y1 - p.y; },
  };
  for (auto distance : edges) {
    next.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const UIVertex& from = polygon[i];
      const UIVertex& to = polygon[(i + 1) % polygon.size()];
      const float df = distance(box, from.position);
      const float dt = distance(box, to.position);
      if (df >= 0) next.push_back(from);
      // The side crosses the edge, so the two distances differ in sign and the divisor cannot be
      // zero. With x0 = 10, going from x = 4 to x = 16 gives -6 / (-6 - 6) = 0.5, which lands on x
      // = 10.
      if ((df >= 0) != (dt >= 0)) next.push_back(Between(from, to, df / (df - dt)));
    }
    polygon.swap(next);
    if (polygon.size() < 3) return;
  }
  // The cut polygon is still convex, so a fan from corner 0 covers it: five corners give 0-1-2,
  // 0-2-3 and 0-3-4.
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
    out.push_back(polygon[0]);
    out.push_back(polygon[i]);
    out.push_back(polygon[i + 1]);
  }
}

namespace {

}  // namespace

SdlDrawing::SdlDrawing(SDL_Renderer* renderer) : renderer_(renderer) {
  white_ = CreateTexture(renderer_, 1, 1);
  const Uint32 white = 0xFFFFFFFF;
  // All four bytes are equal, so channel order does not matter here; 4 is the row length in bytes
  // of a single pixel.
  if (white_ != nullptr) SDL_UpdateTexture(white_, nullptr, &white, 4);
}

// The SDL renderer must still be alive here, since destroying it also frees its textures.
SdlDrawing::~SdlDrawing() {
  for (auto& [id, cached] : textures_) SDL_DestroyTexture(cached.texture);
  if (white_ != nullptr) SDL_DestroyTexture(white_);
}

// Frees the SDL copies whose source object is gone; erase returns the following entry, so the
// iterator advances by hand only when an entry is kept.
void SdlDrawing::DropDestroyedTextures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.source.IsNull()) {
      SDL_DestroyTexture(it->second.texture);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlDrawing::BeginFrame(int width, int height, Color background) {
  width_ = width;
  height_ = height;
  DropDestroyedTextures();
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, Channel(background.r), Channel(background.g), Channel(background.b),
                         Channel(background.a));
  SDL_RenderClear(renderer_);
}

SDL_Texture* SdlDrawing::TextureFor(const Texture2D* texture) {
  if (texture == nullptr || texture->width() <= 0 || texture->height() <= 0) return white_;
  // Creates an empty entry on first use, whose null texture makes both tests below lead to
  // creation and upload.
  CachedTexture& cached = textures_[texture->GetInstanceID()];
  if (cached.texture != nullptr && cached.version == texture->version() && cached.width == texture->width() &&
      cached.height == texture->height()) {
    return cached.texture;
  }
  // An SDL texture cannot change size, so a new size needs a new texture, while a new version of
  // the same size is written into the existing one.
  if (cached.texture == nullptr || cached.width != texture->width() || cached.height != texture->height()) {
    if (cached.texture != nullptr) SDL_DestroyTexture(cached.texture);
    cached.texture = CreateTexture(renderer_, texture->width(), texture->height());
    cached.width = texture->width();
    cached.height = texture->height();
  }
  cached.source = texture;
  cached.version = texture->version();
  if (cached.texture != nullptr) SDL_UpdateTexture(cached.texture, nullptr, texture->pixels().data(), texture->width() * 4);
  // After a failed creation the batch is drawn in plain vertex colours, and the null entry makes
  // the next call try again.
  return cached.texture != nullptr ? cached.texture : white_;
}

void SdlDrawing::Draw(const DrawBatch& batch) {
  if (batch.vertices.empty() || batch.indices.size() < 3) return;
  const std::size_t vertexCount = batch.vertices.size();
  if (vertexCount > static_cast<std::size_t>(std::numeric_limits<int>::max() / 8)) return;
  // One bad index rejects the whole batch before anything is read through it, including an index
  // in an incomplete last triangle.
  for (std::uint32_t index : batch.indices) {
    if (index >= vertexCount) return;
  }
  // Leftover indices are dropped: 7 indices make 2 triangles.
  const std::size_t triangles = batch.indices.size() / 3;
  clipped_.clear();
  std::span<const UIVertex> source = batch.vertices;
  if (batch.clipped) {
    // Whole pixels covered by the clip rectangle. The triangles are cut here rather than by
    // SDL, whose software renderer drops textured triangles under a clip rectangle.
    ClipBox box;
    // Pixel n has its centre at n + 0.5, so the first one covered is ceil(x - 0.5): x = 10.4 gives
    // 10, x = 10.6 gives 11. The upper bounds are exclusive.
    box.x0 = std::ceil(batch.clip.x - 0.5f);
    box.x1 = std::ceil(batch.clip.x + batch.clip.width - 0.5f);
    box.y0 = std::ceil(batch.clip.y - 0.5f);
    box.y1 = std::ceil(batch.clip.y + batch.clip.height - 0.5f);
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
    for (std::size_t t = 0; t < triangles; ++t) {
      ClipTriangle(box, batch.vertices[batch.indices[3 * t]], batch.vertices[batch.indices[3 * t + 1]],
                   batch.vertices[batch.indices[3 * t + 2]], clipped_);
    }
    if (clipped_.empty()) return;
    source = clipped_;
  }
  indices_.clear();
  if (batch.clipped) {
    // ClipTriangle emits three separate vertices per triangle, so the indices simply count up.
    indices_.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) indices_[i] = static_cast<int>(i);
  } else {
    indices_.assign(batch.indices.begin(), batch.indices.begin() + static_cast<std::ptrdiff_t>(triangles * 3));
  }
  vertices_.resize(source.size() * sizeof(SDL_Vertex));
  auto* out = reinterpret_cast<SDL_Vertex*>(vertices_.data());
  const float height = static_cast<float>(height_);
  for (std::size_t i = 0; i < source.size(); ++i) {
    const UIVertex& v = source[i];
    // With a height of 32, y = 8 from the bottom becomes 24 from the top.
    out[i].position = {v.position.x, height - v.position.y};
    out[i].color = {v.color.r, v.color.g, v.color.b, v.color.a};
    // SDL refuses a whole batch with a coordinate outside 0..1 (or not a number).
    const float u = std::isnan(v.uv0.x) ? 0.0f : std::clamp(v.uv0.x, 0.0f, 1.0f);
    // The NaN test comes first because clamp would let NaN through.
    const float t = std::isnan(v.uv0.y) ? 0.0f : std::clamp(v.uv0.y, 0.0f, 1.0f);
    out[i].tex_coord = {u, 1.0f - t};
  }
  SDL_RenderGeometry(renderer_, TextureFor(batch.texture), out, static_cast<int>(source.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
}

std::vector<std::uint8_t> SdlDrawing::ReadPixels() const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  // Returns an empty vector when SDL cannot read the pixels, so callers can tell failure from a
  // picture.
  SDL_RenderSetClipRect(renderer_, nullptr);
  const SDL_Rect all{0, 0, width_, height_};
  if (SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGBA32, pixels.data(), width_ * 4) != 0) pixels.clear();
  return pixels;
}

}  // namespace kingdoms
