/*
 * Lays out a text as four vertices per character in pixels, y up, around the pivot of a box.
 * Populate decodes the text, may search for the best size, and calls Arrange, which marks up,
 * measures, breaks and places the lines in that order; Populate then aligns the kept lines and
 * writes vertices, lines and characters. The preferred sizes use the same Arrange without writing
 * anything. marks and chars run in parallel, one entry per code point, and each line is a range of
 * indices into both.
 */
#include "platform/text/text_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/text/dynamic_font.h"
#include "platform/text/line_breaking.h"
#include "platform/text/utf8.h"

namespace kingdoms {

// The nine anchors count row by row from the top left: index 5 gives column 2 and row 1, so x = 1
// and y = 0.5. Values out of range are clamped.
Vector2 AnchorPivot(TextAnchor anchor) {
  const int index = std::clamp(static_cast<int>(anchor), 0, 8);
  return {static_cast<float>(index % 3) * 0.5f, 1.0f - static_cast<float>(index / 3) * 0.5f};
}

namespace {

// One character as measured, before the lines are placed.
struct Measured {
  GlyphBox box;          // ink box around the pen (glyphs and quad boxes)
  bool ink = false;      // draws a quad of its own size
  bool visible = false;  // takes part in wrapping (glyphs with an advance, quads)
  float advance = 0;
  float penX = 0;  // from the start of its line
  int pixelSize = 1;
};

// Covers the characters from first up to but not including end; a newline belongs to the line it
// ends. BreakLines sets only the range, and PlaceLines fills in the rest.
struct LineSpan {
  int first = 0;
  int end = 0;
  LineMetrics metrics;
  float width = 0;  // pen end of the last non-blank character
  float inkLeft = 0;
  float inkRight = 0;
  bool hasInk = false;
  float baseline = 0;  // from the top of the block, y up (negative)
};

// A width or height of 0 means no limit in that direction, even when wrap or truncate is set.
struct Wrapping {
  bool wrap = false;
  float width = 0;  // pixels
  bool truncate = false;
  float height = 0;  // pixels
};

// Rounds to whole pixels between 1 and kMaxPixelSize: 14 units at scale 1.5 give 21.
int PixelSize(float units, float scale) {
  const float pixels = units * scale;
  if (!(pixels >= 1)) return 1;  // also NaN
  return static_cast<int>(std::lround(std::min(pixels, static_cast<float>(DynamicFont::kMaxPixelSize))));
}

bool IsZeroWidthControl(char32_t c) { return c < 0x20 || c == 0x7F; }

struct Arrangement {
  std::vector<MarkedChar> marks;
  std::vector<Measured> chars;
  std::vector<LineSpan> lines;
  std::size_t keptLines = 0;
  float blockHeight = 0;
  float widestLine = 0;
  std::uint64_t generation = 0;

