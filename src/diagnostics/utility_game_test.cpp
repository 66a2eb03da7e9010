/*
 * Runs UtilityGame's operations on real files, mostly in a temporary folder, and checks three
 * things: the answer, the logged error lines and what is left on disk. The fixture creates the
 * folder and listens to PlatformLog, so a test body reads errors_ after its calls. Most file
 * operations are rows of one table: each row gets a freshly built layout, its answer is turned
 * into text by a Show overload, and an optional check then looks at the files. Failures that are
 * hard to provoke on ordinary files come from entries under /proc, so those rows need Linux. The
 * path, text and number operations are tested with literal inputs.
 */
#include "diagnostics/utility_game.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/device/app_folders.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that line breaks and zero bytes arrive unchanged. A missing file gives ""
// just like an empty one, so an expectation of "" would not prove that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next line runs. Old content is replaced; the parent folder must exist already,
// because a failed open is not reported.
void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Renders results so that one table column can hold every operation's answer.
std::string Show(bool value) { return value ? "true" : "false"; }
// The quotes keep an empty text ('') apart from an absent one.
std::string Show(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "absent"; }
std::string Show(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? "'" + std::string(bytes->begin(), bytes->end()) + "'" : "absent";
}
// Lines are joined with "|", so an empty line shows as two bars in a row: "a", "", "b" gives
// [a||b]. An empty list and a list of one empty line both give [], so a case cannot tell those two
// apart.
std::string Show(const std::optional<std::vector<std::string>>& lines) {
  if (!lines) return "absent";
  std::string text = "[";
  for (size_t i = 0; i < lines->size(); ++i) text += (i > 0 ? "|" : "") + (*lines)[i];
  return text + "]";
}

// The names in `folder` that look like the atomic writer's temporary files.
std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
  // Looks only at the folder's direct entries, so a caller must pass the folder of the write's
  // target, which is where the temporary file is made. A folder that does not exist makes the
  // iterator throw.
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Gives each test its own root folder and its own list of error lines. Tests reach the files
// through MakeLayout and compare errors_ as a whole, so an unexpected extra line fails them just
// as a missing one does.
class UtilityGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformLog::SetMainThread(std::this_thread::get_id());
    PlatformLog::SetEchoToStderr(false);
    std::string pattern = (fs::path(::testing::TempDir()) / "utility_game_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the string must be writable and holds
    // the real folder name afterwards. root_ is therefore set only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The callback holds `this`, so it must be removed before the fixture is destroyed; TearDown
    // does that. Lines of other log types are dropped, which lets tests expect an empty list even
    // when something is logged at a lower level.
    subscription_ = PlatformLog::Subscribe([this](const std::string& text, const std::string&, LogType type) {
      if (type == LogType::Error) errors_.push_back(text);
    });
  }
  void TearDown() override {
    PlatformLog::Unsubscribe(subscription_);
    // Removes links as links. A read-only file does not stop it, since deleting needs write
    // permission on the folder and not on the file; a test that locks a folder must unlock it
    // first.
    fs::remove_all(root_);
  }

  // A fresh folder with: file.txt ("old"), readonly.txt ("locked", read-only), dir/inner.txt,
  // dir/sub/deep.txt, blocker (a file where tests put a folder) and outside/keep.txt with a link
  // dir/link to outside.
  fs::path MakeLayout(const std::string& name) {
    // The name must be new within the test: creating the link below throws when it is there
    // already.
    const fs::path at = root_ / name;
    fs::create_directories(at / "dir" / "sub");
    fs::create_directories(at / "outside");
    WriteFile(at / "file.txt", "old");
    WriteFile(at / "readonly.txt", "locked");
    // Comes after the write, because the file could not be opened for writing by an ordinary user
    // once these bits are set. The call replaces all permission bits, leaving exactly read for
    // owner and group.
    fs::permissions(at / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
    WriteFile(at / "dir" / "inner.txt", "inner");
    WriteFile(at / "dir" / "sub" / "deep.txt", "deep");
    WriteFile(at / "blocker", "not a folder");
    WriteFile(at / "outside" / "keep.txt", "keep");
    // A recursive delete or listing that followed this link would reach keep.txt, which lies
    // beside dir and not in it. Tests detect that by a lost keep.txt or by an extra path in a
    // listing.
    fs::create_directory_symlink(at / "outside", at / "dir" / "link");
    return at;
  }

  fs::path root_;
  int subscription_ = 0;
  std::vector<std::string> errors_;
};

