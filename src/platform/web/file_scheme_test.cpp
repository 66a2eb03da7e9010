#include "platform/web/file_scheme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/web/web_scheme_handlers.h"

namespace kingdoms {
namespace {

TEST(PercentDecodeTest, DecodesValidEscapesAndKeepsTheRest) {
  // The hexadecimal digits may be of either case, and an incomplete or invalid escape is kept. In
  // "%%41" the first "%" is followed by "%4", so it stays, and decoding resumes at the second one,
  // giving "%A".
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"a%20b", "a b"},
      {"%41%62", "Ab"},
      {"%e4%B8%ad", "\xe4\xb8\xad"},
      {"%2F..%2f", "/../"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.input), c.expected) << c.input;
}

TEST(FileAddressPathTest, ExtractsTheDecodedPath) {
  // "localhost" is dropped but its slash stays, while "data" is read as the start of a relative
  // path. The address with %00 is refused as a whole, not shortened to "/data/x.bin".
  const struct {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///data/x.bin", "/data/x.bin"},
      {"FILE:///data/x.bin", "/data/x.bin"},
      {"file://localhost/data/x.bin", "/data/x.bin"},
      {"file://data/x.bin", "data/x.bin"},
      {"file:///my%20data/%E4%B8%AD.bin", "/my data/\xe4\xb8\xad.bin"},
      {"file:///data/x.bin%00.png", std::nullopt},
      {"file://", std::nullopt},
      {"http://host/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FileAddressPath(c.url), c.path) << c.url;
}

class ReadFileAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("kingdoms_file_scheme_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

TEST_F(ReadFileAddressTest, ReadsWholeFileWithBinaryContent) {
  // The length is given because the text starts with a NUL and would otherwise be taken as empty:
  // 3 bytes, 7 letters and CR LF make 12.
  const std::string content("\x00\x01\xffpayload\r\n", 12);
  const std::filesystem::path file = folder_ / "a b.bin";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read.
  std::ofstream(file, std::ios::binary) << content;

  const Result<WebBytes> response = ReadFileAddress("file://" + folder_.string() + "/a%20b.bin");
  EXPECT_EQ(response.error(), "");
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(std::string(response->begin(), response->end()), content);
}

TEST_F(ReadFileAddressTest, ReportsWhatWentWrong) {
  // Each address fails at a different step: the missing file at open, the folder at the file type
  // check after a successful open, and the %00 address before the disk is touched.
  const std::string missing = (folder_ / "missing.bin").string();
  EXPECT_EQ(ReadFileAddress("file://" + missing).error(),
            "Cannot open file: " + missing + ": No such file or directory");
  EXPECT_EQ(ReadFileAddress("file://" + folder_.string()).error(),
            "Cannot open file: " + folder_.string() + ": not a regular file");
  EXPECT_EQ(ReadFileAddress("file:///etc/hostname%00").error(), "Invalid file address: file:///etc/hostname%00");
  EXPECT_FALSE(ReadFileAddress("file://" + missing).ok());
}

// The handler holds its own copy of the text, so it can stay registered after this function
// returns.
SchemeHandler Answering(std::string text) {
  return [text](const std::string&) -> Result<WebBytes> { return WebBytes(text.begin(), text.end()); };
}

std::string AnswerOf(std::string_view url) {
  const SchemeHandler handler = WebSchemeHandlers::Find(url);
  if (!handler) return "<none>";
  const WebBytes bytes = handler(std::string(url)).value_or({});
  return std::string(bytes.begin(), bytes.end());
}

TEST(WebSchemeHandlersTest, LongestRegisteredPrefixWinsRegardlessOfCase) {
  WebSchemeHandlers::Register("mem://", Answering("general"));
  WebSchemeHandlers::Register("MEM://special/", Answering("special"));

  EXPECT_EQ(AnswerOf("mem://other/x"), "general");
  EXPECT_EQ(AnswerOf("Mem://Special/x"), "special");
  EXPECT_EQ(AnswerOf("memo://x"), "<none>");
  EXPECT_TRUE(WebSchemeHandlers::Find("File:///etc/hostname")) << "file:// is built in";

  WebSchemeHandlers::Register("mem://", Answering("replaced"));
  EXPECT_EQ(AnswerOf("mem://other/x"), "replaced");
  WebSchemeHandlers::Unregister("mem://special/");
  EXPECT_EQ(AnswerOf("mem://special/x"), "replaced");
  WebSchemeHandlers::Unregister("mem://");
  EXPECT_EQ(AnswerOf("mem://other/x"), "<none>");
}

TEST_F(ReadFileAddressTest, TheLocalReaderServesRegisteredSchemesOnTheCallingThread) {
  // The "%" in the name makes the round trip meaningful: FileAddress writes it as "100%25 a b.bin"
  // and FileAddressPath turns it back.
  const std::filesystem::path odd = folder_ / "100% a b.bin";
  std::ofstream(odd, std::ios::binary) << "odd";
  const std::string address = FileAddress(odd.string());
  EXPECT_EQ(FileAddressPath(address), odd.string()) << "a file address reads back as its path";
  const Result<WebBytes> read = ReadLocalAddress(address);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(std::string(read->begin(), read->end()), "odd");

  WebSchemeHandlers::Register("mem://", [](const std::string& url) -> Result<WebBytes> {
    // An exception from a handler must come back as a failed result with its message and not reach
    // the caller.
    if (url == "mem://throw") throw std::runtime_error("boom");
    return Status::Error("nothing at " + url);
  });
  // The errors are compared by their beginning, so the system's reason after the missing file's
  // path need not be spelled out.
  const struct {
    std::string url;
    std::string error;
  } failures[] = {
      {"file://" + (folder_ / "none").string(), "Cannot open file: " + (folder_ / "none").string()},
      {"mem://x", "nothing at mem://x"},
      {"mem://throw", "Address handler failed: boom"},
      {"http://127.0.0.1/x", "No local reader for address: http://127.0.0.1/x"},
      {"/plain/path", "No local reader for address: /plain/path"},
  };
  for (const auto& f : failures) {
    const Result<WebBytes> failed = ReadLocalAddress(f.url);
    EXPECT_FALSE(failed.ok()) << f.url;
    EXPECT_TRUE(failed.error().starts_with(f.error)) << failed.error();
  }
  WebSchemeHandlers::Unregister("mem://");
}

}  // namespace
}  // namespace kingdoms
