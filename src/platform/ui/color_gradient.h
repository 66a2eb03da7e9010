// ColorGradient: colour keys and alpha keys at times 0..1, evaluated by linear blending.
//
// Keys are kept sorted by time (times clamped to 0..1; a key at the same time as another is kept
// after it). Evaluate(t) clamps t to 0..1; before the first key it takes the first key's value,
// after the last the last's; without keys, colour is white and alpha 1. Colour and alpha are
// blended separately, so a gradient can fade while it changes hue. At most kMaxKeys of each kind
// are kept (more are refused, as the later ones would never be asked for by a mesh effect).
//
// Thread-safety: a plain value.
#pragma once

#include <vector>

#include "platform/core/color.h"

namespace kingdoms {

class ColorGradient {
 public:
  static constexpr int kMaxKeys = 8;

  struct ColorKey {
    Color color;  // alpha ignored
    float time;
  };
  struct AlphaKey {
    float alpha;
    float time;
  };

  // Replaces the keys; false (and nothing changed) when either list is longer than kMaxKeys.
  bool SetKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas);
  const std::vector<ColorKey>& colorKeys() const { return colors_; }
  const std::vector<AlphaKey>& alphaKeys() const { return alphas_; }

  Color Evaluate(float t) const;

 private:
  std::vector<ColorKey> colors_;
  std::vector<AlphaKey> alphas_;
};

}  // namespace kingdoms
