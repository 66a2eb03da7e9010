// Test helpers: real files of every asset format, made at test time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kingdoms::testing {

using Bytes = std::vector<std::uint8_t>;

// A PNG (by stb_image_write) of `width` x `height` whose pixel (x, y) is
// (x * 16, y * 16, 200, 255 - x) in RGBA.
Bytes MakePng(int width, int height);
// A JPEG of one flat colour.
Bytes MakeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// A PCM WAV of a ramp: `frames` frames of `channels` channels at `bits` (8 or 16).
Bytes MakeWav(int channels, int frequency, int bits, int frames);
// An Ogg Vorbis file made by oggenc from a 16-bit WAV of a sine tone.
Bytes MakeOgg(int channels, int frequency, int frames);
// DejaVu Sans from the Debian font package.
Bytes ReadDejaVuSans();
Bytes ToBytes(const std::string& text);

}  // namespace kingdoms::testing
