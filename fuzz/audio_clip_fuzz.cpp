// Audio clips from raw bytes (WAV or Ogg Vorbis): decode the header, then every sample. A clip
// that loads must keep its promise: finite samples in [-1, 1].
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/assets/audio_clip.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const bool initialised = (PlatformLog::SetEnabled(false), true);
  static Player player;
  (void)initialised;

  std::string error;
  auto clip = AudioClip::Decode("fuzz", SharedBytes::FromVector(std::vector<std::uint8_t>(data, data + size)), error);
  if (!clip || !clip->LoadAudioData()) return 0;
  std::vector<float> samples(static_cast<std::size_t>(clip->samples() * clip->channels()));
  if (!clip->GetData(samples, 0)) std::abort();
  for (const float sample : samples) {
    if (!std::isfinite(sample) || sample < -1.0f || sample > 1.0f) std::abort();  // the promise of AudioClip
  }
  return 0;
}
