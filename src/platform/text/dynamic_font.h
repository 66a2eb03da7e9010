// DynamicFont: a TrueType or OpenType font (or the first font of a collection) read by FreeType
// from memory, with its glyphs rendered on demand into one GlyphAtlas.
//
// A glyph is rendered the first time a size and style ask for it and kept until the atlas is
// cleared. Bold and italic are made from the regular outlines (emboldened, slanted). A code point
// the font lacks gets the font's own missing-glyph picture (glyph 0), or a hollow box when that
// picture is empty. Pixel sizes are clamped to 1..kMaxPixelSize so that no script can ask for a
// picture larger than the atlas.
//
// The atlas grows when it is full (the rebuild event of FontSource is raised); at its largest it
// is cleared and filled again with what is asked from then on (the event is raised too).
//
// Thread-safety: main thread only. The bytes are shared, not copied, and kept alive by the font.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/assets/shared_bytes.h"
#include "platform/base/status.h"
#include "platform/text/font_source.h"
#include "platform/text/glyph_atlas.h"

namespace kingdoms {

class Font;

class DynamicFont : public FontSource {
 public:
  static constexpr int kMaxPixelSize = 512;

  // The font in `bytes`; an error when FreeType cannot read them.
  static Result<std::shared_ptr<DynamicFont>> Open(std::string name, SharedBytes bytes);
  // The dynamic font of a font asset: made on first use and kept with the asset, so every text
  // of that asset shares one atlas. An error (logged by the caller) when the bytes do not open.
  static Result<std::shared_ptr<DynamicFont>> Of(const Font& font);

  ~DynamicFont() override;

  bool Glyph(char32_t c, int pixelSize, FontStyle style, GlyphBox& out) override;
  void FrameBoxUv(std::array<Vector2, 4>& uv) override;
  float Kerning(char32_t left, char32_t right, int pixelSize) override;
  LineMetrics Line(int pixelSize) override;
  Texture2D* texture() override { return &atlas_.texture(); }

  const std::string& name() const { return name_; }
  bool hasKerning() const;
  // Glyph pictures now in the atlas (for tests and statistics).
  std::size_t cachedGlyphCount() const { return glyphs_.size(); }
  const GlyphAtlas& atlas() const { return atlas_; }

 private:
  struct FreeTypeState;
  struct CachedGlyph {
    float minX, maxX, minY, maxY, advance;
    bool found;
    bool framed;  // drawn with the hollow box
    AtlasPlace place;
  };

  DynamicFont(std::string name, SharedBytes bytes, std::unique_ptr<FreeTypeState> state);
  bool SelectSize(int pixelSize);
  CachedGlyph Render(char32_t c, int pixelSize, FontStyle style);
  // Packs a picture; on a full atlas clears it (dropping the cache) and packs again.
  std::optional<AtlasPlace> Place(int width, int height, std::span<const std::uint8_t> coverage);
  void AddFrameBox();

  std::string name_;
  SharedBytes bytes_;
  std::unique_ptr<FreeTypeState> ft_;
  GlyphAtlas atlas_;
  AtlasPlace frameBox_;
  int selectedSize_ = 0;
  std::unordered_map<std::uint64_t, CachedGlyph> glyphs_;
};

}  // namespace kingdoms
