// The file work of the Android-code stand-in: copying a folder into the app's own data folder,
// writing a downloaded file into place, and the checks that keep both inside that folder.
//
// Paths that the game hands over are outside input: a target folder must lie inside the root
// it is written under (after "." and ".." steps are resolved), and a file name to save under must
// be a plain name (no folder separator, not "." or ".."). Symbolic links inside a copied folder
// are not followed (they are skipped), so a copy never reaches outside its source.
//
// Thread-safety: may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace kingdoms {

bool IsPlainFileName(std::string_view name);
// True when `path`, resolved, is `root` or lies below it.
bool IsInsideFolder(const std::string& root, const std::string& path);

// Copies the regular files and folders below `source` into `target` (created when missing,
// existing files replaced); `copied` counts the files as they are copied. REQUIRES: the caller
// has checked `target`.
Status CopyFolder(const std::string& source, const std::string& target, int& copied);

// Writes `bytes` to a temporary file beside `path`, then renames it over `path`.
Status WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kingdoms
