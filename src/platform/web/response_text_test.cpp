/*
 * Checks the two steps of decoding a response: finding the character set in a Content-Type, and
 * converting the body from it to UTF-8. Log capture shows whether a fallback to the raw bytes was
 * reported.
 */
#include "platform/web/response_text.h"

#include <gtest/gtest.h>

#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

WebBytes BytesOf(std::string_view text) { return WebBytes(text.begin(), text.end()); }

TEST(ResponseTextTest, TheNamedCharacterSetIsFoundInTheContentType) {
  // The second case combines a capital letter, no space after the semicolon, quotes and a further
  // parameter. An empty name counts as no character set.
  const struct {
    const char* contentType;
    std::optional<std::string> charset;
  } cases[] = {
      {"text/plain; charset=GBK", "GBK"},
      {"text/html;Charset=\"iso-8859-1\" ; q=1", "iso-8859-1"},
      {"text/plain; format=flowed; charset=utf-8", "utf-8"},
      {"text/plain", std::nullopt},
      {"text/plain; charset=", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetOf(c.contentType), c.charset) << c.contentType;
}

TEST(ResponseTextTest, TheBodyIsDecodedToUtf8FromTheNamedSet) {
  LogCapture log;
  // The last two cases fail differently, an unknown set and bytes invalid in GBK, yet both keep
  // the bytes and log one error.
  const struct {
    WebBytes body;
    const char* contentType;
    std::string text;
    size_t errors;
  } cases[] = {
      {BytesOf("\xc8\xfd\xb9\xfa"), "text/plain; charset=GBK", "三国", 0},
      {BytesOf("caf\xe9"), "text/plain; charset=ISO-8859-1", "café", 0},
      {BytesOf("三国"), "text/plain", "三国", 0},
      {BytesOf("三国"), "text/plain; charset=UTF-8", "三国", 0},
      {BytesOf("raw"), "text/plain; charset=no-such-set", "raw", 1},
      {BytesOf("\xff\xff"), "text/plain; charset=GBK", "\xff\xff", 1},
  };
  for (const auto& c : cases) {
    // The captured log grows across the cases, so each one counts only the errors it added.
    const size_t before = log.Count(LogType::Error);
    EXPECT_EQ(DecodeResponseText(c.body, c.contentType), c.text) << c.contentType;
    EXPECT_EQ(log.Count(LogType::Error) - before, c.errors) << c.contentType;
  }
}

}  // namespace
}  // namespace kingdoms