// One row of the table. `act` returns text so that operations with different result types fit in
// one column, and `check` may stay null when answer and log say enough.
struct FileCase {
  const char* name;
  std::function<std::string(const std::string& at)> act;  // runs the operation, shows its answer
  std::string result;
  std::string error;  // the one error line, "@" standing for the case's folder; empty for none
  std::function<void(const fs::path& at)> check = nullptr;
};

// Replaces each "@", starting again from the front every time, so the folder path itself must not
// contain "@". With the folder /tmp/r/case7, "path = @/dir" becomes "path = /tmp/r/case7/dir".
std::string Expand(std::string text, const std::string& at) {
  for (size_t i; (i = text.find('@')) != std::string::npos;) text.replace(i, 1, at);
  return text;
}

TEST_F(UtilityGameTest, SafeOperationsAnswerAndLogAsDescribed) {
  using U = UtilityGame;
  // Writing to this entry directly would rename the running thread, but no new file can be created
  // beside it. An atomic write therefore fails while making its temporary file, and the name read
  // here must still be there afterwards.
  const std::string procComm = "/proc/self/comm";
  const std::string threadName = ReadFile(procComm);
  const std::vector<FileCase> cases = {
      // Writes.
      {"write empty path", [](auto) { return Show(U::SafeWriteAllText("", "x")); }, "false", ""},
      {"write creates folders", [](auto at) { return Show(U::SafeWriteAllText(at + "/new/deeper/a.txt", "hi")); },
       "true", "",
       [](const fs::path& at) {
         EXPECT_EQ(ReadFile(at / "new/deeper/a.txt"), "hi");
         // The rename must have consumed the temporary file; one left here would mean that the
         // write ended without its last step.
         EXPECT_TRUE(TemporaryFilesIn(at / "new/deeper").empty());
       }},
      {"write replaces file atomically", [](auto at) { return Show(U::SafeWriteAllText(at + "/file.txt", "new")); },
       "true", "",
       [](const fs::path& at) {
         EXPECT_EQ(ReadFile(at / "file.txt"), "new");
         EXPECT_TRUE(TemporaryFilesIn(at).empty());
       }},
      {"write over read-only file", [](auto at) { return Show(U::SafeWriteAllText(at + "/readonly.txt", "new")); },
       "true", "", [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "readonly.txt"), "new"); }},
      {"write bytes",
       [](auto at) {
         const std::vector<std::uint8_t> bytes{'a', 0, 'b'};
         return Show(U::SafeWriteAllBytes(at + "/bytes.bin", bytes));
       },
       "true", "", [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "bytes.bin"), std::string("a\0b", 3)); }},
      {"write lines",
       [](auto at) {
         const std::vector<std::string> lines{"a", "", "b"};
         return Show(U::SafeWriteAllLines(at + "/file.txt", lines));
       },
       "true", "", [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "file.txt"), "a\n\nb\n"); }},
      {"write under a file", [](auto at) { return Show(U::SafeWriteAllText(at + "/blocker/x.txt", "x")); }, "false",
       "SafeWriteAllText failed! path = @/blocker/x.txt with err = Not a directory",
       [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "blocker"), "not a folder"); }},
      {"write onto a folder",
       [](auto at) {
         const std::vector<std::uint8_t> bytes{'x'};
         return Show(U::SafeWriteAllBytes(at + "/dir", bytes));
       },
       "false", "SafeWriteAllBytes failed! path = @/dir with err = Is a directory",
       [](const fs::path& at) {
         EXPECT_EQ(ReadFile(at / "dir/inner.txt"), "inner");
         // The target is dir itself, so its temporary file would lie in the parent, `at`, and not
         // inside dir. The rename onto a folder fails only after that file was written, which
         // makes this the case that proves the cleanup.
         EXPECT_TRUE(TemporaryFilesIn(at).empty());
       }},
      {"failed write keeps old content",
       [&](auto) {
         const std::vector<std::string> lines{"renamed"};
         return Show(U::SafeWriteAllLines(procComm, lines));
       },
       "false", "SafeWriteAllLines failed! path = /proc/self/comm with err = No such file or directory",
       [&](const fs::path&) { EXPECT_EQ(ReadFile(procComm), threadName); }},
      // Reads.
      {"read empty path", [](auto) { return Show(U::SafeReadAllText("")); }, "absent", ""},
      {"read missing file", [](auto at) { return Show(U::SafeReadAllText(at + "/missing.txt")); }, "absent", ""},
      {"read under a file", [](auto at) { return Show(U::SafeReadAllBytes(at + "/blocker/x")); }, "absent", ""},
      {"read a folder", [](auto at) { return Show(U::SafeReadAllLines(at + "/dir")); }, "absent", ""},
      {"read read-only file", [](auto at) { return Show(U::SafeReadAllText(at + "/readonly.txt")); }, "'locked'", "",
       [](const fs::path& at) {
         // Reading has a side effect: the file's attributes are cleared first, so a file that was
         // read-only is writable by its owner afterwards.
         EXPECT_NE(fs::status(at / "readonly.txt").permissions() & fs::perms::owner_write, fs::perms::none);
       }},
      {"read bytes", [](auto at) { return Show(U::SafeReadAllBytes(at + "/dir/inner.txt")); }, "'inner'", ""},
      {"read text drops byte-order mark",
       [](auto at) {
         WriteFile(at + "/bom.txt", "\xEF\xBB\xBFtext");
         return Show(U::SafeReadAllText(at + "/bom.txt"));
       },
       "'text'", ""},
      {"read lines at every line break",
       [](auto at) {
         // The literal is split after the byte-order mark because a hex escape takes every hex
         // digit that follows, and "a" is one. The breaks are "\r\n" after a, "\r" after b, "\n"
         // after c, "\n" for the empty line and "\n" after d, which adds no sixth line.
         WriteFile(at + "/lines.txt", "\xEF\xBB\xBF" "a\r\nb\rc\n\nd\n");
         return Show(U::SafeReadAllLines(at + "/lines.txt"));
       },
       "[a|b|c||d]", ""},
      {"read lines without final break",
       [](auto at) {
         // Each "\r\n" counts as one break, so the two pairs enclose a single empty line; counting
         // "\r" and "\n" apart would give three.
         WriteFile(at + "/lines.txt", "a\r\n\r\nb");
         return Show(U::SafeReadAllLines(at + "/lines.txt"));
       },
       "[a||b]", ""},
      {"read failing device", [](auto) { return Show(U::SafeReadAllBytes("/proc/self/mem")); }, "absent",
       "SafeReadAllBytes failed! path = /proc/self/mem with err = Input/output error"},
      // Deletes.
      {"delete empty path", [](auto) { return Show(U::SafeDeleteFile("")); }, "true", ""},
      {"delete missing file", [](auto at) { return Show(U::SafeDeleteFile(at + "/missing.txt")); }, "true", ""},
      {"delete read-only file", [](auto at) { return Show(U::SafeDeleteFile(at + "/readonly.txt")); }, "true", "",
       [](const fs::path& at) { EXPECT_FALSE(fs::exists(at / "readonly.txt")); }},
      {"delete file leaves folder alone", [](auto at) { return Show(U::SafeDeleteFile(at + "/dir")); }, "true", "",
       [](const fs::path& at) { EXPECT_TRUE(fs::exists(at / "dir/inner.txt")); }},
      {"delete undeletable file", [](auto) { return Show(U::SafeDeleteFile("/proc/self/status")); }, "false",
       "SafeDeleteFile failed! path = /proc/self/status with err: Operation not permitted"},
      {"delete folder tree but not through links", [](auto at) { return Show(U::SafeDeleteDir(at + "/dir")); },
       "true", "",
       [](const fs::path& at) {
         EXPECT_FALSE(fs::exists(at / "dir"));
         // dir held a link to outside, so a surviving keep.txt shows that the link was removed
         // without entering its target.
         EXPECT_EQ(ReadFile(at / "outside/keep.txt"), "keep");
       }},
      {"delete missing folder", [](auto at) { return Show(U::SafeDeleteDir(at + "/missing")); }, "true", ""},
      {"delete folder leaves file alone", [](auto at) { return Show(U::SafeDeleteDir(at + "/file.txt")); }, "true",
       "", [](const fs::path& at) { EXPECT_TRUE(fs::exists(at / "file.txt")); }},
      // The folder's permission bits stop others before the file system itself refuses.
      {"delete undeletable folder", [](auto) { return Show(U::SafeDeleteDir("/proc/self/fdinfo")); }, "false",
       std::string("SafeDeleteDir failed! path = /proc/self/fdinfo with err: ") +
           (::geteuid() == 0 ? "Operation not permitted" : "Permission denied")},
      {"delete folder through folder link removes only the link",
       [](auto at) { return Show(U::DeleteDirectory(at + "/dir/link")); }, "true", "",
       [](const fs::path& at) {
         // symlink_status looks at the link itself. Plain fs::exists follows it and would also
         // answer false for a link left behind whose target is gone.
         EXPECT_FALSE(fs::exists(fs::symlink_status(at / "dir/link")));
         EXPECT_TRUE(fs::exists(at / "outside/keep.txt"));
       }},
      // Clearing and creating folders.
      {"clear empty path", [](auto) { return Show(U::SafeClearDir("")); }, "true", ""},
      {"clear nested folder", [](auto at) { return Show(U::SafeClearDir(at + "/dir")); }, "true", "",
       [](const fs::path& at) {
         EXPECT_TRUE(fs::is_directory(at / "dir"));
         EXPECT_TRUE(fs::is_empty(at / "dir"));
         EXPECT_TRUE(fs::exists(at / "outside/keep.txt"));
       }},
      {"clear missing folder creates it", [](auto at) { return Show(U::SafeClearDir(at + "/made/here")); }, "true",
       "", [](const fs::path& at) { EXPECT_TRUE(fs::is_directory(at / "made/here")); }},
      {"clear under a file", [](auto at) { return Show(U::SafeClearDir(at + "/blocker/x")); }, "false",
       "SafeClearDir failed! path = @/blocker/x with err = Not a directory"},
      {"create folder of a file", [](auto at) { return Show(U::CheckFileAndCreateDirWhenNeeded(at + "/n1/n2/f.txt")); },
       "true", "",
       [](const fs::path& at) {
         EXPECT_TRUE(fs::is_directory(at / "n1/n2"));
         // Only the folders leading to the path are made; the last element is taken as a file name
         // and not created.
         EXPECT_FALSE(fs::exists(at / "n1/n2/f.txt"));
       }},
      {"create folder under a file", [](auto at) { return Show(U::CheckDirAndCreateWhenNeeded(at + "/blocker/x")); },
       "false", "CheckDirAndCreateWhenNeeded failed! path = @/blocker/x with err = Not a directory"},
      // Renames.
      {"rename empty source", [](auto at) { return Show(U::SafeRenameFile("", at + "/x")); }, "false", ""},
      {"rename missing source", [](auto at) { return Show(U::SafeRenameFile(at + "/missing", at + "/file.txt")); },
       "true", "", [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "file.txt"), "old"); }},
      {"rename replaces destination",
       [](auto at) { return Show(U::SafeRenameFile(at + "/file.txt", at + "/readonly.txt")); }, "true", "",
       [](const fs::path& at) {
         // The destination was read-only with other content, so "old" here shows that the
         // read-only state did not block the replacement.
         EXPECT_EQ(ReadFile(at / "readonly.txt"), "old");
         EXPECT_FALSE(fs::exists(at / "file.txt"));
       }},
      {"rename onto itself keeps the file",
       [](auto at) { return Show(U::SafeRenameFile(at + "/file.txt", at + "/./file.txt")); }, "true", "",
       [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "file.txt"), "old"); }},
      {"rename onto a folder", [](auto at) { return Show(U::SafeRenameFile(at + "/file.txt", at + "/dir")); },
       "false", "SafeRenameFile failed! path = @/file.txt with err: Is a directory",
       [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "file.txt"), "old"); }},
      {"rename into missing folder",
       [](auto at) { return Show(U::SafeRenameFile(at + "/file.txt", at + "/nofolder/x.txt")); }, "false",
       "SafeRenameFile failed! path = @/file.txt with err: No such file or directory",
       [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "file.txt"), "old"); }},
      {"rename to empty path", [](auto at) { return Show(U::SafeRenameFile(at + "/file.txt", "")); }, "false",
       "SafeRenameFile failed! path = @/file.txt with err: No such file or directory"},
      // Copies.
      {"copy empty source", [](auto at) { return Show(U::SafeCopyFile("", at + "/x")); }, "false", ""},
      {"copy missing source", [](auto at) { return Show(U::SafeCopyFile(at + "/missing", at + "/x")); }, "false", ""},
      {"copy creates folder", [](auto at) { return Show(U::SafeCopyFile(at + "/file.txt", at + "/new/copy.txt")); },
       "true", "",
       [](const fs::path& at) {
         EXPECT_EQ(ReadFile(at / "new/copy.txt"), "old");
         // Unlike the rename cases, the source must still be there with its content.
         EXPECT_EQ(ReadFile(at / "file.txt"), "old");
       }},
      {"copy over read-only file",
       [](auto at) { return Show(U::SafeCopyFile(at + "/file.txt", at + "/readonly.txt")); }, "true", "",
       [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "readonly.txt"), "old"); }},
      {"copy onto itself keeps the file", [](auto at) { return Show(U::SafeCopyFile(at + "/file.txt", at + "/file.txt")); },
       "true", "", [](const fs::path& at) { EXPECT_EQ(ReadFile(at / "file.txt"), "old"); }},
      {"copy onto a folder", [](auto at) { return Show(U::SafeCopyFile(at + "/file.txt", at + "/dir")); }, "false",
       "SafeCopyFile failed! formFile = @/file.txt, toFile = @/dir, with err = Is a directory"},
      {"copy under a file", [](auto at) { return Show(U::SafeCopyFile(at + "/file.txt", at + "/blocker/x")); },
       "false", "SafeCopyFile failed! formFile = @/file.txt, toFile = @/blocker/x, with err = Not a directory"},
      {"failed copy leaves no partial file",
       [](auto at) { return Show(U::SafeCopyFile("/proc/self/mem", at + "/copy.bin")); }, "false",
       "SafeCopyFile failed! formFile = /proc/self/mem, toFile = @/copy.bin, with err = Input/output error",
       [](const fs::path& at) { EXPECT_FALSE(fs::exists(at / "copy.bin")); }},
  };
  int index = 0;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layout per row keeps rows independent: one may delete or replace what the next one
    // needs, and the order of rows does not matter. The index makes the folder names unique.
    const fs::path at = MakeLayout("case" + std::to_string(index++));
    errors_.clear();
    EXPECT_EQ(c.act(at.string()), c.result);
    // Both arms build a vector, so a row without an error expects no line at all and a row with
    // one expects exactly that line. Comparing whole lists also catches a failure logged twice,
    // for example by an inner operation and again by its caller.
    const std::vector<std::string> expectedErrors =
        c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{Expand(c.error, at.string())};
    EXPECT_EQ(errors_, expectedErrors);
    if (c.check) c.check(at);
  }
}

