// The call stack of the current thread as text, for error lines.
//
// Each frame gives one line "{file} {function}\r\n", innermost first: {file} is the source file
// of the code at the frame's address as the program's debug information names it (empty when
// there is none, as for system libraries), {function} the frame's function with its full
// qualified name. Calls the compiler inlined belong to the frame of the function they were
// inlined into.
//
// Thread-safety: may be called from any thread; nothing is kept between calls.
#pragma once

#include <string>

namespace kingdoms {

// Appends the lines of the current stack to `out`, starting with the frame that `returnAddress`
// returns into (as __builtin_return_address(0) gives it in the caller of this function), so that
// the machinery of the logger itself is left out. When that address is not on the stack, the
// whole captured stack is written.
void AppendStackTrace(std::string& out, const void* returnAddress);

}  // namespace kingdoms
