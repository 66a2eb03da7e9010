// Colours of the engine layer: Color with float channels in [0, 1] (what scripts and templates
// use) and Color32 with 8-bit channels (what meshes carry). Both are red, green, blue, alpha.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kingdoms {

struct Color32;

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }

  Color32 ToColor32() const;
  friend bool operator==(const Color&, const Color&) = default;
  friend Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
};

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  static constexpr Color32 White() { return {255, 255, 255, 255}; }
  Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
  friend bool operator==(const Color32&, const Color32&) = default;
};

// Channels are clamped to [0, 1] and rounded to the nearest 8-bit step.
inline Color32 Color::ToColor32() const {
  auto channel = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return {channel(r), channel(g), channel(b), channel(a)};
}

}  // namespace kingdoms
