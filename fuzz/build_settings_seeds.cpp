// Writes the seed corpus of build_settings_fuzz: the default settings and a full set.
#include <cstdio>
#include <fstream>
#include <string>

#include "config/build_settings.h"

// Writes three JSON texts into the folder given as the only argument. One settings object serves
// the first two, so the defaults must be written before its fields are changed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  kingdoms::BuildSettings settings;
  std::ofstream(folder + "/defaults") << settings.ToJson();
  settings.scriptKey = 7;
  settings.contentPublicKey = "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n-----END PUBLIC KEY-----\n";
  std::ofstream(folder + "/full") << settings.ToJson();
  // Raw text, not ToJson output, so it can hold two names differing only in case.
  std::ofstream(folder + "/unknown") << R"({"scriptKey": 300, "scriptkey": 1, "defaultStartupUrl": 5})";
  return 0;
}
