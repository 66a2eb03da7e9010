/*
 * Tests the store against real files in a temporary folder, using ReloadForTests to stand for a
 * restart: it drops the memory, and the next access reads the file. The fixture points the
 * process-wide data path at its own folder and puts the old path back afterwards. LogCapture
 * counts the error lines, and FileSizeLimit makes a save fail partway.
 */
#include "platform/device/player_prefs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "platform/device/app_folders.h"
#include "platform/device/log_capture.h"
#include "platform/device/read_file.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

int FilesIn(const std::string& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// Limits the size of files this process writes (a write past it fails with EFBIG), as a full
// disk would; even the superuser is held to it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // Writing past the limit raises SIGXFSZ, which by default ends the process; with the signal
    // ignored, the write returns an error instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back before the signal handler, so the low limit is not in force while the
  // default action could end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    oldFolder_ = AppFolders::PersistentDataPath();
    // This subfolder does not exist yet, so the first Save has to create it.
    folder_ = temp_.Path() + "/data";
    AppFolders::SetPersistentDataPath(folder_);
    PlayerPrefs::ReloadForTests();
  }
  void TearDown() override {
    // Drops this test's values, so the next access reads from the restored folder.
    PlayerPrefs::ReloadForTests();
    AppFolders::SetPersistentDataPath(oldFolder_);
  }

  std::string FilePath() const { return folder_ + "/prefs.json"; }
  void WriteFile(const std::string& text) const {
    fs::create_directories(folder_);
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // reload reads it.
    std::ofstream(FilePath(), std::ios::binary) << text;
  }
  std::string ReadFile() const { return ReadWholeFile(FilePath()).value_or("(unreadable)"); }

  ScopedTempFolder temp_;
  std::string oldFolder_;
  std::string folder_;
};

