#include "platform/device/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kingdoms {
namespace {

struct Folders {
  std::string persistent = AppFolders::DefaultPersistentDataPath("kingdoms");
  std::string streaming;
  std::string data;
  std::string package;
};

// The home folder of the user database's entry for this process's user, or empty.
std::string UserHomeFolder() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return found->pw_dir;
}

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
  // A relative XDG_DATA_HOME is ignored, as the base directory rules say; without HOME the
  // user's home folder comes from the user database, never from a shared temporary folder.
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.local/share";
  } else if (const std::string user = UserHomeFolder(); !user.empty()) {
    base = user + "/.local/share";
  } else {
    return {};
  }
  return base + "/kingdoms/" + product;
}

}  // namespace kingdoms
