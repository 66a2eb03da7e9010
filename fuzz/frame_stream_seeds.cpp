// Writes the seed corpus of frame_stream_fuzz: the greeting and frames, in one piece and in
// small pieces (the first byte picks the piece size).
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string greeting = "handshake-websocket-vsn";
  const std::string frames = std::string("\x00\x03" "abc" "\x00\x00" "\x01\x00", 9) + std::string(256, 'p');
  const std::string seeds[] = {std::string(1, '\x3f') + greeting + frames, std::string(1, '\x00') + greeting + frames,
                               std::string(1, '\x05') + "handshake-other"};
  int n = 0;
  for (const std::string& seed : seeds) {
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary) << seed;
  }
  return 0;
}
