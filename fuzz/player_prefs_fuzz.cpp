// The preference file from raw bytes: loading never crashes, every key reads with every getter,
// and a store that loaded saves and loads again to the same values.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device/app_folders.h"
#include "platform/device/platform_log.h"
#include "platform/device/player_prefs.h"

// Each input replaces the preference file in a folder named after the process id, and the store is
// reloaded from it. Four keys are read into one string, the store is saved and reloaded, and the
// same reads must give the same string. The folder is set up once, on the first input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const std::string folder = [] {
    PlatformLog::SetEnabled(false);
    const std::string path = "/tmp/kingdoms-prefs-fuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(path);
    AppFolders::SetPersistentDataPath(path);
    return path;
  }();
  {
    // The inner scope closes the stream, so the bytes are in the file before the reload.
    std::ofstream out(folder + "/" + std::string(PlayerPrefs::kFileName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PlayerPrefs::ReloadForTests();
  const char* keys[] = {"_zone", "_server", "a", ""};
  std::string before;
  for (const char* key : keys) {
    before += PlayerPrefs::GetString(key, "-") + "|" + std::to_string(PlayerPrefs::GetInt(key, -1)) + "|";
    const float value = PlayerPrefs::GetFloat(key, -1);
    // Comparing the texts would not catch this, since nan prints the same both times.
    if (!std::isfinite(value)) std::abort();
    // HasKey tells a missing key from one that holds the default.
    before += std::to_string(value) + "|" + (PlayerPrefs::HasKey(key) ? "1" : "0") + "\n";
  }
  if (!PlayerPrefs::Save()) return 0;
  PlayerPrefs::ReloadForTests();
  std::string after;
  for (const char* key : keys) {
    after += PlayerPrefs::GetString(key, "-") + "|" + std::to_string(PlayerPrefs::GetInt(key, -1)) + "|";
    after += std::to_string(PlayerPrefs::GetFloat(key, -1)) + "|" + (PlayerPrefs::HasKey(key) ? "1" : "0") + "\n";
  }
  if (after != before) std::abort();
  return 0;
}
