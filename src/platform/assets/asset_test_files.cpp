/*
 * Builds small image, sound and font inputs for the asset tests. Images are encoded in memory by
 * stb_image_write, and WAV files are written byte by byte. Ogg files start as such a WAV in a
 * temporary folder and go through the external oggenc program, so they need it installed; empty
 * bytes mean that this failed.
 */
#include "platform/assets/asset_test_files.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include "platform/device/scoped_temp_folder.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

// POSIX leaves this declaration to the program; it passes the test's own environment on to oggenc.
extern char** environ;

namespace kingdoms::testing {
namespace {

// The write callback for stb_image_write, which may deliver one image in several pieces; each is
// added at the end.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Writes the lowest `width` bytes, least significant first: 0x1234 with width 2 becomes 0x34,
// 0x12. The width must not exceed 4, the size of `value`.
void PutLe(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes WavFile(int channels, int frequency, int bits, const Bytes& data) {
  Bytes wav = ToBytes("RIFF");
  // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk
  // and 8 of the data chunk's header make 36, plus the samples.
  PutLe(wav, static_cast<std::uint32_t>(36 + data.size()), 4);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);
  PutLe(wav, static_cast<std::uint32_t>(channels), 2);
  PutLe(wav, static_cast<std::uint32_t>(frequency), 4);
  // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
  PutLe(wav, static_cast<std::uint32_t>(frequency * channels * bits / 8), 4);
  PutLe(wav, static_cast<std::uint32_t>(channels * bits / 8), 2);
  PutLe(wav, static_cast<std::uint32_t>(bits), 2);
  for (char c : std::string("data")) wav.push_back(static_cast<std::uint8_t>(c));
  PutLe(wav, static_cast<std::uint32_t>(data.size()), 4);
  wav.insert(wav.end(), data.begin(), data.end());
  return wav;
}

// A file that cannot be opened reads as empty bytes.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes MakePng(int width, int height) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 200,
                                   static_cast<std::uint8_t>(255 - x)});
    }
  }
  Bytes png;
  stbi_write_png_to_func(Append, &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

Bytes MakeJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
  Bytes jpeg;
  stbi_write_jpg_to_func(Append, &jpeg, width, height, 3, pixels.data(), 95);
  return jpeg;
}

// 8-bit WAV samples are unsigned and 16-bit ones signed, so the ramps start at 0 and at -32768. In
// 16 bits, frame 1 of channel 0 is 256 - 32768 = -32512, and the ramp starts over after 256
// frames.
Bytes MakeWav(int channels, int frequency, int bits, int frames) {
  Bytes data;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        data.push_back(static_cast<std::uint8_t>((f + c) % 256));
      } else {
        PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>((f * 256 + c) - 32768)), 2);
      }
    }
  }
  return WavFile(channels, frequency, bits, data);
}

Bytes MakeOgg(int channels, int frequency, int frames) {
  Bytes data;
  for (int f = 0; f < frames; ++f) {
    const double v = std::sin(2 * std::numbers::pi * 440.0 * f / frequency) * 0.5;
    for (int c = 0; c < channels; ++c) PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)), 2);
  }
  // The folder must last until the encoded file has been read, which happens in the return
  // statement.
  ScopedTempFolder folder;
  const std::string wavPath = folder.Path() + "/tone.wav", oggPath = folder.Path() + "/tone.ogg";
  const Bytes wav = WavFile(channels, frequency, 16, data);
  // The temporary stream closes at the end of this statement, so the whole WAV is on disk before
  // oggenc starts.
  std::ofstream(wavPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                 static_cast<std::streamsize>(wav.size()));
  std::string program = "oggenc", quiet = "-Q", out = "-o";
  char* argv[] = {program.data(), quiet.data(), out.data(), const_cast<char*>(oggPath.c_str()),
                  const_cast<char*>(wavPath.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "oggenc", nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  // A program that starts but fails, or is ended by a signal, also gives empty bytes.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ReadFile(oggPath) : Bytes{};
}

Bytes ReadDejaVuSans() { return ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

}  // namespace kingdoms::testing
