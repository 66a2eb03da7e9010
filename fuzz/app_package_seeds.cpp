// Writes the seed corpus of app_package_fuzz: packages as the content pipeline writes them
// (deflated entries), and one made by Info-ZIP's zip with stored and deflated entries.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pipeline/zip_writer.h"

int main(int argc, char** argv) {
  using namespace kingdoms;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  const bool written =
      WriteZip(folder + "/package.apk", {{"assets/AssetBundles/AssetBundles", bytes(std::string(300, 'm'))},
                                         {"assets/AssetBundles/lua.assetbundle", bytes("lua")},
                                         {"resources/BuildSettings", bytes("{\"scriptKey\": 90}")},
                                         {"resources/version", bytes("1.0.0.0\n")}}) &&
      WriteZip(folder + "/empty.apk", {}).ok();
  const std::string zip = "cd \"" + folder + "\" && printf 'stored' > s.txt && head -c 2000 /dev/zero > z.bin && "
                          "zip -q -0 info-zip.apk s.txt && zip -q -9 info-zip.apk z.bin && rm -f s.txt z.bin";
  return written && std::system(zip.c_str()) == 0 ? 0 : 1;
}
