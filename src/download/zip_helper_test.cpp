/*
 * Checks packing and unpacking against a small folder tree in a temporary directory. Archives come
 * from three sources: ZipHelper itself, the zip command, and a raw writer for entries that
 * ZipHelper would not produce. Results are read back through ZipHelper or the unzip command, so
 * that an error made alike in packing and unpacking would still show. The remaining tests cover
 * archives in memory, the stepwise routine and the script binding. The shell-based tests need zip
 * and unzip on the machine.
 */
#include "download/zip_helper.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "download/download_bindings.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of its statement, so the content is in the file when
// the function returns.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing it with expected content
// fails.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Standard output of a shell command, and its exit status.
std::pair<std::string, int> Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose returns a wait status, not the plain exit code, so callers compare it only with 0.
  return {out, ::pclose(pipe)};
}

// Only a view: the string must outlive the span, so a temporary may be passed only within a single
// call expression.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An archive with entries named and typed exactly as given, which our packer would never write.
struct RawEntry {
  std::string name;
  mode_t type = AE_IFREG;
  // The data of a regular file or the target of a symbolic link; not used for folders.
  std::string content;
};
void WriteRawArchive(const std::string& path, const std::vector<RawEntry>& entries) {
  archive* zip = archive_write_new();
  archive_write_set_format_zip(zip);
  ASSERT_EQ(archive_write_open_filename(zip, path.c_str()), ARCHIVE_OK);
  for (const RawEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
    // Only regular files carry data; a link keeps its target in the header and declares size 0.
    archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(zip, entry);
    if (e.type == AE_IFREG) archive_write_data(zip, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(zip);
  archive_write_free(zip);
}

class ZipHelperTest : public ::testing::Test {
 protected:
  ZipHelperTest() : root(temp.Path()) {
    WriteFile(root / "data/pack/sub/file.txt", "inside sub");
    // The explicit length is needed because the literal starts with a zero byte: 3 control bytes
    // and 6 letters make 9. Without it the string would be empty.
    WriteFile(root / "data/pack/top.bin", std::string("\0\1\2binary", 9));
    // An empty folder survives a round trip only through an entry of its own.
    fs::create_directories(root / "data/pack/empty");
  }
  std::string Path(const std::string& relative) const { return (root / relative).string(); }

  // Declared before `root`, because members are initialized in this order and `root` is built from
  // its path.
  ScopedTempFolder temp;
  fs::path root;
};

TEST(ZipHelperLevels, ClampsToTheZipRange) {
  for (auto [given, expected] : std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {5, 5}, {9, 9}, {12, 9}}) {
    EXPECT_EQ(ZipHelper::CheckCompressionLevel(given), expected) << given;
  }
}

TEST_F(ZipHelperTest, PacksAFolderWithFoldersFirstNamedFromItsParentAndInfoZipAgrees) {
  const std::string archive = Path("out/new/pack.zip");  // its folder does not exist yet
  // The trailing slash on the source is deliberate input: the names must still start with "pack/".
  ASSERT_TRUE(ZipHelper::CompressFile(Path("data/pack/"), archive, "release 1.0.0.2", "s3cret", 6).ok());

  auto [names, listed] = Shell("unzip -Z1 '" + archive + "'");
  ASSERT_EQ(listed, 0);
  // The source folder comes first, then its subfolders in sorted order, then all files in sorted
  // order. Listing works without the password because zip encrypts contents, not names.
  EXPECT_EQ(names, "pack/\npack/empty/\npack/sub/\npack/sub/file.txt\npack/top.bin\n");
  EXPECT_EQ(Shell("unzip -tq -P s3cret '" + archive + "' >/dev/null 2>&1").second, 0);
  // Testing with a wrong password has to fail; an unencrypted archive would pass with any
  // password.
  EXPECT_NE(Shell("unzip -tq -P wrong '" + archive + "' >/dev/null 2>&1").second, 0) << "entries are encrypted";
  EXPECT_NE(Shell("unzip -z '" + archive + "'").first.find("release 1.0.0.2"), std::string::npos);

  ASSERT_TRUE(ZipHelper::DecomparessFile(archive, Path("restored"), "s3cret", true).ok());
  EXPECT_EQ(ReadFile(root / "restored/pack/sub/file.txt"), "inside sub");
  EXPECT_EQ(ReadFile(root / "restored/pack/top.bin"), std::string("\0\1\2binary", 9));
  EXPECT_TRUE(fs::is_directory(root / "restored/pack/empty"));
}

TEST_F(ZipHelperTest, ListOfSourcesKeepsTheFirstNameOfAPathListedTwice) {
  const std::string archive = Path("two.zip");
  const std::vector<std::string> sources = {Path("data/pack/sub"), Path("data/pack/top.bin"), Path("data/pack/sub")};
  ASSERT_TRUE(ZipHelper::CompressFile(sources, archive, "", "", 9).ok());
  // The first source is named from its parent data/pack, giving "sub/" and "sub/file.txt". The
  // third source repeats the first and adds nothing.
  EXPECT_EQ(Shell("unzip -Z1 '" + archive + "'").first, "sub/\nsub/file.txt\ntop.bin\n");
}

TEST_F(ZipHelperTest, LevelZeroStoresAndHigherLevelsDeflate) {
  WriteFile(root / "big/text.txt", std::string(100000, 'k'));
  // Level -1 is clamped to 0, so the 100000 bytes are stored and the headers push the archive
  // above that size. At level 9 the run of one letter shrinks to far below 2000 bytes.
  ASSERT_TRUE(ZipHelper::CompressFile(Path("big"), Path("stored.zip"), "", "", -1).ok());
  ASSERT_TRUE(ZipHelper::CompressFile(Path("big"), Path("deflated.zip"), "", "", 9).ok());
  EXPECT_GT(fs::file_size(Path("stored.zip")), 100000u);
  EXPECT_LT(fs::file_size(Path("deflated.zip")), 2000u);
}

TEST_F(ZipHelperTest, UnpacksWhatInfoZipPackedWithAPassword) {
  // Changing into the data folder makes the entry names start at "pack/", and -r adds entries for
  // the folders that unpacking needs.
  ASSERT_EQ(Shell("cd '" + Path("data") + "' && zip -q -r -P tirapolk5826 ../ext.zip pack").second, 0);
  ASSERT_TRUE(ZipHelper::DecomparessFile(Path("ext.zip"), Path("ext"), "tirapolk5826", false).ok());
  EXPECT_EQ(ReadFile(root / "ext/pack/sub/file.txt"), "inside sub");

  const Status wrong = ZipHelper::DecomparessFile(Path("ext.zip"), Path("ext2"), "other", false);
  EXPECT_EQ(wrong.message(), "文件解压发生错误");
  // The message is the same for every such failure, so the detail has to be in the cause.
  EXPECT_FALSE(wrong.cause().empty());
}

TEST_F(ZipHelperTest, OverwritingIsTheCallersChoice) {
  ASSERT_TRUE(ZipHelper::CompressFile(Path("data/pack"), Path("pack.zip"), "", "", 6).ok());
  // This file stands where the archive holds top.bin, with other content, so it shows whether the
  // entry was written or passed over.
  WriteFile(root / "dest/pack/top.bin", "kept");

  ASSERT_TRUE(ZipHelper::DecomparessFile(Path("pack.zip"), Path("dest"), "", false).ok());
  EXPECT_EQ(ReadFile(root / "dest/pack/top.bin"), "kept") << "an existing target is left alone";
  EXPECT_EQ(ReadFile(root / "dest/pack/sub/file.txt"), "inside sub") << "the others are written";

  ASSERT_TRUE(ZipHelper::DecomparessFile(Path("pack.zip"), Path("dest"), "", true).ok());
  EXPECT_EQ(ReadFile(root / "dest/pack/top.bin"), std::string("\0\1\2binary", 9));
  // Files are written under a temporary name containing ".unzip-" and then renamed; a leftover
  // would mean a rename did not happen.
  for (const auto& entry : fs::recursive_directory_iterator(root / "dest")) {
    EXPECT_EQ(entry.path().filename().string().find(".unzip-"), std::string::npos) << "no temporary left";
  }
}

TEST_F(ZipHelperTest, BlankDestinationMeansTheArchivesFolder) {
  ASSERT_TRUE(ZipHelper::CompressFile(Path("data/pack/sub"), Path("nest/sub.zip"), "", "", 6).ok());
  // A destination of spaces counts as blank, not as a folder name, so the files land beside the
  // archive in nest.
  ASSERT_TRUE(ZipHelper::DecomparessFile(Path("nest/sub.zip"), "  ", "", false).ok());
  EXPECT_EQ(ReadFile(root / "nest/sub/file.txt"), "inside sub");
}

TEST_F(ZipHelperTest, RefusesArchivesThatCannotBeUnpackedSafely) {
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
  };
  // Each case breaks one rule. The destination is root/dest, so one step up lands in root, where
  // the loop looks for escaped.txt. In "a/../../escaped.txt" the first step only undoes "a" and
  // the second one leaves the destination, so checking just the start of a name would miss it.
  const std::vector<Case> cases = {
      {"file before its folder", {{"late/file.txt", AE_IFREG, "x"}, {"late/", AE_IFDIR, ""}}},
      {"parent step", {{"../escaped.txt", AE_IFREG, "x"}}},
      {"parent step inside", {{"a/", AE_IFDIR, ""}, {"a/../../escaped.txt", AE_IFREG, "x"}}},
      {"backslash parent step", {{"..\\escaped.txt", AE_IFREG, "x"}}},
      {"absolute name", {{(std::string(temp.Path()) + "/escaped.txt").c_str(), AE_IFREG, "x"}}},
      {"drive name", {{"C:escaped.txt", AE_IFREG, "x"}}},
      {"symbolic link", {{"link", AE_IFLNK, "/etc/passwd"}}},
  };
  for (const Case& c : cases) {
    const std::string archive = Path("bad.zip");
    WriteRawArchive(archive, c.entries);
    // Every case starts without a destination. A "late" folder left on disk would let the first
    // case succeed.
    fs::remove_all(root / "dest");
    const Status status = ZipHelper::DecomparessFile(archive, Path("dest"), "", true);
    EXPECT_EQ(status.message(), "文件解压发生错误") << c.what;
    EXPECT_FALSE(fs::exists(root / "escaped.txt")) << c.what;
    // symlink_status looks at the link itself, so a link is found even when its target does not
    // exist.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "dest/link"))) << c.what;
  }
  // With the folder already there, a file entry before (or without) its folder entry unpacks.
  fs::create_directories(root / "dest/late");
  WriteRawArchive(Path("bad.zip"), {{"late/file.txt", AE_IFREG, "x"}});
  EXPECT_TRUE(ZipHelper::DecomparessFile(Path("bad.zip"), Path("dest"), "", true).ok());
}

