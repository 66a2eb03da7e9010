// FontSource: what the text layout needs from a font, whatever kind it is.
//
// Two kinds implement it: DynamicFont (TrueType bytes through FreeType, glyphs rendered on demand
// into one growing atlas texture) and BitmapFont (a glyph table over a picture, written at run
// time). Every glyph of a font samples the font's one texture(), so a text draws with one
// texture whatever sizes and styles it mixes.
//
// Units: pixels, y up, relative to the pen on the baseline. Texture coordinates put (0, 0) at the
// bottom-left of the texture; the texel there is kept empty (transparent), so a quad whose
// coordinates are all (0, 0) draws nothing.
//
// The rebuild event: when the texture is rearranged (an atlas grows, or is cleared when full),
// the texture coordinates handed out before are stale and every text of the font must lay out
// again. The event is raised at once, inside the Glyph call that caused it, possibly while a
// text is being laid out; a listener marks its text dirty and must not lay text out with this
// font from inside the event. A dispatch runs the listeners registered when it began; a listener
// removed during a dispatch is not called after its removal.
//
// Thread-safety: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/math_types.h"

namespace kingdoms {

class Texture2D;

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

inline FontStyle CombineStyle(bool bold, bool italic) {
  return static_cast<FontStyle>((bold ? 1 : 0) | (italic ? 2 : 0));
}
inline bool IsBold(FontStyle style) { return (static_cast<int>(style) & 1) != 0; }
inline bool IsItalic(FontStyle style) { return (static_cast<int>(style) & 2) != 0; }

// One glyph at one pixel size: its ink box around the pen, its advance and its texture
// coordinates, corners in the order top-left, top-right, bottom-right, bottom-left.
struct GlyphBox {
  float minX = 0;
  float maxX = 0;
  float minY = 0;
  float maxY = 0;
  float advance = 0;
  std::array<Vector2, 4> uv{};
  bool empty() const { return maxX <= minX || maxY <= minY; }
};

// Vertical measures of a line at one pixel size: ascent above the baseline (positive), descent
// below it (negative) and the gap between lines.
struct LineMetrics {
  float ascent = 0;
  float descent = 0;
  float lineGap = 0;
  float height() const { return ascent - descent + lineGap; }
};

class FontSource {
 public:
  virtual ~FontSource() = default;

  // The glyph of code point `c`. Returns false when the font has no glyph for it; `out` then
  // holds the font's missing-glyph box (the text still draws something there).
  virtual bool Glyph(char32_t c, int pixelSize, FontStyle style, GlyphBox& out) = 0;
  // The texture coordinates of what a quad tag's box draws when nothing else takes its place
  // (a hollow frame for TrueType fonts); the box's positions are the caller's.
  virtual void FrameBoxUv(std::array<Vector2, 4>& uv) = 0;
  // Pair kerning, in pixels, to add to the advance of `left` when `right` follows.
  virtual float Kerning(char32_t left, char32_t right, int pixelSize) = 0;
  virtual LineMetrics Line(int pixelSize) = 0;
  // The texture all glyphs sample; may be absent for a bitmap font without its picture.
  virtual Texture2D* texture() = 0;
  // Counts rearrangements of the texture: coordinates taken at one count are valid while it stays.
  std::uint64_t textureGeneration() const { return textureGeneration_; }

  int AddRebuildListener(std::function<void()> listener);
  void RemoveRebuildListener(int id);

 protected:
  // Counts the rearrangement and raises the rebuild event.
  void TextureRearranged();

 private:
  struct Listener {
    int id;
    std::function<void()> call;
  };
  std::vector<Listener> listeners_;
  int nextListenerId_ = 1;
  std::uint64_t textureGeneration_ = 0;
};

}  // namespace kingdoms
