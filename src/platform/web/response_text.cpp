/*
 * Turns the bytes of a response into UTF-8 text. CharsetOf picks the character set out of the
 * Content-Type; DecodeResponseText copies the bytes when there is none or it is UTF-8, and
 * otherwise has ToUtf8 convert them with iconv. A failed conversion falls back to the same plain
 * copy.
 */
#include "platform/web/response_text.h"

#include <iconv.h>

#include <cerrno>

#include "platform/device/platform_log.h"
#include "platform/web/ascii_text.h"

namespace kingdoms {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The bytes converted from `charset` to UTF-8, or absent when iconv cannot.
std::optional<std::string> ToUtf8(const WebBytes& body, const std::string& charset) {
  iconv_t converter = ::iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Allows four output bytes for each input byte. Four GBK bytes for two Chinese characters get a
  // buffer of 20, use 6 and leave 14, so the resize below cuts it to 6.
  std::string out(body.size() * 4 + 4, '\0');
  // iconv's interface takes non-const input pointers; it does not write through them.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(body.data()));
  size_t inLeft = body.size();
  char* next = out.data();
  size_t outLeft = out.size();
  const size_t converted = ::iconv(converter, &in, &inLeft, &next, &outLeft);
  ::iconv_close(converter);
  // Also covers a body that breaks off inside a character; the part already converted is dropped.
  if (converted == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::optional<std::string> CharsetOf(std::string_view contentType) {
  size_t at = contentType.find(';');
  // The media type before the first ";" is skipped. Finding the next ";" before the parameter is
  // tested lets continue move on to it; for the last parameter, substr takes the rest.
  while (at != std::string_view::npos) {
    contentType.remove_prefix(at + 1);
    at = contentType.find(';');
    std::string_view parameter = Trim(contentType.substr(0, at));
    if (!StartsWithNoCase(parameter, "charset=")) continue;
    parameter = Trim(parameter.substr(8));
    // The length check keeps a single quote mark from counting as both the opening and the closing
    // one.
    if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"') {
      parameter = parameter.substr(1, parameter.size() - 2);
    }
    // The first charset parameter decides, even when it is empty.
    if (parameter.empty()) return std::nullopt;
    return std::string(parameter);
  }
  return std::nullopt;
}

std::string DecodeResponseText(const WebBytes& body, std::string_view contentType) {
  const std::optional<std::string> charset = CharsetOf(contentType);
  if (!charset || EqualsNoCase(*charset, "utf-8") || EqualsNoCase(*charset, "utf8")) {
    return std::string(body.begin(), body.end());
  }
  if (std::optional<std::string> text = ToUtf8(body, *charset)) return *std::move(text);
  PlatformLog::Write(LogType::Error, "The response text cannot be decoded from the character set " + *charset +
                                         "; its bytes are taken as UTF-8");
  return std::string(body.begin(), body.end());
}

}  // namespace kingdoms