TEST_F(ZipHelperTest, MissingOrDamagedArchives) {
  // A missing archive has a message of its own, unlike a damaged one, so callers can tell the two
  // apart.
  const Status missing = ZipHelper::DecomparessFile(Path("nothing.zip"), Path("dest"), "", true);
  EXPECT_EQ(missing.message(), "要解压的文件不存在");
  EXPECT_NE(missing.cause().find("nothing.zip"), std::string::npos) << "the cause names the file";

  WriteFile(root / "junk.zip", "this is not an archive at all");
  EXPECT_EQ(ZipHelper::DecomparessFile(Path("junk.zip"), Path("dest"), "", true).message(), "文件解压发生错误");
}

TEST(ZipHelperBytes, RoundTripsWithAndWithoutPassword) {
  // The 10016 bytes exceed the 4096-byte buffer, so writing takes three steps (4096, 4096, 1824),
  // and the multi-byte characters show that bytes pass through unchanged.
  const std::string payload = "三国 kingdoms " + std::string(10000, 'z');
  for (const char* password : {"", "pw"}) {
    Result<std::vector<std::uint8_t>> packed = ZipHelper::CompressBytes(Bytes(payload), password, 9);
    ASSERT_TRUE(packed.ok()) << packed.error();
    Result<std::vector<std::uint8_t>> unpacked = ZipHelper::DecompressBytes(*packed, password);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), payload);
  }
  EXPECT_TRUE(ZipHelper::CompressBytes({}, "", 9)->empty());
  EXPECT_TRUE(ZipHelper::DecompressBytes({}, "")->empty());

  Result<std::vector<std::uint8_t>> locked = ZipHelper::CompressBytes(Bytes(payload), "pw", 9);
  ASSERT_TRUE(locked.ok());
  // Reading an encrypted entry without a password must be an error, not a result of encrypted
  // bytes.
  EXPECT_EQ(ZipHelper::DecompressBytes(*locked, "").error(), "解压字节数组发生错误") << "no password given";
}

