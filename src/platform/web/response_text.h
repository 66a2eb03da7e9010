// The text of a response body: its bytes decoded from the character set that the answer's
// Content-Type names ("text/plain; charset=GBK"), to UTF-8.
//
// UTF-8 is assumed when no character set is named; bytes that the named set cannot decode, or a
// set this system does not know, leave the bytes as they are (taken as UTF-8), with one error line.
//
// Thread-safety: may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/web_types.h"

namespace kingdoms {

// The charset parameter of a Content-Type value (quotes removed), or absent when there is none.
std::optional<std::string> CharsetOf(std::string_view contentType);

std::string DecodeResponseText(const WebBytes& body, std::string_view contentType);

}  // namespace kingdoms