TEST_F(PlayerPrefsTest, SavedValuesSurviveARestartWithTheirTypes) {
  PlayerPrefs::SetString("_name", "刘备 of Shu");
  PlayerPrefs::SetInt("_zone", -3);
  PlayerPrefs::SetInt("_max", std::numeric_limits<int>::max());
  // The float is widened to a double for the file and narrowed back, which gives the same float,
  // so the exact comparison below holds.
  PlayerPrefs::SetFloat("_volume", 0.1f);
  PlayerPrefs::SetFloat("_whole", 3.0f);
  ASSERT_TRUE(PlayerPrefs::Save());  // also creates the missing folder

  PlayerPrefs::ReloadForTests();
  EXPECT_EQ(PlayerPrefs::GetString("_name"), "刘备 of Shu");
  EXPECT_EQ(PlayerPrefs::GetInt("_zone"), -3);
  EXPECT_EQ(PlayerPrefs::GetInt("_max"), std::numeric_limits<int>::max());
  EXPECT_EQ(PlayerPrefs::GetFloat("_volume"), 0.1f);
  EXPECT_EQ(PlayerPrefs::GetFloat("_whole"), 3.0f);
  // A float that happens to be whole stays a float, and types do not convert.
  EXPECT_EQ(PlayerPrefs::GetInt("_whole", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetFloat("_zone", 2.5f), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("_zone", "none"), "none");
  EXPECT_EQ(FilesIn(folder_), 1) << "no temporary file is left behind";
}

TEST_F(PlayerPrefsTest, MissingKeysGiveTheDefaultAndChangesNeedASave) {
  EXPECT_FALSE(PlayerPrefs::HasKey("_server"));
  EXPECT_EQ(PlayerPrefs::GetInt("_server", 42), 42);
  EXPECT_EQ(PlayerPrefs::GetString("_server"), "");

  PlayerPrefs::SetInt("_server", 3);
  PlayerPrefs::SetInt("_zone", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetInt("_server", 4);
  PlayerPrefs::DeleteKey("_zone");
  PlayerPrefs::ReloadForTests();  // the unsaved changes are gone
  EXPECT_EQ(PlayerPrefs::GetInt("_server"), 3);
  EXPECT_TRUE(PlayerPrefs::HasKey("_zone"));

  PlayerPrefs::DeleteKey("_zone");
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::ReloadForTests();
  EXPECT_FALSE(PlayerPrefs::HasKey("_zone"));
  EXPECT_TRUE(PlayerPrefs::HasKey("_server"));

  PlayerPrefs::DeleteAll();
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::ReloadForTests();
  EXPECT_FALSE(PlayerPrefs::HasKey("_server"));
}

TEST_F(PlayerPrefsTest, UnreadableFileLoadsEmptyWithOneErrorAndIsReplacedOnSave) {
  // Covers broken JSON, a top level that is not an object, member types the store lacks, numbers
  // out of range and bytes that are not UTF-8. 2147483648 is one above the int range and
  // -2147483649 one below it; 1e39 fits a double but no float, and 1e400 fits neither. The last
  // case passes its length, 9, because the text starts with a NUL.
  const std::string cases[] = {
      "",
      "{",
      "{\"a\": 1,}",
      "[1, 2]",
      "\"text\"",
      "{\"a\": null}",
      "{\"a\": true}",
      "{\"a\": [1]}",
      "{\"a\": {\"b\": 1}}",
      "{\"a\": 2147483648}",
      "{\"a\": -2147483649}",
      "{\"a\": 18446744073709551615}",
      "{\"a\": 1e39}",
      "{\"a\": 1e400}",
      std::string("{\"a\": \"\xff\xfe\"}"),
      std::string("\0\x01garbage", 9),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    WriteFile(text);
    PlayerPrefs::ReloadForTests();
    // Loading is lazy, so the error is logged by HasKey below, inside the capture. GetInt then
    // finds the store loaded and adds no second line.
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);

    PlayerPrefs::SetInt("b", 5);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::ReloadForTests();
    EXPECT_EQ(PlayerPrefs::GetInt("b"), 5);
    // Still one error: the file that Save wrote was read back without another.
    EXPECT_EQ(log.Count(LogType::Error), 1u);
  }
}

TEST_F(PlayerPrefsTest, AFailedSaveLeavesTheOldFileWhole) {
  PlayerPrefs::SetString("_server", "old");
  ASSERT_TRUE(PlayerPrefs::Save());
  const std::string saved = ReadFile();

  // The new file cannot be written whole: the process may write files of 4 bytes at most.
  PlayerPrefs::SetString("_server", "new");
  {
    // The encoded store is longer than 4 bytes, so its write must fail. The block ends before the
    // later Save, which needs the limit lifted.
    FileSizeLimit limit(4);
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_EQ(log.Count(LogType::Error), 1u);
  }
  EXPECT_EQ(ReadFile(), saved);
  EXPECT_EQ(FilesIn(folder_), 1) << "the temporary file is removed";
  EXPECT_EQ(PlayerPrefs::GetString("_server"), "new");  // the store itself keeps the change

  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::ReloadForTests();
  EXPECT_EQ(PlayerPrefs::GetString("_server"), "new");
}

TEST_F(PlayerPrefsTest, ValuesTheFileCannotHoldAreRefused) {
  PlayerPrefs::SetFloat("f", 1.5f);
  PlayerPrefs::SetString("s", "kept");
  LogCapture log;
  PlayerPrefs::SetFloat("f", std::nanf(""));
  PlayerPrefs::SetFloat("f", std::numeric_limits<float>::infinity());
  // The byte c3 opens a two-byte sequence, but "(" cannot continue one. In the next line, ff
  // occurs nowhere in UTF-8. With the NaN and the infinity, that makes four refusals.
  PlayerPrefs::SetString("s", "\xc3(");
  PlayerPrefs::SetInt("\xff", 1);
  EXPECT_EQ(log.Count(LogType::Error), 4u);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::ReloadForTests();
  EXPECT_EQ(PlayerPrefs::GetFloat("f"), 1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("s"), "kept");
  EXPECT_EQ(log.Count(LogType::Error), 4u);  // the file read back cleanly
}

}  // namespace
}  // namespace kingdoms
