// TextSettings: everything one layout of a string depends on, as a plain value to copy and keep.
//
// Units and pixels: sizes and extents are in the text's units; the layout works and answers in
// pixels, which are units × scaleFactor (a text passes its pixels per unit: the canvas scale
// factor, for TrueType and bitmap fonts alike, since a bitmap font's table is scaled from its
// own size to the size asked). A caller turns vertex positions back into units by multiplying
// by 1 / scaleFactor.
//
// The box: extents (units) is the size of the rectangle to lay out in, pivot the point of that
// rectangle (0..1 on each axis, from the bottom-left) that is the origin of the output. An
// extent of 0 means no limit on that axis (nothing wraps, nothing is cut).
#pragma once

#include <memory>

#include "platform/core/color.h"
#include "platform/core/math_types.h"
#include "platform/text/font_source.h"

namespace kingdoms {

// The nine anchors, row by row from the top.
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

// The numbers scripts pass: 0 wrap, 1 overflow.
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
// The numbers scripts pass: 0 truncate, 1 overflow.
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

// The point of the box an anchor aligns to: x 0 (left), 0.5 or 1 (right); y 0 (bottom), 0.5 or
// 1 (top).
Vector2 AnchorPivot(TextAnchor anchor);

struct TextSettings {
  // Shared so that a kept copy never outlives its font.
  std::shared_ptr<FontSource> font;
  int fontSize = 14;  // units
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;  // a multiple of the line height
  bool richText = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  // Best fit: the largest size from bestFitMinSize to bestFitMaxSize at which everything fits
  // the box (no line cut off, and with horizontal overflow no line wider than the box).
  bool bestFit = false;
  int bestFitMinSize = 10;
  int bestFitMaxSize = 40;
  Color color = Color::White();
  Vector2 extents{0, 0};
  Vector2 pivot{0.5f, 0.5f};
  float scaleFactor = 1;
  // Lines align by the ink of their first and last glyphs instead of by pen positions.
  bool alignByGeometry = false;
};

}  // namespace kingdoms
