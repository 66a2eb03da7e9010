// Error lines of the network layer that carry the caller's stack: the text, then at once (nothing
// between them) one line "{file} {function}\r\n" per frame of the calling thread's stack,
// innermost first, starting with the caller (diagnostics/stack_trace.h). Written to the platform
// log at error level.
//
// Thread-safety: any thread; nothing is kept between calls.
#pragma once

#include <string>

namespace kingdoms {

void LogErrorWithStackTrace(std::string text);

}  // namespace kingdoms
