// Seeds for zip_archive_fuzz: archives written by ZipHelper, with and without a password, and one
// with a folder entry before its file.
#include <fstream>
#include <string>
#include <vector>

#include "download/zip_helper.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string folder = argv[1];
  int n = 0;
  for (const char* password : {"", "tirapolk5826"}) {
    const std::string text = "AssetBundles/lua.assetbundle " + std::string(password);
    auto bytes = kingdoms::ZipHelper::CompressBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), password, 6);
    if (!bytes.ok()) return 1;
    std::ofstream(folder + "/seed-" + std::to_string(n++), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  return 0;
}
