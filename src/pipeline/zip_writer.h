// Writes zip archives (the application package) that standard tools read: entries are deflated,
// in the order given, with a fixed time stamp, so the same entries always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kingdoms {

struct ZipEntry {
  std::string name;  // path inside the archive, forward slashes
  std::vector<std::uint8_t> bytes;
};

// False, with `error` set, when the archive cannot be written; a partial file is removed.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string& error);

}  // namespace kingdoms
