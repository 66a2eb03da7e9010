/*
 * Runs Lua snippets against the registered bindings and checks both the values they return and
 * what is left on disk. The fixture points the process-wide data folder at a temporary one and
 * hands its path, and that of a second folder outside it, to scripts as the globals data and
 * outside. Values that a snippet stores in globals are read back afterwards with Eval. The fixture
 * puts the earlier folder setting back at the end.
 */
#include "diagnostics/diagnostics_bindings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "diagnostics/date_time_text.h"
#include "diagnostics/logger_helper.h"
#include "platform/device/app_folders.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Scripts in a player whose persistent data folder is `data_`; `outside_` is a folder beside it.
class DiagnosticsBindingsTest : public LuaTest {
 protected:
  DiagnosticsBindingsTest() {
    previousFolder_ = AppFolders::PersistentDataPath();
    AppFolders::SetPersistentDataPath(data_.Path());
    RegisterDiagnosticsBindings(env);
    Run("data = '" + data_.Path() + "'; outside = '" + outside_.Path() + "'");
  }
  ~DiagnosticsBindingsTest() override {
    player.world().DestroyEverything();  // the log writer closes its file before the folder goes
    AppFolders::SetPersistentDataPath(previousFolder_);
  }

  ScopedTempFolder data_;
  ScopedTempFolder outside_;

 private:
  std::string previousFolder_;
};

TEST_F(DiagnosticsBindingsTest, ScriptsUseTheFileUtilitiesWithStringsForBytesAndSequencesForLists) {
  Run("local U = Native.UtilityGame\n"
      "assert(U.SafeWriteAllText(data .. '/a/b.txt', 'hello'))\n"
      "assert(U.SafeWriteAllBytes(data .. '/a/raw.bin', 'x\\0y'))\n"
      "assert(U.SafeWriteAllLines(data .. '/a/lines.txt', {'one', 'two'}))\n"
      "text = U.SafeReadAllText(data .. '/a/b.txt')\n"
      "raw = U.SafeReadAllBytes(data .. '/a/raw.bin')\n"
      "lines = table.concat(U.SafeReadAllLines(data .. '/a/lines.txt'), '+')\n"
      "missing = U.SafeReadAllText(data .. '/none.txt')\n"
      "txts = #U.GetSpecifyFilesInFolder(data, {'.txt'}, false)\n"
      "others = #U.GetSpecifyFilesInFolder(data, {'.txt'}, true)\n"
      "matching = #U.GetSpecifyFilesInFolder(data, 'l*.txt')\n"
      "assert(U.SafeRenameFile(data .. '/a/b.txt', data .. '/a/c.txt'))\n"
      "assert(U.SafeDeleteDir(data .. '/a'))\n"
      "index, ref = U.IndexNext(9, 0, 9)\n"
      "scrambled = U.Encypt(U.Encypt('abc', 109), 109)\n"
      "extension = U.GetFileExtension('A.TXT')\n"
      "folderName = U.AssetsFolderName");
  EXPECT_EQ(Eval<std::string>("text"), "hello");
  // The length is given because the literal alone would end at its zero byte.
  EXPECT_EQ(Eval<std::string>("raw"), std::string("x\0y", 3));
  EXPECT_EQ(Eval<std::string>("lines"), "one+two");
  EXPECT_EQ(Eval<bool>("missing == nil"), true);
  // b.txt and lines.txt, both counted before the rename; they lie in the subfolder a, so the
  // listing descends into it.
  EXPECT_EQ(Eval<int>("txts"), 2);
  EXPECT_EQ(Eval<int>("others"), 1);
  EXPECT_EQ(Eval<int>("matching"), 1);
  EXPECT_FALSE(fs::exists(data_.Path() + "/a"));
  // 9 is the top of the range 0 to 9, so the step wraps round to 0.
  EXPECT_EQ(Eval<int>("index"), 0);
  EXPECT_EQ(Eval<int>("ref"), 0);
  EXPECT_EQ(Eval<std::string>("scrambled"), "abc");
  EXPECT_EQ(Eval<std::string>("extension"), ".txt");
  EXPECT_EQ(Eval<std::string>("folderName"), "Assets");
  // Also covers the read of the missing file, which gives nil without an error. errors.front() is
  // evaluated only on failure, when there is an entry.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Every operation that changes the disk refuses a target outside the data folder, however the
// path gets there, and changes nothing; reads are not confined.
TEST_F(DiagnosticsBindingsTest, ChangesOutsideThePersistentDataFolderAreRefused) {
  std::ofstream(outside_.Path() + "/keep.txt") << "kept";
  // A path through this link looks as if it were inside the data folder, and only resolving the
  // link shows that it leads out.
  fs::create_directory_symlink(outside_.Path(), data_.Path() + "/link");
  // The second entry climbs out by ".." and comes back down by the last path element of outside.
  // The rename is refused for its source though its destination is inside, the copy for its
  // destination.
  const char* attempts[] = {
      "U.SafeWriteAllText(outside .. '/new.txt', 'x')",
      "U.SafeWriteAllText(data .. '/../' .. outside:match('[^/]+$') .. '/new.txt', 'x')",
      "U.SafeWriteAllText(data .. '/link/new.txt', 'x')",
      "U.SafeWriteAllBytes(outside .. '/new.txt', 'x')",
      "U.SafeWriteAllLines(outside .. '/new.txt', {'x'})",
      "U.SafeDeleteFile(outside .. '/keep.txt')",
      "U.SafeDeleteDir(outside)",
      "U.SafeClearDir(outside)",
      "U.DeleteDirectory(outside)",
      "U.SafeRenameFile(outside .. '/keep.txt', data .. '/stolen.txt')",
      "U.SafeCopyFile(data .. '/link/keep.txt', outside .. '/new.txt')",
      "U.CheckDirAndCreateWhenNeeded(outside .. '/new')",
      "U.CheckFileAndCreateDirWhenNeeded(outside .. '/new/file.txt')",
  };
  for (const char* attempt : attempts) {
    SCOPED_TRACE(attempt);
    errors.clear();
    // Eval takes an expression, so the statements are wrapped in a function that is called at
    // once.
    EXPECT_EQ(Eval<bool>(std::string("(function() local U = Native.UtilityGame; return ") + attempt + " end)()"),
              false);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("outside the persistent data folder"));
  }
  // A false result alone would not prove that the disk was left unchanged.
  EXPECT_FALSE(fs::exists(outside_.Path() + "/new.txt"));
  EXPECT_FALSE(fs::exists(outside_.Path() + "/new"));
  EXPECT_FALSE(fs::exists(data_.Path() + "/stolen.txt"));
  EXPECT_TRUE(fs::exists(outside_.Path() + "/keep.txt"));
  EXPECT_EQ(Eval<std::string>("Native.UtilityGame.SafeReadAllText(outside .. '/keep.txt')"), "kept");
}

