/*
 * Checks what ReplaceFileAtomically leaves on disk after success and after failure. Each test
 * works in its own temporary folder, reads the target back byte for byte, and counts the folder's
 * entries to detect a leftover temporary file.
 */
#include "platform/device/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts direct entries only; names starting with a dot are included, so the temporary files would
// show.
int EntriesIn(const std::string& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(ReplaceFileAtomicallyTest, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  ScopedTempFolder folder;
  const std::string target = folder.Path() + "/version.txt";
  ASSERT_TRUE(ReplaceFileAtomically(target, std::string_view("1.0.0.1 and a longer first text")).ok());
  // Shorter than the first text, so an overwrite in place would leave a tail; the zero byte shows
  // that the length, not a terminator, decides.
  const std::vector<std::uint8_t> bytes = {'2', 0, '3'};
  ASSERT_TRUE(ReplaceFileAtomically(target, bytes).ok());
  // The literal is split because "\03" would be read as one octal escape.
  EXPECT_EQ(ReadText(target), std::string("2\0" "3", 3));
  EXPECT_EQ(EntriesIn(folder.Path()), 1);
}

TEST(ReplaceFileAtomicallyTest, AFailedReplaceKeepsTheTargetAndRemovesItsTemporaryFile) {
  ScopedTempFolder folder;
  fs::create_directories(folder.Path() + "/taken/inside");
  // The rows fail at different steps: opening the temporary file, renaming it over a folder once
  // it is written, and the early check for an empty path.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {folder.Path() + "/missing/x.txt", "No such file or directory"},
      {folder.Path() + "/taken", "Is a directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const Status status = ReplaceFileAtomically(c.path, std::string_view("new"));
    EXPECT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(status.message(), c.error) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(folder.Path() + "/taken/inside"));
  // The one entry is "taken" itself.
  EXPECT_EQ(EntriesIn(folder.Path()), 1) << "no temporary file is left behind";
}

}  // namespace
}  // namespace kingdoms