  // With wrapping on, only the height can fail, because the lines were already broken to the
  // width. Otherwise the widest line may exceed the width by half a pixel.
  bool FitsEverything(const Wrapping& w) const {
    return keptLines == lines.size() && (w.wrap || w.width <= 0 || widestLine <= w.width + 0.5f);
  }
};

void Measure(FontSource& font, const TextSettings& s, std::vector<MarkedChar>& marks, std::vector<Measured>& chars) {
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  chars.assign(marks.size(), Measured{});
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const MarkedChar& m = marks[i];
    Measured& c = chars[i];
    c.pixelSize = PixelSize(m.size, scale);
    // Markup keeps a zero advance and an empty box, so it takes no room but still has its entry.
    if (m.kind == CharKind::Markup) continue;
    if (m.kind == CharKind::Quad) {
      // At scale 1 a size of 24 and a width of 1.5 give a box 24 high and 36 wide.
      const float height = std::round(std::min(m.quadSize, kMaxTagSize) * scale);
      const float width = std::round(height * std::clamp(m.quadWidth, 0.0f, kMaxTagSize));
      // The box stands on the descent of the surrounding text size, not on the baseline.
      const float bottom = font.Line(c.pixelSize).descent;
      c.box.minX = 0;
      c.box.maxX = width;
      c.box.minY = bottom;
      c.box.maxY = bottom + height;
      font.FrameBoxUv(c.box.uv);
      c.advance = width;
      c.ink = width > 0 && height > 0;
      c.visible = true;
      continue;
    }
    if (m.code == U'\n' || (IsZeroWidthControl(m.code) && m.code != U'\t')) continue;
    // A tab is measured as a single space.
    const char32_t code = m.code == U'\t' ? U' ' : m.code;
    font.Glyph(code, c.pixelSize, m.style, c.box);
    c.advance = c.box.advance;
    c.ink = !c.box.empty();
    // Blanks advance the pen but are not visible, so they neither cause a wrap nor widen the line
    // when they end it.
    c.visible = !IsBlank(code);
  }
}

// The glyph characters on both sides of a possible break before `i` (markup skipped).
bool BreakAllowedBefore(const std::vector<MarkedChar>& marks, const std::vector<Measured>& chars, std::size_t i,
                        std::size_t lineFirst) {
  if (!chars[i].visible && !IsBlank(marks[i].code)) return false;
  // Quad boxes break like ideographs.
  auto breaksAs = [&](std::size_t k) { return marks[k].kind == CharKind::Quad ? U'\u4E00' : marks[k].code; };
  // Looks back past markup for the nearest real character, but not beyond the start of the line;
  // with only markup before `i` there is no break.
  std::size_t before = i;
  while (before > lineFirst) {
    --before;
    if (marks[before].kind != CharKind::Markup) return CanBreakBetween(breaksAs(before), breaksAs(i));
  }
  return false;
}

// Fills each line until a visible character would pass the width, then breaks at the last allowed
// place, or right before that character when there is none. Every character lands in exactly one
// line. At least one line comes out even for an empty text, and a final newline leaves an empty
// line after it.
void BreakLines(FontSource& font, const std::vector<MarkedChar>& marks, std::vector<Measured>& chars,
                const Wrapping& w, std::vector<LineSpan>& lines) {
  lines.clear();
  std::size_t lineFirst = 0;
  std::size_t lastBreak = 0;  // a line may start here (0: none yet)
  bool lineHasVisible = false;
  float pen = 0;
  int previousGlyph = -1;
  auto closeLine = [&](std::size_t end) {
    LineSpan line;
    line.first = static_cast<int>(lineFirst);
    line.end = static_cast<int>(end);
    lines.push_back(line);
    lineFirst = end;
    lastBreak = 0;
    lineHasVisible = false;
    pen = 0;
    previousGlyph = -1;
  };
  for (std::size_t i = 0; i < marks.size(); ++i) {
    Measured& c = chars[i];
    const MarkedChar& m = marks[i];
    if (m.kind == CharKind::Glyph && m.code == U'\n') {
      c.penX = pen;
      closeLine(i + 1);
      continue;
    }
    float kern = 0;
    if (m.kind == CharKind::Glyph && c.advance > 0) {
      // Kerning applies only between glyphs of the same pixel size and style.
      if (previousGlyph >= 0 && chars[std::size_t(previousGlyph)].pixelSize == c.pixelSize &&
          marks[std::size_t(previousGlyph)].style == m.style) {
        kern = font.Kerning(marks[std::size_t(previousGlyph)].code, m.code, c.pixelSize);
      }
    }
    if (i > lineFirst && BreakAllowedBefore(marks, chars, i, lineFirst)) {
      // Markup right before the break point travels with the next word.
      std::size_t start = i;
      while (start > lineFirst + 1 && marks[start - 1].kind == CharKind::Markup) --start;
      lastBreak = start;
    }
    // The first visible character of a line is never wrapped, so a glyph wider than the box stays
    // on its own line instead of producing empty ones. The small margin absorbs float rounding.
    if (w.wrap && w.width > 0 && c.visible && lineHasVisible && pen + kern + c.advance > w.width + 0.01f) {
      const std::size_t start = lastBreak > lineFirst ? lastBreak : i;
      // The characters from `start` move to the new line.
      const float moved = start < i ? pen - chars[start].penX : 0;
      const float shift = start < i ? chars[start].penX : 0;
      // closeLine resets the pen and the line state, so `moved` is taken before it and the state
      // for the moved characters is rebuilt after it.
      closeLine(start);
      for (std::size_t k = start; k < i; ++k) {
        chars[k].penX -= shift;
        if (chars[k].visible) lineHasVisible = true;
      }
      pen = moved;
      // A character that opens the new line has no neighbour to kern against.
      if (start == i) kern = 0;
      previousGlyph = -1;
      for (std::size_t k = i; k > start; --k) {
        if (marks[k - 1].kind == CharKind::Glyph && chars[k - 1].advance > 0) {
          previousGlyph = static_cast<int>(k - 1);
          break;
        }
      }
    }
    c.penX = pen + kern;
    pen += kern + c.advance;
    if (c.visible) lineHasVisible = true;
    if (m.kind == CharKind::Glyph && c.advance > 0) previousGlyph = static_cast<int>(i);
    else if (m.kind == CharKind::Quad) previousGlyph = -1;
  }
  closeLine(marks.size());
}

// Line heights, baselines and which lines fit.
void PlaceLines(FontSource& font, const TextSettings& s, int basePixelSize, Arrangement& a, const Wrapping& w) {
  float baseline = 0;
  // Arrange may call this several times on the same Arrangement, so the totals start from zero.
  a.keptLines = 0;
  a.blockHeight = 0;
  a.widestLine = 0;
  for (std::size_t k = 0; k < a.lines.size(); ++k) {
    LineSpan& line = a.lines[k];
    bool measured = false;
    for (int i = line.first; i < line.end; ++i) {
      const MarkedChar& m = a.marks[std::size_t(i)];
      const Measured& c = a.chars[std::size_t(i)];
      if (m.kind == CharKind::Markup) continue;
      // Blanks and newlines count too, so an empty line gets its height from the size in force at
      // its newline.
      LineMetrics metrics = font.Line(c.pixelSize);
      if (m.kind == CharKind::Quad) metrics.ascent = std::max(metrics.ascent, c.box.maxY);
      // The first character sets the metrics instead of being compared with zeros, so that small
      // or unusual values are kept.
      if (!measured) {
        line.metrics = metrics;
        measured = true;
      } else {
        line.metrics.ascent = std::max(line.metrics.ascent, metrics.ascent);
        line.metrics.descent = std::min(line.metrics.descent, metrics.descent);
        line.metrics.lineGap = std::max(line.metrics.lineGap, metrics.lineGap);
      }
      if (c.visible) line.width = std::max(line.width, c.penX + c.advance);
      if (c.ink) {
        const float left = c.penX + c.box.minX;
        const float right = c.penX + c.box.maxX;
        line.inkLeft = line.hasInk ? std::min(line.inkLeft, left) : left;
        line.inkRight = line.hasInk ? std::max(line.inkRight, right) : right;
        line.hasInk = true;
      }
    }
    // Only a line without any character besides markup falls back to the base size.
    if (!measured) line.metrics = font.Line(basePixelSize);
    if (k == 0) {
      baseline = -line.metrics.ascent;
    } else {
      const LineMetrics& above = a.lines[k - 1].metrics;
      // With a line gap of 2, a descent of -4, an ascent of 12 and spacing 1, the baseline drops
      // by 18, from -12 to -30, and the bottom lies at 34.
      baseline -= s.lineSpacing * (above.lineGap - above.descent + line.metrics.ascent);
    }
    line.baseline = baseline;
    const float bottom = -(baseline + line.metrics.descent);
    // The first line that does not fit ends the loop, so later lines are dropped even if they are
    // smaller, and no line at all may be kept.
    if (w.truncate && w.height > 0 && bottom > w.height + 0.5f) break;
    a.keptLines = k + 1;
    a.blockHeight = std::max(a.blockHeight, bottom);
    a.widestLine = std::max(a.widestLine, line.width);
  }
}

Wrapping WrappingOf(const TextSettings& s) {
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  Wrapping w;
  w.wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
  // A negative extent becomes 0, which switches the limit off.
  w.width = std::max(0.0f, s.extents.x * scale);
  w.truncate = s.verticalOverflow == VerticalWrapMode::Truncate;
  w.height = std::max(0.0f, s.extents.y * scale);
  return w;
}

// Measures and breaks `code` at `sizeUnits`; runs again while the font's texture is rearranged
// under it (at most a few times: the second run finds its glyphs in the atlas).
Arrangement Arrange(FontSource& font, const std::u32string& code, const TextSettings& s, int sizeUnits,
                    const Wrapping& w) {
  Arrangement a;
  MarkUpBase base;
  base.size = static_cast<float>(sizeUnits);
  base.style = s.fontStyle;
  base.color = s.color.ToColor32();
  a.marks = MarkUp(code, s.richText, base);
  const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Read before measuring, so that a rearrangement during any of the steps below is noticed:
    // texture coordinates fetched earlier would then point at the wrong place. The markup does not
    // depend on the font and is read only once.
    a.generation = font.textureGeneration();
    Measure(font, s, a.marks, a.chars);
    BreakLines(font, a.marks, a.chars, w, a.lines);
    PlaceLines(font, s, PixelSize(base.size, scale), a, w);
    if (font.textureGeneration() == a.generation) break;
  }
  return a;
}

