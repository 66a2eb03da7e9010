// The "file://" address scheme: local files read by web requests.
//
// "file://" is followed by the path; "file:///data/x" names "/data/x", "file://localhost/data/x"
// names the same file, and anything else after the prefix is taken as a path as it stands
// ("file://data/x" names the relative path "data/x"). Percent escapes in the path are decoded.
//
// Thread-safety: all functions are safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/web/web_scheme_handlers.h"

namespace kingdoms {

inline constexpr std::string_view kFileSchemePrefix = "file://";

// Decodes every "%XX" escape (two hexadecimal digits); a "%" not followed by two hexadecimal
// digits stays as it is.
std::string PercentDecode(std::string_view text);

// The "file://" address of a local path, which FileAddressPath reads back as the same path (a
// "%" in the path is escaped).
std::string FileAddress(std::string_view path);

// The local path that a "file://" address names (prefix compared without regard to case); absent
// when the address has another scheme, names no path, or decodes to a path containing a NUL byte.
std::optional<std::string> FileAddressPath(std::string_view url);

// The scheme handler for "file://": the whole content of the regular file the address names.
// Errors: "Invalid file address: <url>", "Cannot open file: <path>: <reason>",
// "Cannot read file: <path>: <reason>".
Result<WebBytes> ReadFileAddress(const std::string& url);

}  // namespace kingdoms
