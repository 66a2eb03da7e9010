// What `kingdoms-pack list FILE` shows about a file the pipeline made:
//   a bundle: every asset with its type, full size, stored size and compression;
//   a manifest bundle: every bundle with its hash and direct dependencies;
//   an application package: every entry, then whether the manifest's signature verifies with
//   the public key of the package's own build settings.
//
// Thread-safety: main thread only (reads engine objects).
#pragma once

#include <string>

#include "platform/base/status.h"

namespace kingdoms {

// The listing as lines of text; an error when the file is none of the three.
Result<std::string> ListContentFile(const std::string& path);

}  // namespace kingdoms
