/*
 * Blends colour and alpha from two independent lists of timed keys. SetKeys brings the times into
 * 0..1 and sorts them, which Evaluate relies on when it scans each list for the pair around t.
 */
#include "platform/ui/color_gradient.h"

#include <algorithm>
#include <cmath>

namespace kingdoms {
namespace {

template <class Key, class Value, class Get>
Value Sample(const std::vector<Key>& keys, float t, Value fallback, Get get) {
  if (keys.empty()) return fallback;
  if (t <= keys.front().time) return get(keys.front());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    // The first key at or after t ends the segment. Keys at 0.2 and 0.6 with t = 0.3 give f =
    // 0.25. Two keys at one time make a hard step: the earlier applies at that time, the later
    // just after it.
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float f = span > 0 ? (t - keys[i - 1].time) / span : 1;
      const Value a = get(keys[i - 1]);
      const Value b = get(keys[i]);
      return a + (b - a) * f;
    }
  }
  return get(keys.back());
}

template <class Key>
void SortByTime(std::vector<Key>& keys) {
  // NaN is replaced before sorting because it compares false with everything, which would break
  // the ordering stable_sort requires.
  for (Key& k : keys) k.time = std::isnan(k.time) ? 0 : std::clamp(k.time, 0.0f, 1.0f);
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

}  // namespace

bool ColorGradient::SetKeys(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas) {
  if (colors.size() > kMaxKeys || alphas.size() > kMaxKeys) return false;
  SortByTime(colors);
  SortByTime(alphas);
  colors_ = std::move(colors);
  alphas_ = std::move(alphas);
  return true;
}

Color ColorGradient::Evaluate(float t) const {
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0f, 1.0f);
  struct Rgb {
    float r, g, b;
    Rgb operator+(Rgb o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(Rgb o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(float f) const { return {r * f, g * f, b * f}; }
  };
  const Rgb rgb = Sample(colors_, t, Rgb{1, 1, 1}, [](const ColorKey& k) { return Rgb{k.color.r, k.color.g, k.color.b}; });
  const float a = Sample(alphas_, t, 1.0f, [](const AlphaKey& k) { return k.alpha; });
  return {rgb.r, rgb.g, rgb.b, a};
}

}  // namespace kingdoms
