// The files kingdoms-pack reads and writes by name: inputs named on its command line (bounded in
// size, so that /dev/zero or a wrong path cannot exhaust memory) and the content key pair.
//
// Thread-safety: may be called from any thread; two calls writing the same keys race.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/status.h"

namespace kingdoms {

// Settings, rules, keys and version files are small; nothing named on the command line may be
// larger than this.
inline constexpr std::size_t kMaxInputFileSize = std::size_t{4} << 20;

// The bytes of `path`; an error for an empty path, a folder, a file that cannot be read, or one
// larger than `maxBytes` (what: "the rules file", ...).
Result<std::string> ReadInputFile(const std::string& what, const std::string& path,
                                  std::size_t maxBytes = kMaxInputFileSize);

// Writes `folder`/content.key (created owner-only, never readable by others, not even briefly)
// and `folder`/content.pub, creating the folder. An existing private key is kept, and the call
// fails, unless `replace`: every shipped client keeps the old public key.
Status WriteContentKeyPair(const std::string& folder, bool replace);

}  // namespace kingdoms
