// AudioClip: a sound from WAV (PCM, 8 or 16 bits) or Ogg Vorbis bytes.
//
// Decode reads only the metadata (channels, frequency, length); the samples are decoded on
// demand (LoadAudioData, or the first GetData) to floats in [-1, 1], interleaved by channel, and
// kept until UnloadAudioData.
//
// Thread-safety: main thread only (an engine object).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/shared_bytes.h"
#include "platform/core/object.h"

namespace kingdoms {

class AudioClip : public Object {
 public:
  enum class Format { Wav, OggVorbis };
  // No clip may decode to more floats than this (about 1.5 hours of 48 kHz stereo).
  static constexpr std::int64_t kMaxSampleValues = std::int64_t{1} << 29;

  // Absent with `error` set when the bytes are neither a supported WAV nor Ogg Vorbis.
  static std::unique_ptr<AudioClip> Decode(std::string name, SharedBytes bytes, std::string& error);

  Format format() const { return format_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames per channel.
  std::int64_t samples() const { return frames_; }
  double length() const { return frequency_ > 0 ? static_cast<double>(frames_) / frequency_ : 0.0; }

  // Decodes every sample now; false (and logged) when the data cannot be decoded, also when an
  // Ogg stream decodes to values that are not numbers. An Ogg stream that ends early keeps the
  // samples it had, and samples() says how many; values past full scale are clipped to [-1, 1].
  bool LoadAudioData();
  void UnloadAudioData();
  bool isAudioDataLoaded() const { return loaded_; }

  // Fills `data` with interleaved samples from frame `offsetSamples` on, zeros past the end.
  // False when the data cannot be decoded or the offset is negative.
  bool GetData(std::span<float> data, std::int64_t offsetSamples);

 private:
  AudioClip(std::string name, SharedBytes bytes, Format format, int channels, int frequency, std::int64_t frames)
      : Object(std::move(name)),
        bytes_(std::move(bytes)),
        format_(format),
        channels_(channels),
        frequency_(frequency),
        frames_(frames) {}

  bool DecodeWav();
  bool DecodeOgg();

  SharedBytes bytes_;  // for WAV: the data chunk only
  Format format_;
  int channels_;
  int frequency_;
  std::int64_t frames_;
  int bitsPerSample_ = 0;
  bool loaded_ = false;
  std::vector<float> decoded_;
};

}  // namespace kingdoms
