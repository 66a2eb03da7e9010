// BitmapFont: a font drawn from one picture through a glyph table written at run time (a font
// description turned into records by a content component), laid out without FreeType.
//
// A record gives, for one code point, the glyph's box around the pen in the font's own pixels
// (minX, maxX, minY, maxY: descriptions that count y down from the top of the line give
// minY = -yoffset - height and maxY = -yoffset), its advance, its picture size and the texture
// coordinates of its four corners (bottom-left origin). The font's own size is the pixel size
// the table was made for; a text of another size scales every measure by size / own size.
//
// Line metrics default to a line of the font's own size whose top is the pen's line (ascent 0,
// descent -size), which places tables made from top-counted descriptions inside their line; set
// them when the table counts from a baseline.
//
// A code point without a record takes the record of code point 0 when there is one; otherwise
// it draws nothing, advances nothing and still has its four vertices. Quad-tag boxes draw
// nothing (coordinates (0, 0)): the picture has no frame box of its own.
//
// Thread-safety: main thread only.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/assets/texture_2d.h"
#include "platform/core/object.h"
#include "platform/text/font_source.h"

namespace kingdoms {

struct BitmapGlyph {
  int index = 0;  // the code point
  // Corners in the order top-left, top-right, bottom-right, bottom-left.
  std::array<Vector2, 4> uv{};
  float minX = 0;
  float maxX = 0;
  float minY = 0;
  float maxY = 0;
  float advance = 0;
  int glyphWidth = 0;
  int glyphHeight = 0;
};

class BitmapFont : public FontSource {
 public:
  // REQUIRES: ownSize > 0.
  BitmapFont(std::string name, int ownSize);

  // Replaces the table; records keep their order. Of two records of one code point the first
  // is used.
  void SetGlyphTable(std::vector<BitmapGlyph> records);
  const std::vector<BitmapGlyph>& glyphTable() const { return records_; }
  // The picture the coordinates point into; the font keeps a handle (absent once destroyed).
  void SetTexture(Texture2D* texture) { texture_ = texture; }
  // At the font's own size.
  void SetLineMetrics(LineMetrics line) { line_ = line; }
  int ownSize() const { return ownSize_; }
  const std::string& name() const { return name_; }

  bool Glyph(char32_t c, int pixelSize, FontStyle style, GlyphBox& out) override;
  void FrameBoxUv(std::array<Vector2, 4>& uv) override { uv = {}; }
  float Kerning(char32_t, char32_t, int) override { return 0; }
  LineMetrics Line(int pixelSize) override;
  Texture2D* texture() override { return texture_.Get(); }

 private:
  std::string name_;
  int ownSize_;
  LineMetrics line_;
  std::vector<BitmapGlyph> records_;
  std::unordered_map<char32_t, std::size_t> byCodePoint_;
  Handle<Texture2D> texture_;
};

}  // namespace kingdoms
