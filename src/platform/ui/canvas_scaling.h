// How a root canvas turns the screen size into its scale factor.
//
//   ConstantPixelSize   the scale factor is the configured one (1 = one unit per pixel);
//   ScaleWithScreenSize the reference resolution is fitted to the screen:
//     MatchWidthOrHeight  log-interpolates between width ratio (match 0) and height ratio (match 1);
//     Expand              the smaller ratio, so the whole reference area stays visible;
//     Shrink              the larger ratio, so the reference area covers the screen.
// For a 2400 × 1080 screen, a 1280 × 768 reference and match 1 the factor is 1080 / 768, so the
// canvas is 2400 ÷ (1080 / 768) ≈ 1706.7 units wide.
//
// A reference resolution that is not positive in both directions falls back to the configured
// factor, so no layout ever divides by zero.
#pragma once

#include "platform/core/math_types.h"

namespace kingdoms {

enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

struct CanvasScaling {
  CanvasScaleMode mode = CanvasScaleMode::ConstantPixelSize;
  float scaleFactor = 1;  // ConstantPixelSize
  Vector2 referenceResolution{800, 600};
  ScreenMatchMode matchMode = ScreenMatchMode::MatchWidthOrHeight;
  float matchWidthOrHeight = 0;  // 0 width, 1 height; clamped to 0..1
};

// The scale factor for a screen of `screen` pixels; always positive.
float ScaleFactorFor(const CanvasScaling& scaling, Vector2 screen);

}  // namespace kingdoms
