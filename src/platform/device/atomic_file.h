// Replacing a file atomically: the one way every writer of the engine, the subsystems and the
// content pipeline puts a whole file in place.
//
// The bytes go to a new temporary file beside the target (".<name>.tmp-<pid>-<n>", unique within
// and across processes, created exclusively), are flushed to storage (fsync) and the temporary
// file is renamed over the target. Readers, and a crash at any moment, see the old file or the
// new one, never a torn one; a failed replace removes its temporary file and leaves the target
// as it was. The target's folder must exist.
//
// Thread-safety: may be called from any thread; two replaces of one target at once leave one of
// the two files whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace kingdoms {

// The error's message is the system's reason alone ("No space left on device", "Is a
// directory"), so that callers name the file in their own words.
Status ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kingdoms