TEST_F(DiagnosticsBindingsTest, ScriptsHandRecordsToTheLogWriterAndTearItDown) {
  Run("Native.LoggerHelper.Instance:LogToMainThread(2, 'from a script')");
  player.StepFrames(6, 0.1);
  Run("local writer = Native.LoggerHelper.Instance\n"
      "writer:OnDispose()\n"
      "writer:LogToMainThread(3, 'after teardown')");
  player.StepFrames(6, 0.1);
  // LogFilePath is given the calendar year and a month from 1, hence the offsets on the std::tm
  // fields.
  const std::tm now = LocalNow();
  std::ifstream in(LoggerHelper::LogFilePath(data_.Path(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(file, HasSubstr("|W|from a script\n"));
  EXPECT_THAT(file, ::testing::Not(HasSubstr("after teardown")));
}

TEST_F(DiagnosticsBindingsTest, ObjectExtentionIsNullTellsDestroyedObjectsFromLiveOnes) {
  Run("go = Native.GameObject.Create('Knight')");
  EXPECT_EQ(Eval<bool>("Native.ObjectExtention.IsNull(go)"), false);
  EXPECT_EQ(Eval<bool>("Native.ObjectExtention.IsNull(nil)"), true);
  Run("Native.Object.DestroyImmediate(go)");
  EXPECT_EQ(Eval<bool>("Native.ObjectExtention.IsNull(go)"), true) << "still a reference on the Lua side";
}

}  // namespace
}  // namespace kingdoms::testing
