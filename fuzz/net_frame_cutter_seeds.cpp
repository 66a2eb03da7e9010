// Writes the seed corpus of net_frame_cutter_fuzz: streams of frames as the game server sends
// them (empty, short and long payloads, a tail cut short).
#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string Frame(const std::string& payload) {
  return std::string(1, static_cast<char>(payload.size() >> 8)) + static_cast<char>(payload.size() & 0xff) + payload;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string seeds[] = {
      Frame(std::string("\x00\x01", 2) + "hello") + Frame("") + Frame(std::string(300, 'x')),
      Frame(std::string(2000, 'y')) + std::string("\x01\x00" "cut", 5),
      Frame("a") + Frame("b") + Frame("c") + Frame("d") + Frame("e") + Frame("f") + Frame("g"),
  };
  int n = 0;
  for (const std::string& seed : seeds) {
    std::ofstream(std::string(argv[1]) + "/stream" + std::to_string(n++), std::ios::binary) << seed;
  }
  return 0;
}
