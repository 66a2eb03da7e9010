/*
 * Turns a screen size into a canvas scale factor. Unusable sizes are turned away first, so the
 * divisions and logarithms below see positive numbers.
 */
#include "platform/ui/canvas_scaling.h"

#include <algorithm>
#include <cmath>

namespace kingdoms {

float ScaleFactorFor(const CanvasScaling& scaling, Vector2 screen) {
  const float fallback = scaling.scaleFactor > 0 ? scaling.scaleFactor : 1.0f;
  const Vector2 reference = scaling.referenceResolution;
  if (scaling.mode == CanvasScaleMode::ConstantPixelSize || reference.x <= 0 || reference.y <= 0 ||
      screen.x <= 0 || screen.y <= 0) {
    return fallback;
  }
  const float widthRatio = screen.x / reference.x;
  const float heightRatio = screen.y / reference.y;
  switch (scaling.matchMode) {
    case ScreenMatchMode::Expand:
      return std::min(widthRatio, heightRatio);
    case ScreenMatchMode::Shrink:
      return std::max(widthRatio, heightRatio);
    case ScreenMatchMode::MatchWidthOrHeight:
      break;
  }
  // Interpolating the logarithms keeps a match of 0.5 neutral between a wide and a tall screen.
  const float match = std::clamp(scaling.matchWidthOrHeight, 0.0f, 1.0f);
  // With ratios 2 and 1 and a match of 0.5, the logarithms 1 and 0 blend to 0.5, giving about
  // 1.414; blending the ratios directly would give 1.5.
  const float logScale = std::lerp(std::log2(widthRatio), std::log2(heightRatio), match);
  return std::exp2(logScale);
}

}  // namespace kingdoms