TEST_F(ZipHelperTest, BytesGiveTheFirstOfSeveralEntries) {
  // The raw writer is used because CompressBytes makes archives of a single entry.
  WriteRawArchive(Path("two.zip"), {{"first", AE_IFREG, "one"}, {"second", AE_IFREG, "two"}});
  const std::string archive = ReadFile(root / "two.zip");
  Result<std::vector<std::uint8_t>> first = ZipHelper::DecompressBytes(Bytes(archive), "");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(std::string(first->begin(), first->end()), "one");
}

// A prefix either fails with the error text or, when it still holds the whole entry (the
// streaming reader needs no central directory), gives exactly the content: never a part of it.
TEST(ZipHelperBytes, EveryPrefixOfAnArchiveFailsCleanlyOrGivesTheWholeEntry) {
  // The distinct ending makes a lost tail visible; a plain run of one letter would differ only in
  // length.
  const std::string content = std::string(3000, 'q') + "end";
  Result<std::vector<std::uint8_t>> packed = ZipHelper::CompressBytes(Bytes(content), "pw", 5);
  ASSERT_TRUE(packed.ok());
  // Starts at 1 because an empty input is a valid case with an empty result, and stops before the
  // full size, which is no cut at all.
  for (std::size_t n = 1; n < packed->size(); ++n) {
    Result<std::vector<std::uint8_t>> cut = ZipHelper::DecompressBytes(std::span(packed->data(), n), "pw");
    if (cut.ok()) {
      // Comparing inside EXPECT_TRUE keeps a failure to the prefix length instead of printing two
      // strings of 3003 bytes.
      EXPECT_TRUE(std::string(cut->begin(), cut->end()) == content) << "prefix of " << n << " bytes";
    } else {
      EXPECT_EQ(cut.error(), "解压字节数组发生错误") << n;
    }
  }
}

