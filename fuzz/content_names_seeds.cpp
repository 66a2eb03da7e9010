// Writes the seed corpus of content_names_fuzz: NUL-separated file names, plain and awkward.
#include <cstdio>
#include <fstream>
#include <string>

// Writes four fixed strings, one per file, as names0 to names3.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  // The explicit length keeps the embedded NULs, where a bare literal would end at the first. The
  // last seed counts 5 + 1 + 11 + 1 + 15 = 33.
  const std::string seeds[] = {
      std::string("Main.lua\0sub/a.txt\0三国.txt", 25),
      std::string("a b.prefab\0ab.prefab\0A.txt\0a.txt", 33),
      std::string("x,y.txt\0line\nbreak.txt\0\xff.txt\0.hidden\0x~", 42),
      std::string("m.lua\0m.lua.bytes\0AssetsMap.bytes", 33),
  };
  int n = 0;
  for (const std::string& seed : seeds) {
    std::ofstream(std::string(argv[1]) + "/names" + std::to_string(n++), std::ios::binary) << seed;
  }
  return 0;
}
