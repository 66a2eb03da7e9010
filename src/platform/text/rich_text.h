// MarkUp: reads the rich-text markup of a string, one entry per code point.
//
// Tags (names in lower case, no blanks inside except between quad attributes):
//   <b>…</b>  <i>…</i>         bold, italic (added to the base style)
//   <color=C>…</color>         C as ParseHtmlColor reads it, optionally in double quotes
//   <size=N>…</size>           N units, a positive decimal number (at most kMaxTagSize)
//   <quad name=X size=N width=W/>   one box N units high and N × W wide (defaults: the current
//                              size, width 1); other attributes are ignored
// A closing tag ends the innermost open tag of its kind; tags left open run to the end. A tag
// that is not one of these, has a bad value, or closes nothing open is plain text. With rich text
// off every character is plain text.
//
// Every character of a recognised tag is markup; the first character ('<') of a quad tag is its
// box and the others are markup.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/color.h"
#include "platform/text/font_source.h"

namespace kingdoms {

enum class CharKind : std::uint8_t { Glyph, Markup, Quad };

struct MarkedChar {
  char32_t code = 0;
  CharKind kind = CharKind::Glyph;
  FontStyle style = FontStyle::Normal;
  float size = 0;  // units
  Color32 color;
  float quadSize = 0;   // a quad box's height, units
  float quadWidth = 1;  // a quad box's width as a multiple of its height
};

inline constexpr float kMaxTagSize = 1000;

struct MarkUpBase {
  float size = 14;
  FontStyle style = FontStyle::Normal;
  Color32 color = Color32::White();
};

std::vector<MarkedChar> MarkUp(std::u32string_view text, bool richText, const MarkUpBase& base);

}  // namespace kingdoms
