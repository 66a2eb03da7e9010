/*
 * Packs glyph pictures into horizontal strips of one texture and hands back where each landed. Add
 * tries the strips from the bottom up, doubles the texture and appends a strip over the new half
 * while none has room, then uploads the pixels. The strips together cover exactly the current
 * texture height, so Clear has to rebuild the strip list whenever it resets the texture.
 */
#include "platform/text/glyph_atlas.h"

#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#include <stb/stb_rect_pack.h>

namespace kingdoms {
namespace {

constexpr int kPadding = 1;
constexpr int kEmptyCorner = 2;

}  // namespace

// A horizontal strip of the atlas with its own skyline packer; its y counts from the strip's bottom.
struct GlyphAtlas::Band {
  int bottom = 0;
  int height = 0;
  stbrp_context context{};
  std::vector<stbrp_node> nodes;
};

GlyphAtlas::GlyphAtlas(std::string textureName)
    : texture_(Texture2D::Create(std::move(textureName), kWidth, kInitialHeight)) {
  Clear();
}

GlyphAtlas::~GlyphAtlas() = default;

void GlyphAtlas::Clear() {
  // Shrinking to the corner texel (always empty) drops every picture; growing back adds
  // transparent pixels.
  texture_->Resize(1, 1);
  texture_->Resize(kWidth, kInitialHeight);
  bands_.clear();
  AddBand(0, kInitialHeight);
  AtlasPlace corner;
  PackInBands(kEmptyCorner, kEmptyCorner, corner);  // the first place of an empty skyline is (0, 0)
}

void GlyphAtlas::AddBand(int bottom, int height) {
  auto band = std::make_unique<Band>();
  band->bottom = bottom;
  band->height = height;
  // One node per pixel of width lets the packer place pictures at any x without rounding widths
  // up.
  band->nodes.resize(kWidth);
  // The context keeps pointers into itself and into nodes, so a Band must not move afterwards;
  // holding it by unique_ptr keeps its address when bands_ grows.
  stbrp_init_target(&band->context, kWidth, height, band->nodes.data(), static_cast<int>(band->nodes.size()));
  bands_.push_back(std::move(band));
}

bool GlyphAtlas::PackInBands(int width, int height, AtlasPlace& place) {
  for (auto& band : bands_) {
    stbrp_rect rect{};
    rect.w = width + kPadding;
    rect.h = height + kPadding;
    if (stbrp_pack_rects(&band->context, &rect, 1) == 1 && rect.was_packed) {
      place = {rect.x, band->bottom + rect.y, width, height};
      return true;
    }
  }
  return false;
}

std::optional<AtlasPlace> GlyphAtlas::Add(int width, int height, std::span<const std::uint8_t> coverage, bool& grew) {
  grew = false;
  if (width < 0 || height < 0 || width + kPadding > kWidth || coverage.size() != std::size_t(width) * std::size_t(height)) {
    return std::nullopt;
  }
  AtlasPlace place;
  // A tall picture may need several growths: height 300 fails in the two 256 strips and fits the
  // 512 one. The tallest strip is 2048, so with padding a height of 2048 is absent, and grew can
  // then still be true.
  while (!PackInBands(width, height, place)) {
    const int oldHeight = texture_->height();
    if (oldHeight >= kMaxHeight) return std::nullopt;
    texture_->Resize(kWidth, oldHeight * 2);
    AddBand(oldHeight, oldHeight);
    grew = true;
  }
  std::vector<std::uint8_t> rgba(coverage.size() * 4);
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
    rgba[i * 4 + 3] = coverage[i];
  }
  // Texture rows count from the top.
  const int top = texture_->height() - place.y - height;
  texture_->WriteRegion(place.x, top, width, height, rgba).IgnoreError();  // inside by construction
  return place;
}

std::array<Vector2, 4> GlyphAtlas::Uv(const AtlasPlace& place) const {
  const float w = static_cast<float>(texture_->width());
  const float h = static_cast<float>(texture_->height());
  const float x0 = static_cast<float>(place.x) / w;
  const float x1 = static_cast<float>(place.x + place.width) / w;
  const float y0 = static_cast<float>(place.y) / h;
  const float y1 = static_cast<float>(place.y + place.height) / h;
  return {Vector2{x0, y1}, Vector2{x1, y1}, Vector2{x1, y0}, Vector2{x0, y0}};
}

}  // namespace kingdoms
