// Writes the seed corpus of composite_format_fuzz: formats of every item form and spec.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const char* formats[] = {"{0}",          "{1:D2}",       "{3:F2}",      "{0:X2}",        "{2:x}",
                           "{0 , -5}|",    "{{{9}}}",      "{7:E3}",      "{3:N2} {4:P1}", "{5:G} {6:G5}",
                           "协议id:{0}",   "{8}{10:D3}",   "{1,20:X16}",  "{0:D99}",       "{3:F99}"};
  int n = 0;
  for (const char* format : formats) std::ofstream(std::string(argv[1]) + "/f" + std::to_string(n++)) << format;
  return 0;
}
