#include "platform/device/app_folders.h"

#include <cstdlib>

namespace kingdoms {
namespace {

struct Folders {
  std::string persistent = AppFolders::DefaultPersistentDataPath("kingdoms");
  std::string streaming;
  std::string data;
  std::string package;
};

Folders& State() {
  static Folders folders;
  return folders;
}

}  // namespace

const std::string& AppFolders::PersistentDataPath() { return State().persistent; }
const std::string& AppFolders::StreamingAssetsPath() { return State().streaming; }
const std::string& AppFolders::DataPath() { return State().data; }
const std::string& AppFolders::PackagePath() { return State().package; }

void AppFolders::SetPersistentDataPath(std::string path) { State().persistent = std::move(path); }
void AppFolders::SetStreamingAssetsPath(std::string path) { State().streaming = std::move(path); }
void AppFolders::SetDataPath(std::string path) { State().data = std::move(path); }
void AppFolders::SetPackagePath(std::string path) { State().package = std::move(path); }

std::string AppFolders::DefaultPersistentDataPath(const std::string& product) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/kingdoms/" + product;
}

}  // namespace kingdoms