// Binary search for the largest size that fits, assuming that every size below a fitting one fits
// too. The smallest size is returned without a test when nothing larger fits, so the result may
// still overflow.
int BestFitSize(FontSource& font, const std::u32string& code, const TextSettings& s, const Wrapping& w) {
  int low = std::max(1, std::min(s.bestFitMinSize, s.bestFitMaxSize));
  int high = std::max(low, s.bestFitMaxSize);
  while (low < high) {
    // Rounding up is needed for the loop to end: with 10 and 11 the middle is 11, while rounding
    // down would give 10 again and leave low unchanged.
    const int middle = low + (high - low + 1) / 2;
    if (Arrange(font, code, s, middle, w).FitsEverything(w)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace

void TextLayout::Populate(std::string_view text, const TextSettings& settings) {
  vertices_.clear();
  lines_.clear();
  characters_.clear();
  bounds_ = Rect{};
  const std::u32string code = DecodeUtf8(text);
  characterCount_ = static_cast<int>(code.size());
  fontSizeUsed_ = settings.fontSize;
  const Wrapping w = WrappingOf(settings);
  const Vector2 anchor = AnchorPivot(settings.alignment);
  // The pivot is the origin: a box 200 wide with pivot 0.5 starts at -100.
  const float boxLeft = -settings.pivot.x * w.width;
  const float boxTop = (1 - settings.pivot.y) * w.height;
  if (settings.font == nullptr) {
    // Nothing to measure with: every character still has its four (zero-size) vertices.
    UIVertex origin;
    origin.position = {boxLeft, boxTop, 0};
    origin.color = settings.color.ToColor32();
    vertices_.assign(code.size() * 4 + 4, origin);
    characters_.assign(code.size(), TextCharacter{boxLeft, 0, 0});
    return;
  }
  FontSource& font = *settings.font;
  if (settings.bestFit) fontSizeUsed_ = BestFitSize(font, code, settings, w);
  Arrangement a = Arrange(font, code, settings, fontSizeUsed_, w);

  // The free height is shared by the anchor: a block of 30 in a box of 50 starts 10 below the top
  // when centred. Rounding keeps it on whole pixels.
  const float blockTop = std::round(boxTop - (w.height - a.blockHeight) * (1 - anchor.y));
  // Characters of dropped lines get no vertices or entries, while characterCount_ still counts
  // them.
  const int laidOut = a.keptLines == 0 ? 0 : a.lines[a.keptLines - 1].end;
  vertices_.reserve(std::size_t(laidOut) * 4 + 4);
  characters_.reserve(std::size_t(laidOut));
  bool anyInk = false;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  Vector2 pen{boxLeft, blockTop};
  for (std::size_t k = 0; k < a.keptLines; ++k) {
    const LineSpan& span = a.lines[k];
    const bool byInk = settings.alignByGeometry && span.hasInk;
    const float lineWidth = byInk ? span.inkRight - span.inkLeft : span.width;
    // Aligning by ink subtracts inkLeft: ink from 2 to 42 centred in a box from 0 to 100 gives
    // left = 30 - 2 = 28, so the ink covers 30 to 70.
    const float left = std::round(boxLeft + (w.width - lineWidth) * anchor.x - (byInk ? span.inkLeft : 0));
    const float baseline = std::round(blockTop + span.baseline);
    lines_.push_back({span.first, span.end, baseline + span.metrics.ascent,
                      span.metrics.ascent - span.metrics.descent + (k + 1 < a.keptLines ? span.metrics.lineGap : 0),
                      baseline, left, span.width});
    for (int i = span.first; i < span.end; ++i) {
      const Measured& c = a.chars[std::size_t(i)];
      const MarkedChar& m = a.marks[std::size_t(i)];
      UIVertex v;
      v.color = m.color;
      // Quads are drawn at whole pixels, while characters_ keeps the exact pen position.
      const float x = std::round(left + c.penX);
      characters_.push_back({left + c.penX, c.advance, static_cast<int>(k)});
      // A character without ink still gets four vertices at one point, so character i always
      // starts at vertex 4 * i.
      if (!c.ink) {
        v.position = {left + c.penX, baseline, 0};
        for (int corner = 0; corner < 4; ++corner) vertices_.push_back(v);
        continue;
      }
      // Corners run top-left, top-right, bottom-right, bottom-left, and the texture coordinates
      // are read with the same index.
      const float corners[4][2] = {{c.box.minX, c.box.maxY}, {c.box.maxX, c.box.maxY}, {c.box.maxX, c.box.minY},
                                   {c.box.minX, c.box.minY}};
      for (int corner = 0; corner < 4; ++corner) {
        v.position = {x + corners[corner][0], baseline + corners[corner][1], 0};
        v.uv0 = c.box.uv[std::size_t(corner)];
        vertices_.push_back(v);
      }
      minX = anyInk ? std::min(minX, x + c.box.minX) : x + c.box.minX;
      maxX = anyInk ? std::max(maxX, x + c.box.maxX) : x + c.box.maxX;
      minY = anyInk ? std::min(minY, baseline + c.box.minY) : baseline + c.box.minY;
      maxY = anyInk ? std::max(maxY, baseline + c.box.maxY) : baseline + c.box.maxY;
      anyInk = true;
    }
    // Unlike the line width, this includes trailing blanks, so the closing vertices sit where the
    // next character would go.
    const float end = span.end > span.first ? a.chars[std::size_t(span.end - 1)].penX + a.chars[std::size_t(span.end - 1)].advance : 0;
    pen = {left + end, baseline};
  }
  UIVertex closing;
  closing.position = {pen.x, pen.y, 0};
  closing.color = settings.color.ToColor32();
  for (int corner = 0; corner < 4; ++corner) vertices_.push_back(closing);
  if (anyInk) bounds_ = {minX, minY, maxX - minX, maxY - minY};
}

// Explicit newlines still split the text, so this is the width of its longest line, converted back
// from pixels to units.
float TextLayout::PreferredWidth(std::string_view text, const TextSettings& settings) {
  if (settings.font == nullptr) return 0;
  Wrapping w;  // nothing wraps, nothing is cut
  const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
  const Arrangement a = Arrange(*settings.font, DecodeUtf8(text), settings, settings.fontSize, w);
  return a.widestLine / scale;
}

float TextLayout::PreferredHeight(std::string_view text, const TextSettings& settings) {
  if (settings.font == nullptr) return 0;
  Wrapping w = WrappingOf(settings);
  // Wrapping still follows the settings, but lines beyond the box must count towards the height.
  w.truncate = false;
  const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
  const Arrangement a = Arrange(*settings.font, DecodeUtf8(text), settings, settings.fontSize, w);
  return a.blockHeight / scale;
}

}  // namespace kingdoms
