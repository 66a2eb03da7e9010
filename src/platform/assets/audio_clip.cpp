/*
 * Turns WAV and Ogg Vorbis bytes into float samples in two stages. Decode tells the formats apart
 * by the first four bytes, checks the layout and builds a clip that holds metadata and
 * still-encoded bytes. LoadAudioData, called directly or by GetData, fills decoded_ on first use,
 * and UnloadAudioData empties it again. WAV goes through ParseWav and DecodeWav; Ogg goes through
 * stb_vorbis, wrapped by Vorbis, which is opened once for the metadata and again for the samples.
 * Decode's limit on frames times channels also bounds the size of decoded_.
 */
#include "platform/assets/audio_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/device/platform_log.h"

// The Ogg Vorbis decoder's interface (from memory only); stb_vorbis_implementation.cpp defines it.
#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace kingdoms {
namespace {

// Reads a little-endian number of up to four bytes: 44 AC gives 0xAC44 = 44100. It checks no
// bounds, so at + width must lie within b.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
  return v;
}

// The decoder works inside a buffer of ours: its memory is bounded, and nothing it allocates can
// leak when it gives up on a malformed stream (its own allocations leak on some setup errors).
// The bytes of packet `index` of an Ogg stream, reassembled from its pages; absent when the pages
// cannot be followed that far.
std::optional<std::vector<std::uint8_t>> OggPacket(std::span<const std::uint8_t> b, int index) {
  constexpr std::size_t kPageHeader = 27;
  std::vector<std::uint8_t> packet;
  int current = 0;
  std::size_t at = 0;
  while (b.size() - at >= kPageHeader) {
    if (std::memcmp(b.data() + at, "OggS", 4) != 0) return std::nullopt;
    const std::size_t segments = b[at + 26];
    if (b.size() - at - kPageHeader < segments) return std::nullopt;
    std::size_t data = at + kPageHeader + segments;
    // A segment of 255 bytes means that the packet goes on, even into the next page; a shorter one
    // ends it. A packet of 300 bytes is stored as 255 + 45, one of 255 as 255 + 0.
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t size = b[at + kPageHeader + i];
      if (size > b.size() - data) return std::nullopt;
      if (current == index) packet.insert(packet.end(), b.begin() + data, b.begin() + data + size);
      data += size;
      if (size < 255) {
        if (current == index) return packet;
        ++current;
      }
    }
    at = data;
  }
  return std::nullopt;
}

// The decoder dereferences a null list when a stream claims more comments than it can hold, so
// the comment header is checked first: every length must fit in the packet. Answers the comment
// count, or absent for a header that does not fit.
std::optional<std::size_t> CheckedCommentCount(const std::vector<std::uint8_t>& p) {
  if (p.size() < 7 + 4 || p[0] != 3 || std::memcmp(p.data() + 1, "vorbis", 6) != 0) return std::nullopt;
  std::size_t at = 7;
  auto take = [&](std::size_t size) {
    if (p.size() - at < size) return false;
    at += size;
    return true;
  };
  const std::size_t vendor = Le(p, at, 4);
  if (!take(4) || !take(vendor) || !take(4)) return std::nullopt;
  const std::size_t count = Le(p, at - 4, 4);
  // A comment takes at least its four length bytes, which caps the count before the loop and
  // before the constructor of Vorbis multiplies it.
  if (count > (p.size() - at) / 4) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = Le(p, at, 4);
    if (!take(4) || !take(size)) return std::nullopt;
  }
  return count;
}

// Owns one decoder and the buffer it works in. The decoder keeps pointers into arena_ and into the
// bytes it was given, so arena_ must not be resized after opening, copying is forbidden, and the
// caller must keep the bytes alive. When opening fails, get() is null and error() tells why.
class Vorbis {
 public:
  static constexpr std::size_t kArenaBytes = 1 << 20;