TEST_F(UtilityGameTest, FailedWriteIntoLockedFolderKeepsOldFile) {
  // Root may create files in a folder without write permission, so the write would succeed and the
  // expectations below would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop the superuser";
  const fs::path at = MakeLayout("locked");
  // Without write permission on the folder no temporary file can be created in it, although
  // inner.txt itself is still writable. The write has to fail and must not fall back to changing
  // the file in place.
  fs::permissions(at / "dir", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string target = (at / "dir/inner.txt").string();
  EXPECT_FALSE(UtilityGame::SafeWriteAllText(target, "new"));
  // Restored before anything else is checked, since TearDown could not empty a folder that lacks
  // write permission.
  fs::permissions(at / "dir", fs::perms::owner_all);
  EXPECT_EQ(errors_, std::vector<std::string>{"SafeWriteAllText failed! path = " + target +
                                              " with err = Permission denied"});
  EXPECT_EQ(ReadFile(target), "inner");
  EXPECT_TRUE(TemporaryFilesIn(at / "dir").empty());
}

TEST_F(UtilityGameTest, ListingsAreSortedRecursiveAndDoNotEnterLinks) {
  const fs::path at = MakeLayout("tree");
  WriteFile(at / "dir/B.TXT", "");
  WriteFile(at / "dir/sub/a.png", "");
  WriteFile(at / "dir/sub/\xC3\xA9.png", "");  // a two-byte character
  const std::string d = (at / "dir").string();
  using List = std::vector<std::string>;
  // Byte order puts capitals before small letters and the two-byte name last, as its first byte
  // 0xC3 is greater than any ASCII byte. outside/keep.txt must not appear, neither by its own path
  // nor through dir/link.
  const List all = {d + "/B.TXT", d + "/inner.txt", d + "/sub/a.png", d + "/sub/deep.txt", d + "/sub/\xC3\xA9.png"};
  EXPECT_EQ(UtilityGame::GetAllFilesInFolder(d), all);
  // B.TXT is included because the compared extension is in lower case; the wildcard "*.txt"
  // further down is case-sensitive and leaves it out.
  EXPECT_EQ(UtilityGame::GetSpecifyFilesInFolder(d, List{".txt"}, false),
            (List{d + "/B.TXT", d + "/inner.txt", d + "/sub/deep.txt"}));
  // The exact complement of the call above: three files there and two here make up the five in
  // `all`.
  EXPECT_EQ(UtilityGame::GetSpecifyFilesInFolder(d, List{".txt"}, true),
            (List{d + "/sub/a.png", d + "/sub/\xC3\xA9.png"}));
  // The link counts as a folder here, yet nothing below it is listed.
  EXPECT_EQ(UtilityGame::GetAllDirsInFolder(d), (List{d + "/link", d + "/sub"}));

  struct PatternCase {
    const char* pattern;
    List names;
  };
  // "?.png" must match the name with the two-byte character, so "?" stands for a character and not
  // for a byte. "inner" and the empty pattern find nothing because the whole name has to match;
  // that is an empty list, not an absent one.
  const PatternCase patterns[] = {
      {"*", {"B.TXT", "inner.txt", "a.png", "deep.txt", "\xC3\xA9.png"}},
      {"*.txt", {"inner.txt", "deep.txt"}},
      {"?.png", {"a.png", "\xC3\xA9.png"}},
      {"*e*p*", {"deep.txt"}},
      {"d??p.*", {"deep.txt"}},
      {"inner.txt", {"inner.txt"}},
      {"inner", {}},
      {"", {}},
  };
  for (const PatternCase& p : patterns) {
    SCOPED_TRACE(p.pattern);
    List expected;
    // The outer loop runs over `all`, so `expected` takes over its path order and the names in a
    // row may be written in any order.
    for (const std::string& path : all) {
      for (const std::string& name : p.names) {
        if (fs::path(path).filename() == name) expected.push_back(path);
      }
    }
    EXPECT_EQ(UtilityGame::GetSpecifyFilesInFolder(d, p.pattern), expected);
  }
  EXPECT_TRUE(errors_.empty());

  EXPECT_EQ(UtilityGame::GetAllFilesInFolder(""), std::nullopt);
  EXPECT_EQ(UtilityGame::GetAllDirsInFolder(""), std::nullopt);
  // Checked before the failing calls below, to show that an empty path is answered as absent
  // without a log line, while a missing folder or a file in its place is logged.
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(UtilityGame::GetSpecifyFilesInFolder((at / "missing").string(), "*"), std::nullopt);
  EXPECT_EQ(UtilityGame::GetAllDirsInFolder((at / "file.txt").string()), std::nullopt);
  EXPECT_EQ(errors_, (List{"GetSpecifyFilesInFolder failed! path = " + (at / "missing").string() +
                               " with err = No such file or directory",
                           "GetAllDirsInFolder failed! path = " + (at / "file.txt").string() +
                               " with err = Not a directory"}));
}

TEST_F(UtilityGameTest, PathsAndExtensions) {
  EXPECT_EQ(UtilityGame::FormatToEnginePath("a\\b\\c/d"), "a/b/c/d");
  EXPECT_EQ(UtilityGame::FormatToSysFilePath("a/b\\c/d"), "a\\b\\c\\d");

  const std::pair<const char*, const char*> extensions[] = {
      {"A.TXT", ".txt"}, {"dir/x.tar.GZ", ".gz"}, {"dir.d/file", ""}, {"dir.d\\file", ""},
      {"file.", ""},     {".bashrc", ".bashrc"},  {"", ""},           {"a/b\\c.Png", ".png"},
      {"图.ÄÖÜ", ".äöü"},
  };
  for (const auto& [path, extension] : extensions) EXPECT_EQ(UtilityGame::GetFileExtension(path), extension) << path;

  // The data path is shared by the whole process, so it is saved here and put back at the end;
  // otherwise later tests would see this one's value.
  const std::string savedDataPath = AppFolders::DataPath();
  // Set with backslashes on purpose of the comparison: inputs with either separator must match it.
  // For C:/game/Assets/UI/a.png the rest after the folder is /UI/a.png, which gives
  // Assets/UI/a.png.
  AppFolders::SetDataPath("C:\\game\\Assets");
  EXPECT_EQ(UtilityGame::FullPathToAssetPath("C:/game/Assets/UI/a.png"), "Assets/UI/a.png");
  EXPECT_EQ(UtilityGame::FullPathToAssetPath("C:\\game\\Assets\\b.png"), "Assets/b.png");
  EXPECT_EQ(UtilityGame::FullPathToAssetPath("C:/other/b.png"), std::nullopt);
  // With no data folder set the answer must be absent, even for a path that was accepted a moment
  // ago; an empty prefix must not count as matching every path.
  AppFolders::SetDataPath("");
  EXPECT_EQ(UtilityGame::FullPathToAssetPath("C:/game/Assets/UI/a.png"), std::nullopt);
  AppFolders::SetDataPath(savedDataPath);
}

TEST_F(UtilityGameTest, TextSearches) {
  const std::string html = "xx<a>1</a>yy<a>2</a>zz<a>3</a>";
  EXPECT_EQ(UtilityGame::FindMatchContentInText(html, "<a>", "</a>"), "<a>1</a>");
  EXPECT_EQ(UtilityGame::FindMatchContentInText(html, "<b>", "</a>"), "");
  // The first end marker finishes at offset 4, before the start marker at offset 10, so there is
  // no region. The search does not look for a later end marker.
  EXPECT_EQ(UtilityGame::FindMatchContentInText("</a> then <a>", "<a>", "</a>"), "");

  EXPECT_EQ(UtilityGame::FindMatchListInText(html, "<a>", "</a>"),
            (std::vector<std::string>{"<a>1</a>", "<a>2</a>", "<a>3</a>"}));
  // The first "]" comes before the first "[", so that round adds nothing and the search goes on
  // after it. The next round finds "[a]", and the last "[" has no end, which stops the loop.
  EXPECT_EQ(UtilityGame::FindMatchListInText("x] [a] [b", "[", "]"), (std::vector<std::string>{"[a]"}));
  EXPECT_TRUE(UtilityGame::FindMatchListInText(html, "", "</a>").empty());
  EXPECT_TRUE(UtilityGame::FindMatchListInText(html, "<a>", "").empty());

  struct RegexCase {
    const char* content;
    const char* start;
    const char* end;
    const char* match;
  };
  // The middle part is greedy and also spans line breaks, so a match runs from the first start to
  // the last possible end: the first row returns both <b> regions as one. Literal brackets have to
  // be escaped because markers are expressions, and an invalid UTF-8 byte must not prevent a match
  // elsewhere in the text.
  const RegexCase regexes[] = {
      {"head<b>1</b> mid <b>2</b>tail", "<b>", "</b>", "<b>1</b> mid <b>2</b>"},
      {"a[\n x \n]b", "\\[", "\\]", "[\n x \n]"},
      {"id=42;id=7;", "id=\\d+", ";", "id=42;id=7;"},
      {"前<字>中</字>后", "<字>", "</字>", "<字>中</字>"},
      {"bad \xFF bytes <x>", "<", ">", "<x>"},
      {"nothing here", "<", ">", ""},
  };
  for (const RegexCase& r : regexes) {
    EXPECT_EQ(UtilityGame::FindMatchContentInText1(r.content, r.start, r.end), r.match) << r.content;
  }
  EXPECT_TRUE(errors_.empty());

  EXPECT_EQ(UtilityGame::FindMatchContentInText1("x", "(", "x"), "");
  // No "b" directly follows an "a", so the start marker cannot match, but the nested repeats can
  // split 30 letters in 2^29 ways. The engine gives up at its limit, which must be logged and not
  // passed off as a plain "no match".
  EXPECT_EQ(UtilityGame::FindMatchContentInText1(std::string(30, 'a') + "cb", "(a+)+b", "c"), "");
  // The logged pattern is the whole assembled expression and not just the caller's marker, and the
  // two lines appear in the order of the calls.
  EXPECT_EQ(errors_, (std::vector<std::string>{
                         "FindMatchContentInText1 failed! pattern = (([\\s\\S]*).*?x with err = missing closing parenthesis",
                         "FindMatchContentInText1 failed! pattern = (a+)+b([\\s\\S]*).*?c with err = match limit exceeded"}));
}

// Uses no fixture, since these operations touch neither files nor the log.
TEST(UtilityGameNumbersTest, IndexNextStepsCyclicallyAndEncyptIsItsOwnInverse) {
  struct Step {
    int index, min, max, next;
  };
  // 9 in 0..9 wraps to 0, and -1 steps to 0, so it can serve as a position before the first.
  // INT_MAX has to wrap without first computing INT_MAX + 1, which would overflow. 12 is already
  // above 3..7 and goes to the minimum.
  const Step steps[] = {{9, 0, 9, 0}, {3, 0, 9, 4}, {-1, 0, 5, 0}, {INT_MAX, 0, INT_MAX, 0}, {12, 3, 7, 3}};
  for (const Step& s : steps) {
    // A copy, because IndexNext changes its argument; the returned and the stored value are both
    // compared.
    int index = s.index;
    EXPECT_EQ(UtilityGame::IndexNext(index, s.min, s.max), s.next) << s.index;
    EXPECT_EQ(index, s.next) << s.index;
  }

  const std::vector<std::uint8_t> plain{0x00, 0xFF, 0x5A, 'L'};
  const std::vector<std::uint8_t> scrambled = UtilityGame::Encypt(plain, 0x5A);
  // 0x00 turns into the key, 0xFF into 0xA5, and a byte equal to the key into 0x00. Zero bytes can
  // thus appear in or vanish from the output, so it has to be handled by length and not as
  // zero-terminated text.
  EXPECT_EQ(scrambled, (std::vector<std::uint8_t>{0x5A, 0xA5, 0x00, 'L' ^ 0x5A}));
  EXPECT_EQ(UtilityGame::Encypt(scrambled, 0x5A), plain);
  EXPECT_TRUE(UtilityGame::Encypt({}, 0x5A).empty());
}

}  // namespace
}  // namespace kingdoms
