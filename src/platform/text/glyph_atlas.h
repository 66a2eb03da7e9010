// GlyphAtlas: one growing texture that glyph pictures are packed into (stb_rect_pack).
//
// The texture is kWidth pixels wide and starts kInitialHeight high. Places are counted in texture
// pixels from the bottom-left corner, like texture coordinates. The 2 x 2 block at (0, 0) stays
// empty for ever, so texture coordinate (0, 0) samples nothing, also with bilinear filtering.
// Each picture keeps one empty pixel to its right and above it, so filtering never bleeds one
// glyph into the next.
//
// When a picture does not fit, the atlas grows by doubling its height (up to kMaxHeight): texels
// keep their place from the bottom edge and a new band above the old texture takes new
// pictures. A growth changes every normalised texture coordinate, so Add reports it and the owner
// raises its rebuild event. When even the largest atlas is full, Add answers absent; the owner
// may Clear and start again.
//
// Thread-safety: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/texture_2d.h"
#include "platform/core/math_types.h"

namespace kingdoms {

// A place in the atlas, in pixels from the bottom-left corner.
struct AtlasPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class GlyphAtlas {
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kInitialHeight = 256;
  static constexpr int kMaxHeight = 4096;

  explicit GlyphAtlas(std::string textureName);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // Packs a picture given as one coverage byte per pixel (rows from the top) and writes it as
  // white with that coverage as alpha. `grew` is set when the texture grew on the way. Absent
  // when it cannot fit (the atlas is at its largest and full, or the picture is wider than the
  // atlas).
  std::optional<AtlasPlace> Add(int width, int height, std::span<const std::uint8_t> coverage, bool& grew);
  // Empties the atlas back to its first size (the empty corner block stays reserved).
  void Clear();

  // Texture coordinates of a place: top-left, top-right, bottom-right, bottom-left.
  std::array<Vector2, 4> Uv(const AtlasPlace& place) const;
  Texture2D& texture() { return *texture_; }
  const Texture2D& texture() const { return *texture_; }

 private:
  struct Band;
  bool PackInBands(int width, int height, AtlasPlace& place);
  void AddBand(int bottom, int height);

  std::unique_ptr<Texture2D> texture_;
  std::vector<std::unique_ptr<Band>> bands_;
};

}  // namespace kingdoms
