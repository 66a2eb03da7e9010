// Writes the seed corpus of player_prefs_fuzz: a preference file as the store saves it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device/app_folders.h"
#include "platform/device/player_prefs.h"

// Lets the store write the seed itself: its data path points to a .store folder inside the corpus,
// three values are set and saved, and the file is copied out as "saved".
int main(int argc, char** argv) {
  using namespace kingdoms;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/.store";
  std::filesystem::create_directories(folder);
  AppFolders::SetPersistentDataPath(folder);
  // These are three of the four keys that the fuzz target reads; the fourth is empty.
  PlayerPrefs::SetString("_zone", "三国");
  PlayerPrefs::SetInt("_server", 7);
  PlayerPrefs::SetFloat("a", 0.5f);
  if (!PlayerPrefs::Save()) return 1;
  std::filesystem::copy_file(folder + "/" + std::string(PlayerPrefs::kFileName), std::string(argv[1]) + "/saved",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(folder);
  return 0;
}