  explicit Vorbis(std::span<const std::uint8_t> bytes) {
    // Packet 0 is the identification header, packet 1 the comment header.
    const std::optional<std::vector<std::uint8_t>> comments = OggPacket(bytes, 1);
    const std::optional<std::size_t> count = comments ? CheckedCommentCount(*comments) : std::nullopt;
    if (!count) {
      error_ = VORBIS_invalid_setup;
      return;
    }
    // Room for the codebooks and for the comments the header holds.
    const std::size_t arena = kArenaBytes + 2 * comments->size() + 16 * *count;
    if (arena > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      error_ = VORBIS_outofmem;
      return;
    }
    arena_.resize(arena);
    const stb_vorbis_alloc alloc{arena_.data(), static_cast<int>(arena_.size())};
    handle_ = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error_, &alloc);
  }
  ~Vorbis() {
    if (handle_ != nullptr) stb_vorbis_close(handle_);
  }
  Vorbis(const Vorbis&) = delete;
  Vorbis& operator=(const Vorbis&) = delete;

  stb_vorbis* get() const { return handle_; }
  int error() const { return error_; }

 private:
  std::vector<char> arena_;
  stb_vorbis* handle_ = nullptr;
  int error_ = 0;
};

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kExtensible = 0xFFFE;
constexpr int kMaxChannels = 32;

struct WavInfo {
  int channels = 0;
  int frequency = 0;
  int bits = 0;
  std::size_t dataOffset = 0;
  std::size_t dataSize = 0;
};

// Walks the chunks from byte 12, skips unknown ones and stops at the first data chunk, which must
// come after a format chunk. On failure info may be partly filled.
bool ParseWav(std::span<const std::uint8_t> b, WavInfo& info, std::string& error) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file";
    return false;
  }
  bool haveFormat = false;
  std::size_t at = 12;
  while (b.size() - at >= 8) {
    const std::size_t size = Le(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (size > b.size() - body) {
      error = "truncated WAV chunk";
      return false;
    }
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (size < 16) {
        error = "short WAV format chunk";
        return false;
      }
      std::uint32_t format = Le(b, body, 2);
      if (format == kExtensible && size >= 26) format = Le(b, body + 24, 2);  // the sub-format's first field
      info.channels = static_cast<int>(Le(b, body + 2, 2));
      // The field is unsigned; capping it keeps a huge rate from turning negative in the int.
      info.frequency = static_cast<int>(std::min<std::uint32_t>(Le(b, body + 4, 4), std::numeric_limits<int>::max()));
      const std::uint32_t blockAlign = Le(b, body + 12, 2);
      info.bits = static_cast<int>(Le(b, body + 14, 2));
      if (format != kPcm || (info.bits != 8 && info.bits != 16) || info.channels < 1 ||
          info.channels > kMaxChannels || info.frequency < 1 ||
          blockAlign != static_cast<std::uint32_t>(info.channels * info.bits / 8)) {
        error = "unsupported WAV format (only PCM with 8 or 16 bits)";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      if (!haveFormat) {
        error = "WAV data before its format";
        return false;
      }
      info.dataOffset = body;
      info.dataSize = size;
      return true;
    }
    at = body + size + (size & 1);
    // Odd-sized chunks have a pad byte, so 5 bytes advance by 6. If the file ends without that
    // byte, at is one past the end, and the unsigned subtraction in the loop condition would wrap
    // round.
    if (at > b.size()) break;
  }
  error = haveFormat ? "WAV without data" : "WAV without format";
  return false;
}

}  // namespace

