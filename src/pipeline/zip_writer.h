// Writes zip archives (the application package) that standard tools read: entries are deflated,
// in the order given, with a fixed time stamp, so the same entries always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/status.h"

namespace kingdoms {

struct ZipEntry {
  std::string name;  // path inside the archive, forward slashes
  std::vector<std::uint8_t> bytes;
};

// Writes the archive beside `path` and renames it into place when complete: `path` is either
// the old file or the whole new archive, never a partial one. An error when it cannot be
// written (nothing is left behind then).
Status WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace kingdoms
