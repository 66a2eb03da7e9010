/*
 * Exercises the name check, the containment check, the folder copy and the atomic write on a real
 * file system. The tests that touch the disk build their own tree in a ScopedTempFolder, so they
 * share no files and can run in any order. Contents are compared byte for byte through
 * ReadWholeFile.
 */
#include "platform/android/android_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device/read_file.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, because ofstream does not. The temporary stream closes at
// the end of its statement, so the bytes are on file before the next call reads them.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(AndroidFilesTest, PlainFileNames) {
  // "..apk" passes because only the exact name ".." is refused. The bytes of a multi-byte UTF-8
  // character never equal a slash or backslash, so the Chinese name passes too.
  for (const char* name : {"qdra_1.0.0.1.apk", "a", "名字.apk", "..apk"}) EXPECT_TRUE(IsPlainFileName(name)) << name;
  for (const char* name : {"", ".", "..", "a/b", "../x.apk", "/etc/passwd", "a\\b"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

TEST(AndroidFilesTest, InsideAFolderAfterResolvingSteps) {
  ScopedTempFolder root;
  const std::string r = root.Path();
  fs::create_directories(r + "/data/sub");
  struct Case {
    std::string path;
    bool inside;
  };
  // "/database" starts with the text "/data" but is a different element, and r itself is the
  // parent, so both are outside. "/data/sub/new" does not exist and still counts as inside.
  const Case cases[] = {
      {r + "/data", true},           {r + "/data/", true},          {r + "/data/sub/new", true},
      {r + "/data/./x", true},       {r + "/data/../data/x", true}, {r + "/data/../other", false},
      {r + "/database", false},      {r, false},                    {"/tmp", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(r + "/data", c.path), c.inside) << c.path;
  EXPECT_FALSE(IsInsideFolder("", r + "/data"));

  // A link inside the folder that points out of it does not count as inside.
  fs::create_directory_symlink(r, r + "/data/escape");
  EXPECT_FALSE(IsInsideFolder(r + "/data", r + "/data/escape/x"));
}

TEST(AndroidFilesTest, CopiedFolderIsByteIdenticalAndLinksAreSkipped) {
  ScopedTempFolder root;
  const fs::path source = fs::path(root.Path()) / "source";
  std::string binary;
  // 31 is odd, so every run of 256 bytes holds all 256 values, including zero and line ends. A
  // copy that changed text or stopped at a zero would differ.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>(i * 31 % 256));
  Write(source / "AssetBundles/lua.assetbundle", binary);
  Write(source / "AssetBundles/ui/main.assetbundle", "main");
  Write(source / "version.cfg", "ResVersion=1.0.0.3\n");
  Write(source / "empty.txt", "");
  fs::create_directories(source / "nothing_here");
  fs::create_symlink("/etc/hostname", source / "link");

  const fs::path target = fs::path(root.Path()) / "target";
  // An older file in the target must be replaced, not kept.
  Write(target / "version.cfg", "old");
  int copied = 0;
  ASSERT_TRUE(CopyFolder(source.string(), target.string(), copied));
  // Four regular files; the empty folder and the link are not counted.
  EXPECT_EQ(copied, 4);
  for (const char* file : {"AssetBundles/lua.assetbundle", "AssetBundles/ui/main.assetbundle", "version.cfg",
                           "empty.txt"}) {
    EXPECT_EQ(ReadWholeFile((target / file).string()), ReadWholeFile((source / file).string())) << file;
  }
  EXPECT_TRUE(fs::is_directory(target / "nothing_here"));
  // symlink_status looks at the link itself, so even a copied link with no target would be
  // noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "link")));

  int none = 0;
  const Status missing = CopyFolder((fs::path(root.Path()) / "missing").string(), target.string(), none);
  EXPECT_FALSE(missing);
  EXPECT_EQ(none, 0);
}

TEST(AndroidFilesTest, AtomicWriteReplacesTheFile) {
  ScopedTempFolder root;
  const std::string path = root.Path() + "/game.apk";
  Write(path, "old contents");
  ASSERT_TRUE(WriteFileAtomically(path, {'n', 'e', 'w'}));
  EXPECT_EQ(ReadWholeFile(path), "new");
  EXPECT_FALSE(fs::exists(path + ".part"));
  // The parent folder is missing, so the temporary file cannot be opened.
  EXPECT_FALSE(WriteFileAtomically(root.Path() + "/no/such/folder/x", {'x'}));
}

}  // namespace
}  // namespace kingdoms