std::unique_ptr<AudioClip> AudioClip::Decode(std::string name, SharedBytes bytes, std::string& error) {
  const auto b = bytes.bytes();
  if (b.size() >= 4 && std::memcmp(b.data(), "OggS", 4) == 0) {
    if (b.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      error = "Ogg stream too large";
      return nullptr;
    }
    // Lives only for this call; DecodeOgg opens its own decoder and starts at the first sample.
    const Vorbis vorbis(b);
    if (vorbis.get() == nullptr) {
      error = "not an Ogg Vorbis stream (decoder error " + std::to_string(vorbis.error()) + ")";
      return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    const unsigned int frames = stb_vorbis_stream_length_in_samples(vorbis.get());
    if (info.channels < 1 || info.channels > kMaxChannels || info.sample_rate < 1 || frames == 0 ||
        frames == 0xffffffffu || static_cast<std::int64_t>(frames) * info.channels > kMaxSampleValues) {
      error = "Ogg Vorbis stream without a usable length or layout";
      return nullptr;
    }
    return std::unique_ptr<AudioClip>(new AudioClip(std::move(name), std::move(bytes), Format::OggVorbis,
                                                    info.channels, static_cast<int>(info.sample_rate), frames));
  }
  WavInfo info;
  if (!ParseWav(b, info, error)) return nullptr;
  const std::size_t frameBytes = static_cast<std::size_t>(info.channels) * static_cast<std::size_t>(info.bits / 8);
  // Rounds down, so an incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
  const auto frames = static_cast<std::int64_t>(info.dataSize / frameBytes);
  if (frames * info.channels > kMaxSampleValues) {
    error = "WAV too long";
    return nullptr;
  }
  // The clip gets only the data chunk, so DecodeWav can index samples from 0.
  auto clip = std::unique_ptr<AudioClip>(new AudioClip(std::move(name), bytes.Sub(info.dataOffset, info.dataSize),
                                                       Format::Wav, info.channels, info.frequency, frames));
  clip->bitsPerSample_ = info.bits;
  return clip;
}

// The encoded bytes stay, so a later LoadAudioData or GetData decodes again.
void AudioClip::UnloadAudioData() {
  decoded_ = {};
  loaded_ = false;
}

bool AudioClip::LoadAudioData() {
  if (loaded_) return true;
  // A failure leaves loaded_ false, so the next call tries again and logs again.
  loaded_ = format_ == Format::Wav ? DecodeWav() : DecodeOgg();
  if (!loaded_) {
    decoded_.clear();
    PlatformLog::Write(LogType::Error, "AudioClip '" + name() + "': the audio data cannot be decoded");
  }
  return loaded_;
}

bool AudioClip::DecodeWav() {
  const auto b = bytes_.bytes();
  const auto values = static_cast<std::size_t>(frames_ * channels_);
  decoded_.resize(values);
  for (std::size_t i = 0; i < values; ++i) {
    if (bitsPerSample_ == 8) {
      // Byte 0 becomes -1 and 255 becomes 0.9921875; for 16 bits, -32768 becomes -1.
      decoded_[i] = (static_cast<float>(b[i]) - 128.0f) / 128.0f;
    } else {
      const auto v = static_cast<std::int16_t>(Le(b, i * 2, 2));
      decoded_[i] = static_cast<float>(v) / 32768.0f;
    }
  }
  return true;
}

bool AudioClip::DecodeOgg() {
  const auto b = bytes_.bytes();
  const Vorbis vorbis(b);
  if (vorbis.get() == nullptr) return false;
  const auto wanted = static_cast<std::size_t>(frames_ * channels_);
  decoded_.clear();
  std::vector<float> chunk(4096 * static_cast<std::size_t>(channels_));
  while (decoded_.size() < wanted) {
    // Takes the buffer size in values but returns frames per channel, so got is multiplied by the
    // channel count below.
    const int got = stb_vorbis_get_samples_float_interleaved(vorbis.get(), channels_, chunk.data(), static_cast<int>(chunk.size()));
    if (got <= 0) break;
    const std::size_t take = std::min(static_cast<std::size_t>(got) * channels_, wanted - decoded_.size());
    // A malformed stream that the decoder accepts can decode to values that are not numbers: the
    // clip is refused. Finite values past full scale (a loud encode, or a damaged one) are clipped,
    // as a sound card would, so that the samples stay in [-1, 1].
    for (std::size_t i = 0; i < take; ++i) {
      if (!std::isfinite(chunk[i])) return false;
      chunk[i] = std::clamp(chunk[i], -1.0f, 1.0f);
    }
    decoded_.insert(decoded_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
  }
  // The stream may end before the length its pages claim. Lowering frames_ keeps it in step with
  // decoded_, which GetData relies on.
  frames_ = static_cast<std::int64_t>(decoded_.size()) / channels_;
  return frames_ > 0;
}

bool AudioClip::GetData(std::span<float> data, std::int64_t offsetSamples) {
  if (offsetSamples < 0 || !LoadAudioData()) return false;
  // The offset counts frames, data counts values. frames_ is read after loading, which may lower
  // it, and the cap is applied before multiplying, so a huge offset cannot overflow. For 100
  // stereo frames, offset 99 and room for 8, start is 198, two values are copied and six zeroed.
  const auto start = static_cast<std::size_t>(std::min<std::int64_t>(offsetSamples, frames_) * channels_);
  const std::size_t take = std::min(data.size(), decoded_.size() - start);
  std::copy_n(decoded_.begin() + static_cast<std::ptrdiff_t>(start), take, data.begin());
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(take), data.end(), 0.0f);
  return true;
}

}  // namespace kingdoms
