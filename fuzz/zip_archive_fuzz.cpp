// Zip archives as the client meets them (update packs, extension packages, bytes from scripts):
// unpacking any input must fail cleanly or write only inside its destination.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "download/zip_helper.h"
#include "platform/device/platform_log.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder per process: the archive file and the destination inside it.
const fs::path& Scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  (void)kingdoms::ZipHelper::DecompressBytes(std::span(data, size), "tirapolk5826");

  const fs::path archive = Scratch() / "input.zip";
  const fs::path destination = Scratch() / "out" / "inside";
  std::error_code ec;
  fs::remove_all(Scratch() / "out", ec);
  fs::create_directories(destination, ec);
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  (void)kingdoms::ZipHelper::DecomparessFile(archive.string(), destination.string(), "", true);
  // Nothing may appear beside the destination.
  for (const auto& entry : fs::directory_iterator(Scratch() / "out", ec)) {
    if (entry.path() != destination) __builtin_trap();
  }
  return 0;
}
