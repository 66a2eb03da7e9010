// Writes the seed corpus of audio_clip_fuzz: WAV files of both sample sizes and Ogg Vorbis files
// made by oggenc.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/assets/asset_test_files.h"

namespace {

bool Write(const std::string& path, const kingdoms::testing::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kingdoms::testing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = Write(folder + "/mono8.wav", MakeWav(1, 8000, 8, 64)) &&
                  Write(folder + "/stereo16.wav", MakeWav(2, 8000, 16, 64)) &&
                  Write(folder + "/mono.ogg", MakeOgg(1, 8000, 800)) &&
                  Write(folder + "/stereo.ogg", MakeOgg(2, 11025, 400));
  return ok ? 0 : 1;
}