TEST_F(ZipHelperTest, StepwiseUnpackHandlesOneEntryPerStepAndKeepsEntryDates) {
  ASSERT_TRUE(ZipHelper::CompressFile(Path("data/pack"), Path("pack.zip"), "", "pw", 6).ok());
  fs::create_directories(root / "dest/pack");
  // This creates dest/pack too. The existing folder still takes a step of its own when its entry
  // is handled, while the existing file does not.
  WriteFile(root / "dest/pack/top.bin", "kept");
  const auto packedDate = fs::last_write_time(root / "data/pack/sub/file.txt");

  ValueRoutine<bool> unpack = ZipHelper::DecomparessFile2(Path("pack.zip"), Path("dest"), "pw", false);
  std::vector<bool> yielded;
  while (unpack.MoveNext()) yielded.push_back(*unpack.Current());
  // Opening, then pack/, pack/empty/, pack/sub/ and pack/sub/file.txt; pack/top.bin exists and
  // is passed over within the last step, which finds the end and yields true.
  EXPECT_EQ(yielded, (std::vector<bool>{false, false, false, false, false, true}));
  EXPECT_EQ(ReadFile(root / "dest/pack/top.bin"), "kept");
  EXPECT_EQ(ReadFile(root / "dest/pack/sub/file.txt"), "inside sub");
  // Packing stores whole seconds, so the restored time can lag by a fraction. The cast truncates
  // toward zero: -0.7 s counts as 0.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                fs::last_write_time(root / "dest/pack/sub/file.txt") - packedDate).count(), 0);
}

TEST_F(ZipHelperTest, StepwiseUnpackEndsWithTheErrorAndCanBeAbandoned) {
  {
    ValueRoutine<bool> missing = ZipHelper::DecomparessFile2(Path("nothing.zip"), Path("dest"), "", false);
    // The failure yields no value at all and does not reach this caller as an exception.
    EXPECT_FALSE(missing.MoveNext()) << "the failure ends the routine";
  }
  ASSERT_TRUE(ZipHelper::CompressFile(Path("data/pack"), Path("pack.zip"), "", "", 6).ok());
  ValueRoutine<bool> abandoned = ZipHelper::DecomparessFile2(Path("pack.zip"), Path("dest"), "", true);
  EXPECT_TRUE(abandoned.MoveNext());
  // The first step opened the archive and the second handled one entry, so the routine is dropped
  // halfway through the archive.
  EXPECT_TRUE(abandoned.MoveNext());
  // Destroying the routine here closes the archive (checked by the sanitizer builds).
}

class ZipHelperScriptTest : public testing::LuaTest {
 protected:
  // Registered in the constructor, so `Native.ZipHelper` exists before any script of a test runs.
  ZipHelperScriptTest() { RegisterDownloadBindings(env); }
  ScopedTempFolder temp;
};

TEST_F(ZipHelperScriptTest, ScriptsPackUnpackAndCatchTheErrorText) {
  // The binding raises a failed status as a Lua error, which pcall turns into a false result and
  // the error value. `__err` is a global so that the C++ side can read it.
  Run("local z = Native.ZipHelper\n"
      "local packed = z.CompressBytes('hello from lua', 'pw', z.CompressionLevelMax)\n"
      "assert(z.DecompressBytes(packed, 'pw') == 'hello from lua')\n"
      "local ok, err = pcall(z.DecomparessFile, '" + temp.Path() + "/none.zip', '', '', true)\n"
      "assert(not ok)\n"
      "__err = err");
  // Searched for, not compared whole, because the error carries more than the message; a missing
  // global becomes an empty string and fails the check.
  EXPECT_NE(env.GetGlobal<std::string>("__err").value_or("").find("要解压的文件不存在"), std::string::npos);
  EXPECT_EQ(Eval<int>("Native.ZipHelper.CheckCompressionLevel(12)"), 9);
}

}  // namespace
}  // namespace kingdoms
