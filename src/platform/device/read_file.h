// Reads a whole file into memory, for the small files of the engine layer (preferences, /proc
// and /sys entries). Works for files that report no size, such as those of /proc.
//
// Thread-safety: may be called from any thread.
#pragma once

#include <optional>
#include <string>

namespace kingdoms {

// The file's bytes, or nothing when it cannot be opened or read (errno tells why).
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace kingdoms
