/*
 * Answers glyph and line queries from a table of records measured at the font's own size, scaling
 * each measure by requested size over own size. SetGlyphTable builds the index that Glyph
 * searches, so until it runs no code point is found.
 */
#include "platform/text/bitmap_font.h"

#include <algorithm>

namespace kingdoms {

BitmapFont::BitmapFont(std::string name, int ownSize)
    : name_(std::move(name)), ownSize_(std::max(1, ownSize)), line_{0, -static_cast<float>(ownSize_), 0} {}

void BitmapFont::SetGlyphTable(std::vector<BitmapGlyph> records) {
  records_ = std::move(records);
  byCodePoint_.clear();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    // try_emplace leaves the first record of a repeated code point in place. A record with a
    // negative index stays in records_ but cannot be looked up.
    if (records_[i].index >= 0) byCodePoint_.try_emplace(static_cast<char32_t>(records_[i].index), i);
  }
  // Texture coordinates handed out before no longer hold.
  TextureRearranged();
}

bool BitmapFont::Glyph(char32_t c, int pixelSize, FontStyle, GlyphBox& out) {
  out = GlyphBox{};
  auto it = byCodePoint_.find(c);
  const bool found = it != byCodePoint_.end();
  if (!found) it = byCodePoint_.find(0);
  if (it == byCodePoint_.end()) return false;
  const BitmapGlyph& g = records_[it->second];
  // With an own size of 32, a request for 64 gives a scale of 2, so an advance of 12 becomes 24.
  const float scale = static_cast<float>(std::max(1, pixelSize)) / static_cast<float>(ownSize_);
  out.minX = g.minX * scale;
  out.maxX = g.maxX * scale;
  out.minY = g.minY * scale;
  out.maxY = g.maxY * scale;
  out.advance = g.advance * scale;
  out.uv = g.uv;
  return found;
}

LineMetrics BitmapFont::Line(int pixelSize) {
  const float scale = static_cast<float>(std::max(1, pixelSize)) / static_cast<float>(ownSize_);
  return {line_.ascent * scale, line_.descent * scale, line_.lineGap * scale};
}

}  // namespace kingdoms
